// Following a path to where a save would land. Symbolic links are followed one at a time so
// that a link into /proc (/dev/stdout leads to /proc/self/fd/1, which leads to whatever
// standard output is) is seen for what it is: an open file of a process, not a place in a
// folder that may be renamed over.
#include "writer/SavePlace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// The kernel's own limit on links followed in one lookup.
const int kMaxLinkHops = 40;

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool IsProcFolder(int fdFolder) {
    struct statfs sfs;
    return fstatfs(fdFolder, &sfs) == 0 && sfs.f_type == PROC_SUPER_MAGIC;
}

// True when the folder is this process's (or this thread's) table of descriptors.
bool IsOwnDescriptorFolder(int fdFolder) {
    struct stat stFolder, stOwn;
    if (fstat(fdFolder, &stFolder) != 0) return false;
    for (const char* pszOwn : {"/proc/self/fd", "/proc/thread-self/fd"}) {
        if (stat(pszOwn, &stOwn) == 0 && vorn::SameFile(stFolder, stOwn)) return true;
    }
    return false;
}

// The descriptor a name in /proc/self/fd stands for, or -1.
int DescriptorNumber(const CString& strName) {
    const char* psz = strName.GetString();
    if (*psz < '0' || *psz > '9') return -1;
    char* pEnd = nullptr;
    errno = 0;
    const long n = strtol(psz, &pEnd, 10);
    if (errno != 0 || *pEnd != '\0' || n > INT_MAX) return -1;
    return static_cast<int>(n);
}

bool IsOpenForWriting(int fd) {
    const int nFlags = fcntl(fd, F_GETFL);
    return nFlags >= 0 && (nFlags & O_ACCMODE) != O_RDONLY;
}

// What looking at one name in its folder gave.
enum class Step { kFound, kFollow, kFailed };

// A file under /proc: written through the descriptor when it is one of ours that may be
// written, else opened as named.
Step LocateInProc(const CString& strPath, int fdFolder, const CString& strName,
                  vorn::SavePlace& place) {
    const int nDescriptor = DescriptorNumber(strName);
    if (nDescriptor >= 0 && IsOwnDescriptorFolder(fdFolder) && IsOpenForWriting(nDescriptor) &&
        fstat(nDescriptor, &place.st) == 0) {
        place.eKind = vorn::SaveKind::kOwnDescriptor;
        place.nDescriptor = nDescriptor;
        return Step::kFound;
    }
    place.eKind = vorn::SaveKind::kDirect;
    return stat(strPath.GetString(), &place.st) == 0 ? Step::kFound : Step::kFailed;
}

// The text of the link, or false with errno.
bool ReadLink(int fdFolder, const CString& strName, std::string& strLink) {
    char szLink[PATH_MAX];
    const ssize_t n = readlinkat(fdFolder, strName.GetString(), szLink, sizeof szLink);
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= sizeof szLink) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (n == 0) {
        errno = ENOENT;
        return false;
    }
    strLink.assign(szLink, static_cast<size_t>(n));
    return true;
}

// Looks at the name in the folder: a place found, or a link whose text is to be followed.
Step LookAt(int fdFolder, const CString& strName, vorn::SavePlace& place, std::string& strLink) {
    struct stat st;
    if (fstatat(fdFolder, strName.GetString(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return Step::kFailed;
        place.eKind = vorn::SaveKind::kNewFile;
        return Step::kFound;
    }
    if (S_ISLNK(st.st_mode))
        return ReadLink(fdFolder, strName, strLink) ? Step::kFollow : Step::kFailed;
    place.eKind = S_ISREG(st.st_mode) ? vorn::SaveKind::kReplaceFile : vorn::SaveKind::kDirect;
    place.st = st;
    return Step::kFound;
}

int OpenFolder(const CString& strFolder) {
    int fd;
    do {
        fd = open(strFolder.GetString(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void CloseKeepingErrno(int fd) {
    const int nErr = errno;
    close(fd);
    errno = nErr;
}

}  // namespace

vorn::SavePlace::~SavePlace() {
    CloseIfOpen(fdFolder);
}

int vorn::LocateSave(const CString& strPath, SavePlace& place) {
    CloseIfOpen(place.fdFolder);
    std::string strNext = strPath.Str();
    for (int nHop = 0; nHop <= kMaxLinkHops; ++nHop) {
        const size_t nSlash = strNext.rfind('/');
        const CString strFolder(nSlash == std::string::npos ? std::string(".")
                                : nSlash == 0               ? std::string("/")
                                                            : strNext.substr(0, nSlash));
        const CString strName(nSlash == std::string::npos ? strNext : strNext.substr(nSlash + 1));
        if (strName.IsEmpty() || strName == "." || strName == "..") {
            // Names a folder: opening it for writing fails as it should.
            place.eKind = SaveKind::kDirect;
            return stat(strPath.GetString(), &place.st) == 0 ? 1 : 0;
        }
        const int fd = OpenFolder(strFolder);
        if (fd < 0) return 0;
        std::string strLink;
        const Step eStep = IsProcFolder(fd) ? LocateInProc(strPath, fd, strName, place)
                                            : LookAt(fd, strName, place, strLink);
        const bool bInFolder =
            place.eKind == SaveKind::kNewFile || place.eKind == SaveKind::kReplaceFile;
        if (eStep == Step::kFound && bInFolder) {
            place.fdFolder = fd;
            place.strFolder = strFolder;
            place.strName = strName;
            return 1;
        }
        CloseKeepingErrno(fd);
        if (eStep != Step::kFollow) return eStep == Step::kFound ? 1 : 0;
        // A relative link is relative to the folder that holds it.
        strNext = strLink[0] == '/' ? strLink : strFolder.Str() + "/" + strLink;
    }
    errno = ELOOP;
    return 0;
}
