// Replacing an existing file safely: the new content goes to a temporary file beside it,
// which is flushed to disk and renamed over the old file only when all of it was written.
#include "writer/SaveTarget.h"

#include "frame/FileError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vorntag/VornFile.h>

namespace {

// Names already taken are skipped; a folder where this many random names are taken is full
// of something else.
const int kMaxTempAttempts = 64;
// Bytes of the file's own name kept in the temporary name, which must stay below NAME_MAX.
const size_t kMaxTempStemBytes = 100;

std::atomic<unsigned long long> g_nTempCounter{0};

unsigned long long RandomSuffix() {
    unsigned long long n = 0;
    if (getrandom(&n, sizeof n, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof n)) return n;
    // No entropy this early after boot: names need only be unlikely to collide, since the
    // file is created exclusively.
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    n = static_cast<unsigned long long>(ts.tv_nsec) ^
        (static_cast<unsigned long long>(ts.tv_sec) << 30) ^
        (static_cast<unsigned long long>(getpid()) << 16);
    return n ^ (++g_nTempCounter * 0x9E3779B97F4A7C15ULL);
}

CString FolderOf(const CString& strPath) {
    const int nSlash = strPath.ReverseFind('/');
    if (nSlash < 0) return CString(".");
    if (nSlash == 0) return CString("/");
    return strPath.Left(nSlash);
}

CString NameOf(const CString& strPath) {
    const int nSlash = strPath.ReverseFind('/');
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

void SyncFolder(const CString& strFolder) {
    const int fd = open(strFolder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The rename is done; a folder that cannot be flushed does not undo it.
    (void)fsync(fd);
    close(fd);
}

}  // namespace

CVornSaveTarget::~CVornSaveTarget() {
    if (m_fdTemp >= 0) close(m_fdTemp);
    if (!m_strTemp.IsEmpty() && !m_bCommitted) unlink(m_strTemp.GetString());
}

int CVornSaveTarget::Prepare(const char* pszPath) {
    m_strPath = pszPath;
    struct stat st;
    if (stat(m_strPath.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    m_strTarget = m_strPath;
    struct stat lst;
    if (lstat(m_strPath.GetString(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Replace the file the link leads to, not the link.
        char* pszReal = realpath(m_strPath.GetString(), nullptr);
        if (!pszReal) return 0;
        m_strTarget = pszReal;
        free(pszReal);
    }
    if (faccessat(AT_FDCWD, m_strTarget.GetString(), W_OK, AT_EACCESS) != 0) return 0;
    m_nMode = st.st_mode & 07777;
    m_nUid = st.st_uid;
    m_nGid = st.st_gid;
    return CreateTemp();
}

int CVornSaveTarget::CreateTemp() {
    CString strStem = NameOf(m_strTarget);
    if (static_cast<size_t>(strStem.GetLength()) > kMaxTempStemBytes)
        strStem = strStem.Left(static_cast<int>(kMaxTempStemBytes));
    const CString strFolder = FolderOf(m_strTarget);
    for (int nAttempt = 0; nAttempt < kMaxTempAttempts; ++nAttempt) {
        char szSuffix[32];
        snprintf(szSuffix, sizeof szSuffix, ".%016llx.tmp", RandomSuffix());
        CString strTemp = strFolder + "/." + strStem + szSuffix;
        const int fd = open(strTemp.GetString(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fdTemp = fd;
            m_strTemp = strTemp;
            return 1;
        }
        if (errno != EEXIST && errno != EINTR) return 0;
    }
    return 0;
}

const char* CVornSaveTarget::GetOpenPath() const {
    return m_strTemp.IsEmpty() ? m_strPath.GetString() : m_strTemp.GetString();
}

int CVornSaveTarget::IsOurs(int fd) const {
    if (m_strTemp.IsEmpty()) return 1;
    struct stat stOpened, stMade;
    if (fd < 0 || fstat(fd, &stOpened) != 0 || fstat(m_fdTemp, &stMade) != 0) return 0;
    return stOpened.st_dev == stMade.st_dev && stOpened.st_ino == stMade.st_ino ? 1 : 0;
}

void CVornSaveTarget::Commit() {
    if (m_strTemp.IsEmpty()) return;
    // Keeping the owner needs privilege; a file that comes out owned by its writer is fine.
    if (m_nUid != geteuid() || m_nGid != getegid()) (void)fchown(m_fdTemp, m_nUid, m_nGid);
    if (fchmod(m_fdTemp, m_nMode) != 0) ThrowError("chmod", errno);
    if (fsync(m_fdTemp) != 0) ThrowError("fsync", errno);
    const int fd = m_fdTemp;
    m_fdTemp = -1;
    if (close(fd) != 0 && errno != EINTR) ThrowError("close", errno);
    // Made before the rename: once the new file is in place nothing may throw.
    const CString strFolder = FolderOf(m_strTarget);
    if (rename(m_strTemp.GetString(), m_strTarget.GetString()) != 0) ThrowError("rename", errno);
    m_bCommitted = true;
    SyncFolder(strFolder);
}

// The message has the form of the platform file class's own.
void CVornSaveTarget::ThrowError(const char* pszWhat, int nErrno) const {
    throw CFileException(nErrno, vorn::DescribeFileError(pszWhat, m_strPath, nErrno));
}
