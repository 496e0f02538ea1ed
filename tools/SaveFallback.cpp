// TRANSITIONAL: used only while VornSaveFile is a placeholder (ENOSYS). To be removed.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vorntool {

// Returns 1 on success, or 0 with a message in pszError. A regular or new file is written under a
// temporary name and renamed; any other existing target is written in place.
int SaveFallback(const std::string& strPath, const std::string& strBytes, char* pszError,
                 size_t nSize) {
    struct stat st;
    const bool bExists = stat(strPath.c_str(), &st) == 0;
    // A device or FIFO must be opened itself, since a rename would put a regular file where it
    // was.
    if (bExists && !S_ISREG(st.st_mode)) {
        const int fd = open(strPath.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0) {
            // "%m" is the text for the current errno, so nothing that may change errno can come
            // before it.
            snprintf(pszError, nSize, "open: %s: %m", strPath.c_str());
            return 0;
        }
        ssize_t n = write(fd, strBytes.data(), strBytes.size());
        close(fd);
        if (n != static_cast<ssize_t>(strBytes.size())) {
            snprintf(pszError, nSize, "write: %s: %m", strPath.c_str());
            return 0;
        }
        return 1;
    }
    // The temporary file sits beside the target because rename cannot cross file systems.
    const std::string strTemp = strPath + ".vorntag-tmp";
    const int fd =
        open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL, bExists ? st.st_mode & 07777 : 0666);
    if (fd < 0) {
        snprintf(pszError, nSize, "open: %s: %m", strPath.c_str());
        return 0;
    }
    size_t nDone = 0;
    while (nDone < strBytes.size()) {
        const ssize_t n = write(fd, strBytes.data() + nDone, strBytes.size() - nDone);
        if (n < 0) {
            // close and unlink may change errno, which "%m" still needs.
            const int e = errno;
            close(fd);
            unlink(strTemp.c_str());
            errno = e;
            snprintf(pszError, nSize, "write: %s: %m", strPath.c_str());
            return 0;
        }
        // write may take fewer bytes than asked, so the loop goes on from what was done.
        nDone += static_cast<size_t>(n);
    }
    // The umask trims the mode given to open: 0664 under umask 022 becomes 0644, and this sets
    // 0664 again.
    if (bExists) fchmod(fd, st.st_mode & 07777);
    close(fd);
    if (rename(strTemp.c_str(), strPath.c_str()) != 0) {
        unlink(strTemp.c_str());
        snprintf(pszError, nSize, "rename: %s: %m", strPath.c_str());
        return 0;
    }
    return 1;
}

}  // namespace vorntool
