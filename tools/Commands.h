// The subcommands of the vorntag tool. Each returns the exit code or throws CToolError.
#pragma once

#include <string>

#include "Args.h"

namespace vorntool {

int RunCommand(const SOptions& opt);

int RunCheck(const SOptions& opt);
int RunLint(const SOptions& opt);
int RunTree(const SOptions& opt);
int RunGet(const SOptions& opt);
int RunSet(const SOptions& opt);
int RunAdd(const SOptions& opt);
int RunRm(const SOptions& opt);
int RunEdit(const SOptions& opt);
int RunFmt(const SOptions& opt);
int RunDemo();
int RunHelp(const std::string& strTopic);
int RunVersion();

}  // namespace vorntool
