/*
 * Measures one load in a fresh copy of the program and brings its time and peak memory back to the
 * parent. LoadInChild opens a pipe, forks and starts the same executable with --child-load and
 * --report-fd; there RunChildLoad loads the file, writes one line to the pipe and exits. The
 * parent reads until the pipe closes, collects the exit status and parses the line only if that
 * status is 0.
 */
#include "ChildLoad.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buf[256];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buf, static_cast<size_t>(n));
    }
}

// VmHWM of this process in bytes, or negative when the system does not say.
double OwnPeakBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    // For a line such as "VmHWM:   2048 kB", atof skips the blanks after the label and stops at
    // the unit; 2048 * 1024 gives 2097152 bytes.
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return atof(line.c_str() + 6) * 1024.0;
    return -1;
}

void WriteAll(int fd, const std::string& text) {
    // Without --report-fd the descriptor is -1 and nothing is written.
    if (fd < 0) return;
    size_t nDone = 0;
    while (nDone < text.size()) {
        ssize_t n = write(fd, text.data() + nDone, text.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) _exit(5);
        nDone += static_cast<size_t>(n);
    }
}

// "SECONDS PEAK_BYTES" after a load, the error message after a failure.
void Report(int fd, double dSeconds) {
    char buf[64];
    snprintf(buf, sizeof buf, "%.9f %.0f\n", dSeconds, OwnPeakBytes());
    WriteAll(fd, buf);
}

}  // namespace

ChildReport LoadInChild(const std::string& subject, const FileCase& fc) {
    ChildReport report;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        report.error = std::string("pipe: ") + strerror(errno);
        return report;
    }
    // These strings need names of their own: args holds only pointers into them, which must stay
    // valid until execv.
    std::string strType = std::to_string(fc.nStrType);
    std::string utf16 = fc.bUtf16 ? "1" : "0";
    std::string utf8cp = fc.bUtf8CodePage ? "1" : "0";
    std::string reportFd = std::to_string(fds[1]);
    std::vector<const char*> args = {
        "vorntag_bench", "--child-load", subject.c_str(), fc.path.c_str(),  strType.c_str(),
        utf16.c_str(),   utf8cp.c_str(), "--report-fd",   reportFd.c_str(), nullptr};
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        report.error = std::string("fork: ") + strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return report;
    }
    if (pid == 0) {
        // Only the write end reaches the new program.
        fcntl(fds[1], F_SETFD, 0);
        execv("/proc/self/exe", const_cast<char* const*>(args.data()));
        // Reached only when execv fails; _exit ends the copy without running the exit handlers it
        // shares with the parent.
        _exit(127);
    }
    // Must come before ReadAll: while the parent holds a write end, the pipe never reports its end
    // and the read would hang. Reading before the wait also keeps a child with a long message from
    // blocking on a full pipe.
    close(fds[1]);
    std::string text = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    struct rusage ru;
    pid_t waited;
    do waited = wait4(pid, &status, 0, &ru);
    while (waited < 0 && errno == EINTR);
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report.error = text.empty() ? "child load failed" : text.substr(0, text.find('\n'));
        if (waited == pid && WIFEXITED(status))
            report.error += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return report;
    }
    if (sscanf(text.c_str(), "%lf %lf", &report.dSeconds, &report.dPeakBytes) != 2) {
        report.error = "child load gave no report";
        return report;
    }
    // Linux gives ru_maxrss in KiB.
    report.dMaxRssBytes = static_cast<double>(ru.ru_maxrss) * 1024.0;
    report.bOk = true;
    return report;
}

// The status tells causes apart, and LoadInChild adds it to its error text: 1 for a failed load, 3
// for a case the subject does not support, 4 for an unknown subject, 5 when the report could not
// be written.
int RunChildLoad(const BenchOptions& opt) {
    if (opt.childSubject == "none") {
        Report(opt.nReportFd, 0);
        _exit(0);
    }
    FileCase fc{"", opt.childPath, opt.nChildStrType, opt.bChildUtf16, opt.bChildUtf8CodePage};
    std::vector<std::unique_ptr<CSubject>> subjects = MakePeerSubjects();
    subjects.push_back(MakeVornTagSubject());
    for (auto& s : subjects) {
        if (opt.childSubject != s->Name()) continue;
        if (!s->Supports(fc)) return 3;
        s->SetCase(fc);
        double t = s->LoadFile(fc.path);
        if (t < 0) {
            fprintf(stderr, "%s: %s\n", s->Name(), s->Error().c_str());
            fflush(stderr);
            WriteAll(opt.nReportFd, s->Error() + "\n");
        } else {
            Report(opt.nReportFd, t);
        }
        // Leave without tearing the tree down: only the load is measured.
        _exit(t < 0 ? 1 : 0);
    }
    return 4;
}
