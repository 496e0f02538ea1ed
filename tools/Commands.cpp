// check, tree, get, set and fmt: load a file, then look, change or write it back.
#include "Commands.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "Document.h"
#include "Outline.h"
#include "PathLookup.h"
#include "SaveOutput.h"
#include "TextConv.h"
#include "ToolError.h"

namespace vorntool {

namespace {

VORNTAG_STRTYPE StrTypeOf(EEncoding e) {
    switch (e) {
        case EEncoding::Sjis:
            return VORNTAG_STRTYPE_MBCS;
        case EEncoding::Utf8:
            return VORNTAG_STRTYPE_UTF8;
        case EEncoding::Utf16Le:
        case EEncoding::Utf16Be:
            return VORNTAG_STRTYPE_UTF16;
    }
    return VORNTAG_STRTYPE_UTF8;
}

VORNTAG_CARIGTYPE CarigTypeOf(EEol e) {
    switch (e) {
        case EEol::Lf:
            return VORNTAG_CARIGTYPE_LF;
        case EEol::Cr:
            return VORNTAG_CARIGTYPE_CR;
        case EEol::None:
            return VORNTAG_CARIGTYPE_NONE;
        case EEol::Keep:
        case EEol::Crlf:
            return VORNTAG_CARIGTYPE_CRLF;
    }
    return VORNTAG_CARIGTYPE_CRLF;
}

// Operands that reach the tree must be UTF-8, the tool's encoding for what people type.
const std::string& Utf8Operand(const std::string& s, const char* pszWhat) {
    if (!IsValidUtf8(s.data(), s.size()))
        throw CToolError(kExitUsage, std::string(pszWhat) + " is not valid UTF-8");
    return s;
}

STagPath PathOperand(const std::string& s) {
    return ParseTagPath(Utf8Operand(s, "PATH"));
}

std::string ValueInCodePage(const std::string& strValue) {
    std::string strSystem;
    if (FromUtf8(strValue, strSystem)) return strSystem;
    SLossPoint loss;
    FindFirstLoss(strValue, loss);
    throw CToolError(kExitMarkup, "VALUE: " + NoSuchCharacter(loss));
}

void Print(const std::string& s) {
    fwrite(s.data(), 1, s.size(), stdout);
}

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

void SetElementValue(const SSelection& sel, const std::string& strPathText,
                     const std::string& strValue) {
    // The writer puts no value on these, so a value set there would be lost without a word.
    if (sel.pNode->GetTagMode() == VORNTAG_TAGMODE_DECL)
        throw CToolError(
            kExitMarkup,
            strPathText + ": a declaration has no value (set an attribute: PATH@NAME)");
    if (sel.pNode->GetItemCount() > 0)
        throw CToolError(kExitMarkup,
                         strPathText + ": an element with child elements has no value");
    sel.pParent->SetItemValue(sel.strName.c_str(), sel.nOccurrence, strValue.c_str());
}

void PrepareWrite(CVornTag1& root, EEncoding eEncoding, EEol eEol) {
    root.SetStrType(StrTypeOf(eEncoding));
    root.SetCarigType(CarigTypeOf(eEol));
}

}  // namespace

int RunCheck(const SOptions& opt) {
    int nWorst = kExitOk;
    for (const std::string& strPath : opt.operands) {
        try {
            CDocument doc(strPath, opt.eFrom, nullptr);
            Print(CheckLine(doc));
        } catch (const CToolError& e) {
            fflush(stdout);
            fprintf(stderr, "%s\n", e.what());
            nWorst = std::max(nWorst, static_cast<int>(e.GetCode()));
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
    const STagPath path = PathOperand(opt.operands[1]);
    CDocument doc(opt.operands[0], opt.eFrom, nullptr);
    const SSelection sel = SelectPath(doc.Root(), path, opt.operands[1]);
    CString strValue;
    if (sel.bAttribute)
        sel.pNode->GetAttr(sel.strAttribute.c_str(), strValue);
    else
        strValue = sel.pParent->GetItemValue(sel.strName.c_str(), sel.nOccurrence);
    Print(ToUtf8(strValue) + "\n");
    return kExitOk;
}

int RunSet(const SOptions& opt) {
    const std::string& strPathText = opt.operands[1];
    const STagPath path = PathOperand(strPathText);
    const std::string& strValue = Utf8Operand(opt.operands[2], "VALUE");
    CDocument doc(opt.operands[0], opt.eFrom, nullptr);
    const SSelection sel = SelectPath(doc.Root(), path, strPathText);
    const std::string strSystem = ValueInCodePage(strValue);
    if (sel.bAttribute)
        sel.pNode->AddAttr(sel.strAttribute.c_str(), strSystem.c_str());
    else
        SetElementValue(sel, strPathText, strSystem);
    PrepareWrite(doc.Root(), doc.GetWriteEncoding(), doc.GetEol());
    SaveTree(doc.Root(), opt.bOutput ? opt.strOutput : opt.operands[0]);
    return kExitOk;
}

int RunFmt(const SOptions& opt) {
    const std::string& strPath = opt.operands[0];
    CDocument doc(strPath, opt.eFrom, opt.bTo ? &opt.eTo : nullptr);
    if (opt.bInPlace) {
        struct stat st;
        if (stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw CToolError(kExitFile, strPath + ": --in-place needs a regular file");
    }
    PrepareWrite(doc.Root(), opt.bTo ? opt.eTo : doc.GetWriteEncoding(),
                 opt.eEol == EEol::Keep ? doc.GetEol() : opt.eEol);
    SaveTree(doc.Root(), opt.bInPlace ? strPath : opt.bOutput ? opt.strOutput : std::string());
    return kExitOk;
}

int RunCommand(const SOptions& opt) {
    switch (opt.eCommand) {
        case ECommand::Demo:
            return RunDemo();
        case ECommand::Help:
            return RunHelp();
        case ECommand::Version:
            return RunVersion();
        case ECommand::Check:
            return RunCheck(opt);
        case ECommand::Tree:
            return RunTree(opt);
        case ECommand::Get:
            return RunGet(opt);
        case ECommand::Set:
            return RunSet(opt);
        case ECommand::Fmt:
            return RunFmt(opt);
    }
    return kExitUsage;
}

}  // namespace vorntool
