// Saving without a wrong file left behind: the output goes to a temporary file in the target's
// folder, which is flushed and linked or renamed into place only when all of it was written.
#include "writer/SaveTarget.h"

#include "frame/FileError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <vorntag/VornFile.h>

namespace {

// Names already taken are skipped; a folder where this many random names are taken is full
// of something else.
const int kMaxTempAttempts = 64;
// Bytes of the file's own name kept in the temporary name, which must stay below NAME_MAX.
const size_t kMaxTempStemBytes = 100;
// The system drops a file's capabilities when its content is written; new content under the
// old name does not bring them back.
const char kCapabilityAttr[] = "security.capability";
// The access ACL, which a file made in a folder with a default ACL gets from the folder.
const char kAccessAclAttr[] = "system.posix_acl_access";
// Where a file without a name can be linked from by any user.
const char kOwnDescriptors[] = "/proc/self/fd";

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

// ".name.<random>.tmp": hidden, and plainly the temporary file of name.
CString TempName(const CString& strName) {
    CString strStem = strName;
    if (static_cast<size_t>(strStem.GetLength()) > kMaxTempStemBytes)
        strStem = strStem.Left(static_cast<int>(kMaxTempStemBytes));
    char szSuffix[32];
    snprintf(szSuffix, sizeof szSuffix, ".%016llx.tmp", RandomSuffix());
    return CString(".") + strStem + szSuffix;
}

// Copies what the file system lets be copied; a refused attribute costs the save nothing.
void CopyExtendedAttributes(const CString& strFrom, int fdTo) {
    const char* pszFrom = strFrom.GetString();
    ssize_t nList = llistxattr(pszFrom, nullptr, 0);
    if (nList < 0) return;
    std::vector<char> names;
    if (nList > 0) {
        names.assign(static_cast<size_t>(nList) + 1, '\0');
        nList = llistxattr(pszFrom, names.data(), names.size() - 1);
        if (nList < 0) return;
    }
    bool bOldAcl = false;
    std::vector<char> value;
    for (size_t i = 0; i < static_cast<size_t>(nList); i += strlen(&names[i]) + 1) {
        const char* pszName = &names[i];
        if (strcmp(pszName, kCapabilityAttr) == 0) continue;
        bOldAcl = bOldAcl || strcmp(pszName, kAccessAclAttr) == 0;
        ssize_t nValue = lgetxattr(pszFrom, pszName, nullptr, 0);
        if (nValue < 0) continue;
        value.resize(static_cast<size_t>(nValue) + 1);
        nValue = lgetxattr(pszFrom, pszName, value.data(), value.size());
        if (nValue < 0) continue;
        (void)fsetxattr(fdTo, pszName, value.data(), static_cast<size_t>(nValue), 0);
    }
    // The temporary file took the folder's default ACL, which the old file did not have.
    if (!bOldAcl) (void)fremovexattr(fdTo, kAccessAclAttr);
}

int CloseKeepingErrno(int fd) {
    const int nErr = errno;
    close(fd);
    errno = nErr;
    return -1;
}

}  // namespace

CVornSaveTarget::~CVornSaveTarget() {
    if (m_fdTemp >= 0) close(m_fdTemp);
    if (!m_strTemp.IsEmpty() && !m_bCommitted) unlinkat(m_place.fdFolder, m_strTemp.GetString(), 0);
}

int CVornSaveTarget::Prepare(const char* pszPath) {
    m_strPath = pszPath;
    if (m_strPath.IsEmpty()) {
        errno = ENOENT;
        return 0;
    }
    if (!vorn::LocateSave(m_strPath, m_place)) return 0;
    switch (m_place.eKind) {
        case vorn::SaveKind::kNewFile:
            // The mode a file opened for writing would get.
            return CreateTemp(0666);
        case vorn::SaveKind::kReplaceFile:
            // A file that may not be written is not replaced either.
            if (faccessat(m_place.fdFolder, m_place.strName.GetString(), W_OK, AT_EACCESS) != 0)
                return 0;
            return CreateTemp(0600);
        default:
            return 1;
    }
}

int CVornSaveTarget::CreateTemp(mode_t nMode) {
    const int nResult = CreateUnnamed(nMode);
    return nResult >= 0 ? nResult : CreateNamed(nMode);
}

// 1 when made; 0 with errno when what was opened is not the file made; -1 when the file system
// (or a system without /proc) does not offer files without a name.
int CVornSaveTarget::CreateUnnamed(mode_t nMode) {
    if (access(kOwnDescriptors, X_OK) != 0) return -1;
    int fd;
    do {
        fd = openat(m_place.fdFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, nMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    m_fdTemp = fd;
    m_bUnnamed = true;
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    // A regular file without a link anywhere is the one just made.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 0) {
        errno = EIO;
        return 0;
    }
    m_stMade = st;
    return 1;
}

int CVornSaveTarget::CreateNamed(mode_t nMode) {
    for (int nAttempt = 0; nAttempt < kMaxTempAttempts; ++nAttempt) {
        const CString strTemp = TempName(m_place.strName);
        const int fd = openat(m_place.fdFolder, strTemp.GetString(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return 0;
        }
        m_fdTemp = fd;
        m_strTemp = strTemp;
        struct stat stOpened, stNamed;
        if (fstat(fd, &stOpened) != 0 ||
            fstatat(m_place.fdFolder, strTemp.GetString(), &stNamed, AT_SYMLINK_NOFOLLOW) != 0)
            return 0;
        if (!vorn::SameFile(stOpened, stNamed)) {
            errno = EIO;
            return 0;
        }
        m_stMade = stOpened;
        return 1;
    }
    errno = EEXIST;
    return 0;
}

int CVornSaveTarget::OpenOutput() {
    switch (m_place.eKind) {
        case vorn::SaveKind::kDirect:
            return OpenDirect();
        case vorn::SaveKind::kOwnDescriptor: {
            const int n = m_place.nDescriptor;
            // What the program printed before comes first.
            if (n == STDOUT_FILENO) fflush(stdout);
            if (n == STDERR_FILENO) fflush(stderr);
            m_stMade = m_place.st;
            // A copy shares the position (and the appending) of the program's own descriptor.
            return fcntl(n, F_DUPFD_CLOEXEC, 0);
        }
        default:
            if (m_fdTemp < 0) {
                errno = EBADF;
                return -1;
            }
            return fcntl(m_fdTemp, F_DUPFD_CLOEXEC, 0);
    }
}

int CVornSaveTarget::OpenDirect() {
    int fd;
    do {
        fd = open(m_strPath.GetString(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) return CloseKeepingErrno(fd);
    // Only the file looked at is emptied (a file under /proc reached by name).
    if (!vorn::SameFile(st, m_place.st)) {
        errno = EIO;
        return CloseKeepingErrno(fd);
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0 && ftruncate(fd, 0) != 0)
        return CloseKeepingErrno(fd);
    m_stMade = st;
    return fd;
}

int CVornSaveTarget::IsOurs(int fd) const {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return 0;
    if (vorn::SameFile(st, m_stMade)) return 1;
    errno = EIO;
    return 0;
}

void CVornSaveTarget::Commit() {
    const vorn::SaveKind eKind = m_place.eKind;
    if (eKind != vorn::SaveKind::kNewFile && eKind != vorn::SaveKind::kReplaceFile) return;
    if (m_fdTemp < 0) ThrowError("write", EBADF);
    if (eKind == vorn::SaveKind::kReplaceFile) KeepOldAttributes();
    if (fsync(m_fdTemp) != 0) ThrowError("fsync", errno);
    if (m_bUnnamed) {
        int nErr = 0;
        if (eKind == vorn::SaveKind::kNewFile) {
            if (LinkUnnamed(m_place.strName, nErr)) {
                m_bCommitted = true;
                // In place and flushed: closing it can lose nothing.
                close(m_fdTemp);
                m_fdTemp = -1;
                SyncFolder();
                return;
            }
            if (nErr != EEXIST) ThrowError("link", nErr);
            // Made by someone else meanwhile: replaced as any existing file is.
        }
        LinkToTempName();
    }
    RenameIntoPlace();
}

// Owner and group first: a change of owner may clear mode bits that the chmod sets again.
void CVornSaveTarget::KeepOldAttributes() {
    const struct stat& stOld = m_place.st;
    if (stOld.st_uid != m_stMade.st_uid || stOld.st_gid != m_stMade.st_gid) {
        // Keeping the owner needs privilege, keeping the group membership of it; a file that
        // comes out owned by its writer is fine.
        if (fchown(m_fdTemp, stOld.st_uid, stOld.st_gid) != 0 && stOld.st_gid != m_stMade.st_gid)
            (void)fchown(m_fdTemp, static_cast<uid_t>(-1), stOld.st_gid);
    }
    CopyExtendedAttributes(m_place.strFolder + "/" + m_place.strName, m_fdTemp);
    if (fchmod(m_fdTemp, stOld.st_mode & 07777) != 0) ThrowError("chmod", errno);
}

bool CVornSaveTarget::LinkUnnamed(const CString& strName, int& nErr) const {
    char szFrom[sizeof kOwnDescriptors + 16];
    snprintf(szFrom, sizeof szFrom, "%s/%d", kOwnDescriptors, m_fdTemp);
    if (linkat(AT_FDCWD, szFrom, m_place.fdFolder, strName.GetString(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    nErr = errno;
    return false;
}

void CVornSaveTarget::LinkToTempName() {
    for (int nAttempt = 0; nAttempt < kMaxTempAttempts; ++nAttempt) {
        const CString strTemp = TempName(m_place.strName);
        int nErr = 0;
        if (LinkUnnamed(strTemp, nErr)) {
            m_strTemp = strTemp;
            m_bUnnamed = false;
            return;
        }
        if (nErr != EEXIST) ThrowError("link", nErr);
    }
    ThrowError("link", EEXIST);
}

void CVornSaveTarget::CloseTemp() {
    const int fd = m_fdTemp;
    m_fdTemp = -1;
    if (close(fd) != 0 && errno != EINTR) ThrowError("close", errno);
}

void CVornSaveTarget::RenameIntoPlace() {
    // The name about to be renamed must still be the file written.
    struct stat st;
    if (fstatat(m_place.fdFolder, m_strTemp.GetString(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        ThrowError("stat", errno);
    if (!vorn::SameFile(st, m_stMade)) ThrowError("rename", EIO);
    CloseTemp();
    if (renameat(m_place.fdFolder, m_strTemp.GetString(), m_place.fdFolder,
                 m_place.strName.GetString()) != 0)
        ThrowError("rename", errno);
    m_bCommitted = true;
    SyncFolder();
}

void CVornSaveTarget::SyncFolder() const {
    const int fd = openat(m_place.fdFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // The new file is in place; a folder that cannot be flushed does not undo that.
    (void)fsync(fd);
    close(fd);
}

// The message has the form of the platform file class's own.
void CVornSaveTarget::ThrowError(const char* pszWhat, int nErrno) const {
    throw CFileException(nErrno, vorn::DescribeFileError(pszWhat, m_strPath, nErrno));
}

int CVornSaveSink::OpenOn(CVornSaveTarget& target, VORNTAG_STRTYPE eType) {
    if (m_bOpen) return 0;
    const int fd = target.OpenOutput();
    if (fd < 0) return 0;
    if (!m_file.Attach(fd, target.GetPath().GetString())) {
        CloseKeepingErrno(fd);
        return 0;
    }
    m_eStrType = eType;
    m_bOpen = 1;
    return 1;
}
