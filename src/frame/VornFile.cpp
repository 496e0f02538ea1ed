// CFile over a POSIX descriptor. Transfers loop over partial results and EINTR; every failure
// of a transfer, of measuring or of closing throws CFileException.
#include <vorntag/VornFile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/CodePage.h"
#include "frame/FileError.h"

namespace {

// Read-write is tested before write, so it wins when both bits are set; with neither bit the file
// opens for reading. modeCreate also empties a file that already exists.
int ToOpenFlags(unsigned int nFlags) {
    int flags = O_CLOEXEC;
    if (nFlags & CFile::modeReadWrite) {
        flags |= O_RDWR;
    } else if (nFlags & CFile::modeWrite) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (nFlags & CFile::modeCreate) flags |= O_CREAT | O_TRUNC;
    return flags;
}

}  // namespace

// nMaxError counts the closing zero, so at most nMaxError - 1 bytes are copied, and fewer when the
// cut would split a double-byte character. An empty message still puts a zero in the buffer but
// returns 0.
int CFileException::GetErrorMessage(char* pszError, unsigned int nMaxError) const {
    if (!pszError || nMaxError == 0) return 0;
    size_t n = vorn::CutOnCharBoundary(
        m_strMessage.GetString(), static_cast<size_t>(m_strMessage.GetLength()), nMaxError - 1);
    memcpy(pszError, m_strMessage.GetString(), n);
    pszError[n] = '\0';
    return m_strMessage.IsEmpty() ? 0 : 1;
}

CFile::~CFile() {
    // Close can throw, which would end the process from a destructor; Abort ignores the result of
    // closing.
    Abort();
}

// Returns 1 when opened and 0 otherwise. If a file is already open, it stays open and pError is
// left untouched.
int CFile::Open(const char* pszPath, unsigned int nOpenFlags, CFileException* pError) {
    if (m_hFile >= 0) return 0;
    CString strPath(pszPath);
    int fd;
    do {
        fd = ::open(strPath.GetString(), ToOpenFlags(nOpenFlags), 0666);
    } while (fd < 0 && errno == EINTR);
    // Saved at once, since the fstat and close below may change errno.
    int nErr = errno;
    if (fd >= 0 && !(nOpenFlags & (modeWrite | modeReadWrite))) {
        // A directory opens for reading on Linux; it is no file to read.
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            nErr = EISDIR;
        }
    }
    if (fd < 0) {
        if (pError) *pError = CFileException(nErr, vorn::DescribeFileError("open", strPath, nErr));
        return 0;
    }
    m_hFile = fd;
    m_strPath = strPath;
    return 1;
}

// On success the object owns hFile and closes it in Close, Abort or the destructor. On a 0 return
// the descriptor remains the caller's.
int CFile::Attach(int hFile, const char* pszPath) {
    if (m_hFile >= 0 || hFile < 0) return 0;
    m_hFile = hFile;
    m_strPath = pszPath;
    return 1;
}

// Returns less than nCount only at the end of the input: if a pipe gives 3 bytes and then 5, a
// request for 8 returns 8.
unsigned int CFile::Read(void* pBuf, unsigned int nCount) {
    if (m_hFile < 0) ThrowError("read", EBADF);
    char* p = static_cast<char*>(pBuf);
    unsigned int nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::read(m_hFile, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowError("read", errno);
        }
        if (n == 0) break;
        nDone += static_cast<unsigned int>(n);
    }
    return nDone;
}

void CFile::Write(const void* pBuf, unsigned int nCount) {
    if (m_hFile < 0) ThrowError("write", EBADF);
    const char* p = static_cast<const char*>(pBuf);
    unsigned int nDone = 0;
    while (nDone < nCount) {
        ssize_t n = ::write(m_hFile, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowError("write", errno);
        }
        // Zero bytes written for a nonzero request would make the loop spin forever, so it counts
        // as an I/O error.
        if (n == 0) ThrowError("write", EIO);
        nDone += static_cast<unsigned int>(n);
    }
}

unsigned long long CFile::GetLength() const {
    if (m_hFile < 0) ThrowError("stat", EBADF);
    struct stat st;
    if (fstat(m_hFile, &st) != 0) ThrowError("stat", errno);
    return st.st_size < 0 ? 0 : static_cast<unsigned long long>(st.st_size);
}

void CFile::Close() {
    if (m_hFile < 0) return;
    int fd = m_hFile;
    // Marked closed before the call, so that if ThrowError runs, the destructor does not close the
    // same number again, which by then may belong to another file.
    m_hFile = -1;
    // The descriptor is gone after close even when it reports EINTR; do not retry.
    if (::close(fd) != 0 && errno != EINTR) ThrowError("close", errno);
}

void CFile::Abort() {
    if (m_hFile < 0) return;
    ::close(m_hFile);
    m_hFile = -1;
}

// nErrno comes by value, so building the text can't disturb the code that is reported.
void CFile::ThrowError(const char* pszWhat, int nErrno) const {
    throw CFileException(nErrno, vorn::DescribeFileError(pszWhat, m_strPath, nErrno));
}

CString vorn::DescribeFileError(const char* pszWhat, const CString& strPath, int nErrno) {
    char buf[256];
    // This is the GNU strerror_r: it returns the text, which need not be in buf, so the returned
    // pointer is used. The result reads like "open: data.txt: No such file or directory".
    const char* pszReason = strerror_r(nErrno, buf, sizeof buf);
    CString str(pszWhat);
    str += ": ";
    str += strPath;
    str += ": ";
    str += pszReason;
    return str;
}
