/*
 * Reads, compares and measures files through POSIX calls, and replaces a file by syncing a
 * temporary one beside it and renaming that over the target. Failures come back as false or -1,
 * with nothing printed.
 */
#include "FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

bool ReadWholeFile(const std::string& path, std::string& data) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok) data.resize(static_cast<size_t>(st.st_size));
    size_t nDone = 0;
    // read may return less than asked, so it repeats until the size from fstat is reached. A file
    // that ends earlier counts as a failure; an empty one succeeds without a read.
    while (ok && nDone < data.size()) {
        ssize_t n = read(fd, &data[nDone], data.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            nDone += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

long long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool FileExists(const std::string& path) {
    return FileSize(path) >= 0;
}

bool FilesEqual(const std::string& a, const std::string& b) {
    std::string da, db;
    return ReadWholeFile(a, da) && ReadWholeFile(b, db) && da == db;
}

bool MakeDirectory(const std::string& path) {
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

namespace {

bool SyncPath(const std::string& path, int nFlags) {
    int fd = open(path.c_str(), nFlags | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

}  // namespace

bool SaveDurably(const std::string& path, const std::function<bool(const std::string&)>& save) {
    size_t nSlash = path.rfind('/');
    // "out/a.xml" gives "out", "a.xml" gives "." and "/a.xml" gives an empty text, replaced by "/"
    // below.
    std::string folder = nSlash == std::string::npos ? "." : path.substr(0, nSlash);
    std::string temp = path + ".tmp";
    // The data must be on disk before the rename puts it under path, or a crash could leave an
    // incomplete file there.
    bool ok = save(temp) && SyncPath(temp, O_RDONLY) && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself lasts only once the folder is synced; false here means path has already
    // been replaced.
    return SyncPath(folder.empty() ? "/" : folder, O_RDONLY | O_DIRECTORY);
}
