// The profiling mode: repeats one operation of one subject on one file, so that perf or
// callgrind see only that operation (apart from one untimed load before a save).
//   vorntag_bench --profile SUBJECT OP PATH STRTYPE UTF8CP [N]
// OP: load, loadstring, save, savestring, free. A save writes PATH.profile-out.xml.
#pragma once

#include "BenchOptions.h"

int RunProfile(const BenchOptions& opt);
