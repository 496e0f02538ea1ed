// check, lint, tree, get, the editing commands and fmt: load a file, then look, change or
// write it back.
#include "Commands.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "Document.h"
#include "Edits.h"
#include "Lint.h"
#include "Outline.h"
#include "PathLookup.h"
#include "SaveOutput.h"
#include "TextConv.h"
#include "ToolError.h"
#include "Writing.h"

namespace vorntool {

namespace {

// Runs one parsed command: RunCommand picks the function, which loads a CDocument and prints from
// it or writes it back. check and lint handle each file on its own, reporting a CToolError and
// going on with the next, while the others let it pass to the caller. The editing commands hand
// the document the --to encoding when loading, change it in memory and call WriteDocument last, so
// an edit that throws ends the command before that call.
void Print(const std::string& s) {
    fwrite(s.data(), 1, s.size(), stdout);
}

// A failure of one file among several: said on standard error, and the worst code kept.
void Report(const CToolError& e, int& nWorst) {
    // Flushes buffered result lines first, so the error appears after the output of earlier files.
    fflush(stdout);
    fprintf(stderr, "vorntag: %s\n", e.what());
    // Codes are compared as numbers, so the largest one counts as the worst.
    nWorst = std::max(nWorst, static_cast<int>(e.GetCode()));
}

// Declarations are mentioned only when there are some: one element and two declarations read "1
// element, 2 declarations".
std::string CheckLine(const CDocument& doc) {
    const STreeStats stats = MeasureTree(doc.Root());
    std::string s = doc.GetPath() + ": ok (" + EncodingName(doc.GetEncoding()) + ", " +
                    std::to_string(stats.nElements) + " element" +
                    (stats.nElements == 1 ? "" : "s");
    if (stats.nDeclarations)
        s += ", " + std::to_string(stats.nDeclarations) + " declaration" +
             (stats.nDeclarations == 1 ? "" : "s");
    return s + ", depth " + std::to_string(stats.nDepth) + ")\n";
}

// Null means --to was not given, which eTo alone cannot show since it defaults to Utf8. The
// pointer leads into opt and must not outlive it.
const EEncoding* OutputOf(const SOptions& opt) {
    return opt.bTo ? &opt.eTo : nullptr;
}

// Where an editing command writes: OUT, else FILE itself, else (FILE "-") standard output.
const std::string& EditTarget(const SOptions& opt) {
    return opt.bOutput ? opt.strOutput : opt.operands[0];
}

// One -e EDIT as the command line of its own command, checked like one.
SOptions ParseEdit(const std::string& strEdit, size_t nStep) {
    const std::string strWhere = "-e " + std::to_string(nStep) + " '" + strEdit + "'";
    std::vector<std::string> words = SplitWords(strEdit);
    // Only these three words may start an edit, which also keeps an edit from nesting another
    // "edit".
    if (words.empty() || (words[0] != "set" && words[0] != "add" && words[0] != "rm"))
        throw CToolError(kExitUsage, strWhere + ": an edit is 'set ...', 'add ...' or 'rm ...'");
    // "FILE" fills the file's operand place, so the counts in ParseArgs fit and PATH stays
    // operands[1]: "set a/b x" becomes "vorntag set FILE a/b x", three operands.
    std::vector<std::string> args{"vorntag", words[0], "FILE"};
    args.insert(args.end(), words.begin() + 1, words.end());
    SOptions step;
    try {
        step = ParseArgs(args);
    } catch (const CToolError& e) {
        throw CToolError(e.GetCode(), strWhere + ": " + e.what());
    }
    const SOptions plain;
    // --from, --eol and --bom have no flag saying they were given, so they are compared with the
    // defaults. Help is refused too, since "rm --help" parses as a Help command and not as an
    // edit.
    if (step.eCommand == ECommand::Help || step.bOutput || step.bTo || step.bLossy ||
        step.eFrom != plain.eFrom || step.eEol != plain.eEol || step.eBom != plain.eBom)
        throw CToolError(kExitUsage, strWhere +
                                         ": options of the whole command (-o, --from, --to, "
                                         "--bom, --eol, --lossy) go outside -e");
    return step;
}

}  // namespace

int RunCheck(const SOptions& opt) {
    int nWorst = kExitOk;
    for (const std::string& strPath : opt.operands) {
        try {
            // Loading is the check itself: a CToolError from it lands in the catch below. Null, as
            // nothing is written.
            CDocument doc(strPath, opt.eFrom, nullptr);
            // Quiet drops only the ok lines; failures are still reported.
            if (!opt.bQuiet) Print(CheckLine(doc));
        } catch (const CToolError& e) {
            Report(e, nWorst);
        }
    }
    return nWorst;
}

int RunLint(const SOptions& opt) {
    int nWorst = kExitOk;
    for (const std::string& strPath : opt.operands) {
        try {
            CDocument doc(strPath, opt.eFrom, nullptr);
            const std::vector<SFinding> findings = LintFindings(doc);
            for (const SFinding& f : findings)
                Print(doc.Where(f.nOffset) + ": " + f.strWhat + "\n");
            // Findings are printed and raise the code even with --quiet; max keeps a worse code
            // from an earlier file.
            if (!findings.empty())
                nWorst = std::max(nWorst, static_cast<int>(kExitMarkup));
            else if (!opt.bQuiet)
                Print(strPath + ": nothing found\n");
        } catch (const CToolError& e) {
            Report(e, nWorst);
        }
    }
    return nWorst;
}

int RunTree(const SOptions& opt) {
    CDocument doc(opt.operands[0], opt.eFrom, nullptr);
    PrintOutline(doc.Root(), stdout);
    return kExitOk;
}

int RunGet(const SOptions& opt) {
    const std::string& strPath = opt.operands[1];
    // PATH is checked and parsed before the file is loaded, so a malformed path is reported even
    // when the file could not be read.
    if (!IsValidUtf8(strPath.data(), strPath.size()))
        throw CToolError(kExitUsage, "PATH is not valid UTF-8");
    const STagPath path = ParseTagPath(strPath);
    CDocument doc(opt.operands[0], opt.eFrom, nullptr);
    const SSelection sel = SelectPath(doc.Root(), path, strPath);
    CString strValue;
    if (sel.bAttribute) {
        sel.pNode->GetAttr(sel.strAttribute.c_str(), strValue);
    } else {
        // Its value, if it has one, is text the writer leaves out: nothing to print as such.
        if (sel.pNode->GetItemCount() > 0)
            throw CToolError(kExitMarkup, strPath +
                                              ": an element with child elements has no value "
                                              "(see 'vorntag tree')");
        // The value is asked of the parent, by name and occurrence number, not of the node itself.
        strValue = sel.pParent->GetItemValue(sel.strName.c_str(), sel.nOccurrence);
    }
    Print(ToUtf8(strValue) + "\n");
    return kExitOk;
}

int RunSet(const SOptions& opt) {
    CDocument doc(opt.operands[0], opt.eFrom, OutputOf(opt));
    EditSet(doc, opt.operands[1], opt.operands[2], opt.bCreate);
    WriteDocument(doc, opt, EditTarget(opt));
    return kExitOk;
}

int RunAdd(const SOptions& opt) {
    CDocument doc(opt.operands[0], opt.eFrom, OutputOf(opt));
    // opt goes in whole because add also takes --attr and --at besides its operands.
    EditAdd(doc, opt, opt.bLossy);
    WriteDocument(doc, opt, EditTarget(opt));
    return kExitOk;
}

int RunRm(const SOptions& opt) {
    CDocument doc(opt.operands[0], opt.eFrom, OutputOf(opt));
    EditRm(doc, opt.operands[1]);
    WriteDocument(doc, opt, EditTarget(opt));
    return kExitOk;
}

int RunEdit(const SOptions& opt) {
    // Every edit is checked as a command line before the file is read.
    std::vector<SOptions> steps;
    // Steps are numbered from 1 in messages, so index 0 is "-e 1".
    for (size_t i = 0; i < opt.edits.size(); ++i) steps.push_back(ParseEdit(opt.edits[i], i + 1));
    CDocument doc(opt.operands[0], opt.eFrom, OutputOf(opt));
    // All edits work on the same document in the order given, so a later path must fit the tree as
    // the earlier edits left it.
    for (size_t i = 0; i < steps.size(); ++i) {
        try {
            // The outer bLossy is passed because a step's own is always false: ParseEdit refuses
            // --lossy inside an edit.
            ApplyEdit(doc, steps[i], opt.bLossy);
        } catch (const CToolError& e) {
            throw CToolError(e.GetCode(), "-e " + std::to_string(i + 1) + " '" + opt.edits[i] +
                                              "': " + e.what() + " (nothing written)");
        }
    }
    WriteDocument(doc, opt, EditTarget(opt));
    return kExitOk;
}

// Unlike the editing commands, fmt leaves FILE alone unless --in-place is given, and otherwise
// writes to standard output or to the -o file.
int RunFmt(const SOptions& opt) {
    const std::string& strPath = opt.operands[0];
    CDocument doc(strPath, opt.eFrom, OutputOf(opt));
    if (opt.bInPlace) {
        struct stat st;
        // stat follows symbolic links, so a link to a regular file passes while a directory or a
        // device is refused.
        if (stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw CToolError(kExitFile, strPath + ": --in-place needs a regular file");
    }
    // bInPlace and bOutput are never both set here, as CheckCombinations refuses the pair.
    WriteDocument(doc, opt,
                  opt.bInPlace  ? strPath
                  : opt.bOutput ? opt.strOutput
                                : std::string(kStdoutName));
    return kExitOk;
}

int RunCommand(const SOptions& opt) {
    switch (opt.eCommand) {
        case ECommand::Demo:
            return RunDemo();
        case ECommand::Help:
            return RunHelp(opt.strHelpTopic);
        case ECommand::Version:
            return RunVersion();
        case ECommand::Check:
            return RunCheck(opt);
        case ECommand::Lint:
            return RunLint(opt);
        case ECommand::Tree:
            return RunTree(opt);
        case ECommand::Get:
            return RunGet(opt);
        case ECommand::Set:
            return RunSet(opt);
        case ECommand::Add:
            return RunAdd(opt);
        case ECommand::Rm:
            return RunRm(opt);
        case ECommand::Edit:
            return RunEdit(opt);
        case ECommand::Fmt:
            return RunFmt(opt);
    }
    // Reached only for a value outside the enumerators. With no default label, a compiler can warn
    // when a new command lacks its case.
    return kExitUsage;
}

}  // namespace vorntool
