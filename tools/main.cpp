// vorntag: check, show, convert and edit tag files from the shell.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "SaveOutput.h"
#include "ToolError.h"

namespace {

int Fail(const char* pszMessage, int nCode) {
    fflush(stdout);
    fprintf(stderr, "vorntag: %s\n", pszMessage);
    return nCode;
}

int Run(int argc, char** argv) {
    try {
        const vorntool::SOptions opt =
            vorntool::ParseArgs(std::vector<std::string>(argv, argv + argc));
        return vorntool::RunCommand(opt);
    } catch (const vorntool::CPipeClosed&) {
        // The reader has all it wanted (vorntag fmt big.tag | head): not a failure.
        return vorntool::kExitOk;
    } catch (const vorntool::CToolError& e) {
        return Fail(e.what(), e.GetCode());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory", vorntool::kExitFile);
    } catch (const std::exception& e) {
        return Fail(e.what(), vorntool::kExitFile);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit, a write fails with EFBIG and the save cleans up, instead of the
    // process being killed between a temporary file and its rename.
    signal(SIGXFSZ, SIG_IGN);
    // A closed output pipe is an error of write (EPIPE) that ends the command quietly.
    signal(SIGPIPE, SIG_IGN);
    const int nCode = Run(argc, argv);
    errno = 0;
    const bool bFailed = fflush(stdout) != 0 || ferror(stdout);
    if (bFailed && (errno == EPIPE || vorntool::OutputPipeClosed())) return nCode;
    // A command that failed has said why in its one line; output lost after that adds none.
    if (bFailed && nCode == vorntool::kExitOk) {
        const std::string s = std::string("standard output: ") + strerror(errno);
        fprintf(stderr, "vorntag: %s\n", s.c_str());
        return vorntool::kExitFile;
    }
    return nCode;
}
