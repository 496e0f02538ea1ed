// Reading input files with POSIX calls, so that every failure has its own reason.
#include "FileBytes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ToolError.h"

namespace vorntool {

namespace {

// Closes the descriptor on every way out.
class CFd {
  public:
    // Takes over the descriptor; copying is deleted because two owners would close the same number
    // twice. A negative value is held but not closed.
    explicit CFd(int fd) : m_fd(fd) {}
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    ~CFd() {
        if (m_fd >= 0) close(m_fd);
    }
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

const size_t kReadChunk = 64 * 1024;

[[noreturn]] void Fail(const std::string& strPath, const char* pszWhat, int nErrno) {
    throw CToolError(kExitFile, FileMessage(strPath, pszWhat, nErrno));
}

}  // namespace

std::string FileMessage(const std::string& strPath, const char* pszWhat, int nErrno) {
    return strPath + ": " + pszWhat + ": " + strerror(nErrno);
}

std::string ReadFileBytes(const std::string& strPath) {
    const bool bStdin = strPath == "-";
    // For "-" a duplicate of standard input is owned, so the destructor closes the copy and leaves
    // descriptor 0 open.
    CFd fd(bStdin ? dup(STDIN_FILENO) : open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) Fail(strPath, "cannot open", errno);
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) Fail(strPath, "cannot read", errno);
    if (S_ISDIR(st.st_mode)) throw CToolError(kExitFile, strPath + ": is a directory");
    std::string strBytes;
    // Only a regular file within the limit gets its memory up front. The size is just a hint: the
    // loop reads until read() returns 0, so pipes and files that grow work too.
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= kMaxInputBytes)
        strBytes.reserve(static_cast<size_t>(st.st_size));
    char buf[kReadChunk];
    for (;;) {
        const ssize_t n = read(fd.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(strPath, "cannot read", errno);
        if (n == 0) break;
        // Tested before appending, so the string never passes the limit; exactly 256 MiB is
        // accepted. The shift turns 268435456 bytes into 256 for the message.
        if (strBytes.size() + static_cast<size_t>(n) > kMaxInputBytes)
            throw CToolError(kExitFile, strPath + ": too large (the limit is " +
                                            std::to_string(kMaxInputBytes >> 20) + " MiB)");
        strBytes.append(buf, static_cast<size_t>(n));
    }
    return strBytes;
}

}  // namespace vorntool
