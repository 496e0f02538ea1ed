// fork and exec with both output streams read through pipes, so that a file-size limit set
// for the tool does not cut what it prints.
#include "ToolRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A tool run is a child process whose streams, folder, environment and file-size limit are set up
// between fork and exec, while the parent collects its output and turns the wait status into one
// number. RunTool makes the pipes and forks, ExecTool prepares the child and never returns, and
// Drain reads until both streams end, after which the child is reaped. Setup that fails in the
// child shows up as exit code 126, and a failed exec as 127. The other functions give tests
// scratch folders, whole-file reads and writes, and small text helpers.
[[noreturn]] void ExecTool(const SToolRun& run, const std::vector<std::string>& args, int fdOut,
                           int fdErr) {
    dup2(fdOut, STDOUT_FILENO);
    // Opened without O_CREAT, so the file must already exist, and before chdir, so a relative path
    // is taken from the test's own folder.
    if (!run.strStdoutFile.empty()) {
        const int fd = open(run.strStdoutFile.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    }
    dup2(fdErr, STDERR_FILENO);
    const int fdIn =
        open(run.strStdinFile.empty() ? "/dev/null" : run.strStdinFile.c_str(), O_RDONLY);
    if (fdIn < 0 || dup2(fdIn, STDIN_FILENO) < 0) _exit(126);
    if (!run.strFolder.empty() && chdir(run.strFolder.c_str()) != 0) _exit(126);
    if (!run.strTmpDir.empty()) setenv("TMPDIR", run.strTmpDir.c_str(), 1);
    if (run.nFileSizeLimit >= 0) {
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(run.nFileSizeLimit);
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    // An ignored signal stays ignored across exec; with the default action, passing the size limit
    // can end the tool by signal.
    signal(SIGXFSZ, SIG_DFL);
    std::vector<char*> argv;
    std::string strTool = VORNTAG_TOOL_PATH;
    argv.push_back(&strTool[0]);
    // execv takes pointers to writable characters, so the arguments are copied; the copy must not
    // be resized once argv points into it.
    std::vector<std::string> copy(args);
    for (std::string& s : copy) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    execv(strTool.c_str(), argv.data());
    _exit(127);
}

// Serves both pipes in one loop, because a tool blocked on a full stderr pipe would never finish
// the stdout being waited for.
void Drain(int fdOut, int fdErr, std::string& strOut, std::string& strErr) {
    struct pollfd fds[2] = {{fdOut, POLLIN, 0}, {fdErr, POLLIN, 0}};
    std::string* targets[2] = {&strOut, &strErr};
    int nOpen = 2;
    while (nOpen > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                targets[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream is left alone while the
                // other goes on.
                fds[i].fd = -1;
                --nOpen;
            }
        }
    }
}

}  // namespace

SToolResult RunTool(const SToolRun& run, const std::vector<std::string>& args) {
    SToolResult result;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    int closed[2] = {-1, -1};
    if (run.bClosedStdout) {
        if (pipe2(closed, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return result;
        }
        // With the only read end closed before the fork, the tool's writes to this pipe find no
        // reader.
        close(closed[0]);
    }
    const pid_t pid = fork();
    if (pid == 0) ExecTool(run, args, run.bClosedStdout ? closed[1] : out[1], err[1]);
    if (run.bClosedStdout) close(closed[1]);
    // The parent must drop its write ends, or Drain would never see end of file.
    close(out[1]);
    close(err[1]);
    Drain(out[0], err[0], result.strOut, result.strErr);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 stays 3, while death by SIGKILL, signal 9, gives 137.
    result.nExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

CScratch::CScratch() {
    std::string strTemplate = ::testing::TempDir() + "vorntag-tool-XXXXXX";
    if (!mkdtemp(&strTemplate[0])) ADD_FAILURE() << "mkdtemp failed";
    m_strPath = strTemplate;
}

namespace {

int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*) {
    return remove(pszPath);
}

}  // namespace

CScratch::~CScratch() {
    // FTW_DEPTH visits a folder after its contents, since remove needs it empty; FTW_PHYS removes
    // symbolic links themselves and does not follow them.
    if (!m_strPath.empty()) nftw(m_strPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string ReadBytes(const std::string& strPath) {
    std::string s;
    FILE* f = fopen(strPath.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot read " << strPath;
        return s;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

void WriteBytes(const std::string& strPath, const std::string& strBytes) {
    FILE* f = fopen(strPath.c_str(), "wb");
    ASSERT_NE(nullptr, f) << strPath;
    ASSERT_EQ(strBytes.size(), fwrite(strBytes.data(), 1, strBytes.size(), f));
    // Buffered bytes may reach the file only at fclose, so its result is checked too.
    ASSERT_EQ(0, fclose(f));
}

std::string FixturePath(const std::string& strName) {
    return std::string(VORNTAG_TOOL_FIXTURES) + "/" + strName;
}

std::string Fixture(const std::string& strName) {
    return ReadBytes(FixturePath(strName));
}

std::vector<std::string> ListFolder(const std::string& strPath) {
    std::vector<std::string> names;
    DIR* d = opendir(strPath.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!d) return names;
    while (struct dirent* e = readdir(d)) {
        const std::string s = e->d_name;
        if (s != "." && s != "..") names.push_back(s);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A final newline adds no empty line, but inner ones count: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& strText) {
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        lines.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return lines;
}

// An odd last byte stays in place: "abc" becomes "bac".
std::string SwapPairs(const std::string& s) {
    std::string r(s);
    for (size_t i = 0; i + 1 < r.size(); i += 2) std::swap(r[i], r[i + 1]);
    return r;
}
