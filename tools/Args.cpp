// Command-line parsing: a command first, then its options and operands in any order;
// "--" ends the options.
#include "Args.h"

#include <cstring>

#include "ToolError.h"

namespace vorntool {

namespace {

enum EOptionBit : unsigned {
    kOptFrom = 1,
    kOptOutput = 2,
    kOptInPlace = 4,
    kOptTo = 8,
    kOptEol = 16,
};

struct SCommandInfo {
    const char* pszName;
    ECommand eCommand;
    unsigned nOptions;  // EOptionBit
    size_t nMinOperands;
    size_t nMaxOperands;
    const char* pszOperands;  // for the usage line
};

const size_t kMany = static_cast<size_t>(-1);

const SCommandInfo kCommands[] = {
    {"check", ECommand::Check, kOptFrom, 1, kMany, "FILE..."},
    {"tree", ECommand::Tree, kOptFrom, 1, 1, "FILE"},
    {"get", ECommand::Get, kOptFrom, 2, 2, "FILE PATH"},
    {"set", ECommand::Set, kOptFrom | kOptOutput, 3, 3, "FILE PATH VALUE"},
    {"fmt", ECommand::Fmt, kOptFrom | kOptOutput | kOptInPlace | kOptTo | kOptEol, 1, 1, "FILE"},
    {"help", ECommand::Help, 0, 0, 0, ""},
};

[[noreturn]] void Usage(const std::string& strMessage) {
    throw CToolError(kExitUsage, strMessage + " (see 'vorntag --help')");
}

const SCommandInfo& FindCommand(const std::string& strName) {
    for (const SCommandInfo& info : kCommands)
        if (strName == info.pszName) return info;
    Usage("unknown command '" + strName + "'");
}

// One option, its value taken from "--name=value" or from the next argument.
class COptionReader {
  public:
    COptionReader(const std::vector<std::string>& args, size_t& i, const SCommandInfo& command)
        : m_args(args), m_i(i), m_command(command) {}

    void Read(SOptions& opt) {
        const std::string& strArg = m_args[m_i];
        const size_t nEq = strArg.find('=');
        const bool bLong = strArg.compare(0, 2, "--") == 0;
        m_strName = bLong ? strArg.substr(0, nEq) : strArg;
        m_bInlineValue = bLong && nEq != std::string::npos;
        if (m_bInlineValue) m_strInline = strArg.substr(nEq + 1);
        if (m_strName == "--from") {
            Allow(kOptFrom);
            if (!ParseFromName(Value(), opt.eFrom)) BadValue("auto, sjis, utf8, utf16");
        } else if (m_strName == "--to") {
            Allow(kOptTo);
            if (!ParseToName(Value(), opt.eTo)) BadValue("sjis, utf8, utf16");
            opt.bTo = true;
        } else if (m_strName == "--eol") {
            Allow(kOptEol);
            if (!ParseEolName(Value(), opt.eEol)) BadValue("crlf, lf, cr, none");
        } else if (m_strName == "-o" || m_strName == "--output") {
            Allow(kOptOutput);
            opt.strOutput = Value();
            if (opt.strOutput.empty()) Usage("option '" + m_strName + "' needs a file name");
            opt.bOutput = true;
        } else if (m_strName == "-i" || m_strName == "--in-place") {
            Allow(kOptInPlace);
            NoValue();
            opt.bInPlace = true;
        } else {
            Usage("unknown option '" + m_strName + "'");
        }
    }

  private:
    void Allow(unsigned nBit) {
        if (!(m_command.nOptions & nBit))
            Usage("option '" + m_strName + "' does not apply to '" + m_command.pszName + "'");
    }
    const std::string& Value() {
        if (m_bInlineValue) return m_strInline;
        if (m_i + 1 >= m_args.size()) Usage("option '" + m_strName + "' needs a value");
        return m_args[++m_i];
    }
    void NoValue() {
        if (m_bInlineValue) Usage("option '" + m_strName + "' takes no value");
    }
    void BadValue(const char* pszChoices) {
        Usage("option '" + m_strName + "' takes one of: " + pszChoices);
    }

    const std::vector<std::string>& m_args;
    size_t& m_i;
    const SCommandInfo& m_command;
    std::string m_strName;
    bool m_bInlineValue = false;
    std::string m_strInline;
};

bool IsHelp(const std::string& s) {
    return s == "--help" || s == "-h";
}
bool IsVersion(const std::string& s) {
    return s == "--version" || s == "-V";
}

void CheckOperands(const SCommandInfo& command, const SOptions& opt) {
    const size_t n = opt.operands.size();
    if (n >= command.nMinOperands && n <= command.nMaxOperands) return;
    std::string strUsage = std::string("usage: vorntag ") + command.pszName;
    if (*command.pszOperands) strUsage += std::string(" ") + command.pszOperands;
    Usage(strUsage + (n < command.nMinOperands ? ": missing operand" : ": too many operands"));
}

}  // namespace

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
    if (args[1].size() > 1 && args[1][0] == '-') Usage("unknown option '" + args[1] + "'");
    const SCommandInfo& command = FindCommand(args[1]);
    opt.eCommand = command.eCommand;
    bool bOperandsOnly = false;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        if (bOperandsOnly || strArg.size() < 2 || strArg[0] != '-') {
            opt.operands.push_back(strArg);
        } else if (strArg == "--") {
            bOperandsOnly = true;
        } else if (IsHelp(strArg)) {
            opt.eCommand = ECommand::Help;
            return opt;
        } else {
            COptionReader(args, i, command).Read(opt);
        }
    }
    if (opt.eCommand == ECommand::Help) return opt;
    CheckOperands(command, opt);
    if (opt.bOutput && opt.bInPlace) Usage("'-o' and '--in-place' exclude each other");
    return opt;
}

}  // namespace vorntool
