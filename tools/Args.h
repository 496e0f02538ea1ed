// The command line of the vorntag tool, parsed into one value.
#pragma once

#include <string>
#include <vector>

#include "Encoding.h"

namespace vorntool {

enum class ECommand { Demo, Help, Version, Check, Tree, Get, Set, Add, Rm, Edit, Fmt, Lint };

struct SOptions {
    ECommand eCommand = ECommand::Demo;
    std::vector<std::string> operands;
    bool bOutput = false;  // -o given
    std::string strOutput;
    bool bInPlace = false;
    EFrom eFrom = EFrom::Auto;
    bool bTo = false;  // --to given
    EEncoding eTo = EEncoding::Utf8;
    EEol eEol = EEol::Keep;
    EBom eBom = EBom::Keep;
    bool bLossy = false;
    bool bQuiet = false;
    bool bCreate = false;
    std::vector<std::string> attrs;  // --attr NAME=VALUE, in order
    bool bAt = false;                // --at given
    unsigned int nAt = 0;
    std::vector<std::string> edits;  // -e, in order
    std::string strHelpTopic;        // the command whose help is asked for; empty: all
};

// argv[0] is the program; throws CToolError(kExitUsage) with one line for a wrong command line.
SOptions ParseArgs(const std::vector<std::string>& args);

// The name of a command as typed ("set"), or "" for Demo, Help and Version.
const char* CommandName(ECommand eCommand);

// True when the name is one of the commands.
bool IsCommandName(const std::string& strName);

}  // namespace vorntool
