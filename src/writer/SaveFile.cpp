// The exported safe replacement of a file's bytes: the save target that Write uses, fed with
// the caller's bytes.
#include <vorntag/VornSave.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <vorntag/VornFile.h>

#include "frame/FileError.h"
#include "writer/SaveTarget.h"

namespace {

// Largest piece handed to one CFile::Write, whose count is 32 bits.
const size_t kMaxWriteBytes = 1u << 30;

// Runs the save; 0 with the error in nErr and strMessage.
int Save(const char* pszPath, const void* pBytes, size_t nBytes, int& nErr, CString& strMessage) {
    CVornSaveTarget target;
    try {
        if (!pBytes && nBytes > 0) {
            nErr = EINVAL;
            strMessage = vorn::DescribeFileError("write", CString(pszPath), nErr);
            return 0;
        }
        CFile file;
        if (!target.Prepare(pszPath) || !file.Attach(target.OpenOutput(), pszPath) ||
            !target.IsOurs(file.GetHandle())) {
            nErr = errno;
            strMessage = vorn::DescribeFileError("open", CString(pszPath), nErr);
            return 0;
        }
        const char* p = static_cast<const char*>(pBytes);
        for (size_t nDone = 0; nDone < nBytes;) {
            const size_t nPiece = std::min(nBytes - nDone, kMaxWriteBytes);
            file.Write(p + nDone, static_cast<unsigned int>(nPiece));
            nDone += nPiece;
        }
        file.Close();
        target.Commit();
        return 1;
    } catch (const CFileException& e) {
        nErr = e.GetOsError();
        strMessage = e.GetMessage();
    } catch (const std::bad_alloc&) {
        nErr = ENOMEM;
    }
    return 0;
}

// The message cut on a character boundary, or the bare reason when there is none.
void CopyMessage(const CString* pMessage, int nErr, char* pszError, size_t nErrorSize) {
    if (!pszError || nErrorSize == 0) return;
    if (pMessage && !pMessage->IsEmpty()) {
        const unsigned int nMax = static_cast<unsigned int>(std::min<size_t>(nErrorSize, 1u << 30));
        CFileException(nErr, *pMessage).GetErrorMessage(pszError, nMax);
        return;
    }
    char szReason[256];
    const char* pszReason = strerror_r(nErr, szReason, sizeof szReason);
    const size_t n = std::min(strlen(pszReason), nErrorSize - 1);
    memcpy(pszError, pszReason, n);
    pszError[n] = '\0';
}

}  // namespace

int VornSaveFile(const char* pszPath, const void* pBytes, size_t nBytes, char* pszError,
                 size_t nErrorSize) {
    if (pszError && nErrorSize > 0) pszError[0] = '\0';
    int nErr = EIO;
    try {
        CString strMessage;
        if (Save(pszPath ? pszPath : "", pBytes, nBytes, nErr, strMessage)) return 1;
        CopyMessage(&strMessage, nErr, pszError, nErrorSize);
    } catch (...) {
        // No memory even for the message: the reason alone.
        CopyMessage(nullptr, nErr, pszError, nErrorSize);
    }
    // Set last: the clean-up on the way out may have changed it.
    errno = nErr;
    return 0;
}
