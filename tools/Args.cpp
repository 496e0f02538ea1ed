// Command-line parsing: a command first, then its options and operands in any order;
// "--" ends the options.
#include "Args.h"

#include <climits>
#include <cstring>

#include "ToolError.h"

namespace vorntool {

namespace {

// Turns the argument list into one SOptions, driven by a table with a row for each command word:
// its option mask and its operand range. ParseArgs finds the row, then walks the remaining
// arguments; COptionReader tests each option against the row's mask and stores its value, and the
// rest are collected as operands. CheckOperands then runs before CheckCombinations, which indexes
// the operands and relies on the count being right. Errors found here go through Usage, which
// throws, so a returned SOptions has passed the checks for its command.
enum EOptionBit : unsigned {
    kOptFrom = 1,
    kOptOutput = 2,
    kOptInPlace = 4,
    kOptTo = 8,
    kOptEol = 16,
    kOptBom = 32,
    kOptLossy = 64,
    kOptQuiet = 128,
    kOptCreate = 256,
    kOptAttr = 512,
    kOptAt = 1024,
    kOptEdit = 2048,
};

// What every command that writes a file back takes.
const unsigned kOptWrite = kOptFrom | kOptOutput | kOptTo | kOptEol | kOptBom | kOptLossy;

struct SCommandInfo {
    const char* pszName;
    ECommand eCommand;
    unsigned nOptions;  // EOptionBit
    size_t nMinOperands;
    size_t nMaxOperands;
    const char* pszOperands;  // for the usage line
};

// The largest size_t, so the upper bound in CheckOperands holds for every count.
const size_t kMany = static_cast<size_t>(-1);

// Demo and Version have no row because they are not typed as words: ParseArgs gets them from an
// empty command line and from a flag. A new command needs a row here and a case in RunCommand.
const SCommandInfo kCommands[] = {
    {"check", ECommand::Check, kOptFrom | kOptQuiet, 1, kMany, "FILE..."},
    {"tree", ECommand::Tree, kOptFrom, 1, 1, "FILE"},
    {"get", ECommand::Get, kOptFrom, 2, 2, "FILE PATH"},
    {"set", ECommand::Set, kOptWrite | kOptCreate, 3, 3, "FILE PATH VALUE"},
    {"add", ECommand::Add, kOptWrite | kOptAttr | kOptAt, 3, 4, "FILE PATH NAME [VALUE]"},
    {"rm", ECommand::Rm, kOptWrite, 2, 2, "FILE PATH"},
    {"edit", ECommand::Edit, kOptWrite | kOptEdit, 1, 1, "FILE -e EDIT..."},
    {"fmt", ECommand::Fmt, kOptWrite | kOptInPlace, 1, 1, "FILE"},
    {"lint", ECommand::Lint, kOptFrom | kOptQuiet, 1, kMany, "FILE..."},
    {"help", ECommand::Help, 0, 0, 1, "[COMMAND]"},
};

// Never returns, so callers such as FindCommand can end with it. With "set" as pszCommand the
// message ends in "(see 'vorntag help set')".
[[noreturn]] void Usage(const std::string& strMessage, const char* pszCommand = nullptr) {
    const std::string strHelp =
        pszCommand ? std::string("vorntag help ") + pszCommand : std::string("vorntag --help");
    throw CToolError(kExitUsage, strMessage + " (see '" + strHelp + "')");
}

const SCommandInfo& FindCommand(const std::string& strName) {
    for (const SCommandInfo& info : kCommands)
        if (strName == info.pszName) return info;
    Usage("unknown command '" + strName + "'");
}

// Accepts decimal digits only, so a sign or a blank is refused. "12" goes 1, then 1 * 10 + 2 = 12.
unsigned int ParsePosition(const std::string& strName, const std::string& s) {
    unsigned long long n = 0;
    if (s.empty()) Usage("option '" + strName + "' needs a number");
    for (char ch : s) {
        if (ch < '0' || ch > '9') Usage("option '" + strName + "' needs a number, not '" + s + "'");
        n = n * 10 + static_cast<unsigned>(ch - '0');
        // Tested after each digit, while n is still at most ten times UINT_MAX plus 9; testing
        // only after the loop would let a long number wrap around unnoticed.
        if (n > UINT_MAX) Usage("option '" + strName + "': " + s + " is too large");
    }
    return static_cast<unsigned int>(n);
}

// One option, its value taken from "--name=value" or from the next argument.
class COptionReader {
  public:
    // The index is the caller's loop variable, held by reference: when Value takes the next
    // argument it moves the loop past it too.
    COptionReader(const std::vector<std::string>& args, size_t& i, const SCommandInfo& command)
        : m_args(args), m_i(i), m_command(command) {}

    void Read(SOptions& opt) {
        const std::string& strArg = m_args[m_i];
        const size_t nEq = strArg.find('=');
        // Only long options are split at "=". "-o=x" stays whole and ends up as an unknown option.
        const bool bLong = strArg.compare(0, 2, "--") == 0;
        // The first "=" splits, so "--attr=a=b" gives the name "--attr" and the value "a=b".
        // Without "=" the npos length keeps the whole argument.
        m_strName = bLong ? strArg.substr(0, nEq) : strArg;
        m_bInlineValue = bLong && nEq != std::string::npos;
        if (m_bInlineValue) m_strInline = strArg.substr(nEq + 1);
        if (m_strName == "--from") {
            // Allow comes before Value in each branch, so an option foreign to the command is
            // reported as that and not as lacking a value.
            Allow(kOptFrom);
            if (!ParseFromName(Value(), opt.eFrom)) BadValue("auto, sjis, utf8, utf16");
        } else if (m_strName == "--to") {
            Allow(kOptTo);
            if (!ParseToName(Value(), opt.eTo)) BadValue("sjis, utf8, utf16, utf16le, utf16be");
            opt.bTo = true;
        } else if (m_strName == "--eol") {
            Allow(kOptEol);
            if (!ParseEolName(Value(), opt.eEol)) BadValue("crlf, lf, cr, none");
        } else if (m_strName == "--bom") {
            Allow(kOptBom);
            if (!ParseBomName(Value(), opt.eBom)) BadValue("yes, no");
        } else if (m_strName == "-o" || m_strName == "--output") {
            Allow(kOptOutput);
            opt.strOutput = Value();
            // Catches both "--output=" and an empty next argument.
            if (opt.strOutput.empty()) Usage("option '" + m_strName + "' needs a file name");
            opt.bOutput = true;
        } else if (m_strName == "-i" || m_strName == "--in-place") {
            Flag(kOptInPlace, opt.bInPlace);
        } else if (m_strName == "--lossy") {
            Flag(kOptLossy, opt.bLossy);
        } else if (m_strName == "-q" || m_strName == "--quiet") {
            Flag(kOptQuiet, opt.bQuiet);
        } else if (m_strName == "--create") {
            Flag(kOptCreate, opt.bCreate);
        } else if (m_strName == "--attr") {
            Allow(kOptAttr);
            const std::string& s = Value();
            // "k=" passes with an empty value; "k" and "=v" do not.
            if (s.find('=') == std::string::npos || s[0] == '=')
                Usage("option '--attr' takes NAME=VALUE, not '" + s + "'");
            opt.attrs.push_back(s);
        } else if (m_strName == "--at") {
            Allow(kOptAt);
            opt.nAt = ParsePosition(m_strName, Value());
            // A separate flag, because 0 is also a number the user can type.
            opt.bAt = true;
        } else if (m_strName == "-e" || m_strName == "--edit") {
            Allow(kOptEdit);
            opt.edits.push_back(Value());
        } else {
            Usage("unknown option '" + m_strName + "'");
        }
    }

  private:
    void Allow(unsigned nBit) {
        if (!(m_command.nOptions & nBit))
            Usage("option '" + m_strName + "' does not apply to '" + m_command.pszName + "'",
                  m_command.pszName);
    }
    // For options without a value: "--quiet=yes" is refused rather than having its value ignored.
    void Flag(unsigned nBit, bool& bFlag) {
        Allow(nBit);
        if (m_bInlineValue) Usage("option '" + m_strName + "' takes no value");
        bFlag = true;
    }
    // The next argument is taken whatever it looks like, so "-o -q" names a file "-q". The
    // reference points into this reader or into the argument list.
    const std::string& Value() {
        if (m_bInlineValue) return m_strInline;
        if (m_i + 1 >= m_args.size()) Usage("option '" + m_strName + "' needs a value");
        return m_args[++m_i];
    }
    void BadValue(const char* pszChoices) {
        Usage("option '" + m_strName + "' takes one of: " + pszChoices);
    }

    const std::vector<std::string>& m_args;
    size_t& m_i;
    const SCommandInfo& m_command;
    std::string m_strName;
    // Tells "--name=", an empty value, from "--name", whose value is the next argument.
    bool m_bInlineValue = false;
    std::string m_strInline;
};

bool IsHelp(const std::string& s) {
    return s == "--help" || s == "-h";
}
bool IsVersion(const std::string& s) {
    return s == "--version" || s == "-V";
}

// "set FILE PATH" has 2 operands where 3 are needed, so it fails with the usage line and "missing
// operand".
void CheckOperands(const SCommandInfo& command, const SOptions& opt) {
    const size_t n = opt.operands.size();
    if (n >= command.nMinOperands && n <= command.nMaxOperands) return;
    std::string strUsage = std::string("usage: vorntag ") + command.pszName;
    if (*command.pszOperands) strUsage += std::string(" ") + command.pszOperands;
    Usage(strUsage + (n < command.nMinOperands ? ": missing operand" : ": too many operands"),
          command.eCommand == ECommand::Help ? nullptr : command.pszName);
}

void CheckCombinations(const SOptions& opt) {
    if (opt.bOutput && opt.bInPlace) Usage("'-o' and '--in-place' exclude each other");
    // operands[0] exists here: only fmt allows --in-place, and it needs one operand.
    if (opt.bInPlace && opt.operands[0] == "-")
        Usage("'--in-place' needs a file, not standard input");
    if (opt.eCommand == ECommand::Edit && opt.edits.empty())
        Usage("usage: vorntag edit FILE -e EDIT...: no edit given");
    // bTo is tested because eTo holds a default even when --to was not given.
    if (opt.eBom == EBom::Yes && opt.bTo && opt.eTo == EEncoding::Sjis)
        Usage("Shift-JIS has no byte-order mark ('--bom yes' with '--to sjis')");
    if (opt.eCommand == ECommand::Help && !opt.operands.empty() && !IsCommandName(opt.operands[0]))
        Usage("unknown command '" + opt.operands[0] + "'");
}

}  // namespace

// Help has a row but yields "", so "help --help" leaves the topic empty, which asks for the
// general help.
const char* CommandName(ECommand eCommand) {
    for (const SCommandInfo& info : kCommands)
        if (info.eCommand == eCommand && eCommand != ECommand::Help) return info.pszName;
    return "";
}

bool IsCommandName(const std::string& strName) {
    for (const SCommandInfo& info : kCommands)
        if (strName == info.pszName && info.eCommand != ECommand::Help) return true;
    return false;
}

SOptions ParseArgs(const std::vector<std::string>& args) {
    SOptions opt;
    if (args.size() <= 1) return opt;
    if (IsHelp(args[1])) {
        opt.eCommand = ECommand::Help;
        return opt;
    }
    if (IsVersion(args[1])) {
        opt.eCommand = ECommand::Version;
        return opt;
    }
    // A lone "-" is let through to FindCommand and fails there as an unknown command.
    if (args[1].size() > 1 && args[1][0] == '-') Usage("unknown option '" + args[1] + "'");
    const SCommandInfo& command = FindCommand(args[1]);
    opt.eCommand = command.eCommand;
    bool bOperandsOnly = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        // The length test makes a lone "-" an operand, standing for standard input, and keeps
        // strArg[0] off an empty string.
        if (bOperandsOnly || strArg.size() < 2 || strArg[0] != '-') {
            opt.operands.push_back(strArg);
        } else if (strArg == "--") {
            bOperandsOnly = true;
        } else if (IsHelp(strArg)) {
            // "CMD --help" wins over whatever else stands there.
            SOptions help;
            // A fresh value, so options read so far are dropped; returning here also skips the
            // operand checks, and "set --help" works without a file.
            help.eCommand = ECommand::Help;
            help.strHelpTopic = CommandName(command.eCommand);
            return help;
        } else {
            COptionReader(args, i, command).Read(opt);
        }
    }
    CheckOperands(command, opt);
    CheckCombinations(opt);
    // Set only after CheckCombinations has found the topic among the commands.
    if (opt.eCommand == ECommand::Help && !opt.operands.empty()) opt.strHelpTopic = opt.operands[0];
    return opt;
}

}  // namespace vorntool
