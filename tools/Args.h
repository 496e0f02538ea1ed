// The command line of the vorntag tool, parsed into one value.
#pragma once

#include <string>
#include <vector>

#include "Encoding.h"

namespace vorntool {

enum class ECommand { Demo, Help, Version, Check, Tree, Get, Set, Fmt };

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
};

// argv[0] is the program; throws CToolError(kExitUsage) with one line for a wrong command line.
SOptions ParseArgs(const std::vector<std::string>& args);

}  // namespace vorntool
