// CFile: a binary file over a POSIX descriptor. Failures of Read, Write, GetLength and Close
// throw CFileException (by value) carrying the error message.
#pragma once

#include <exception>

#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>

class VORNTAG_API CFileException : public std::exception {
  public:
    CFileException() = default;
    CFileException(int nOsError, const CString& strMessage)
        : m_nOsError(nOsError), m_strMessage(strMessage) {}
    const char* what() const noexcept override { return m_strMessage.GetString(); }
    // Copies the message into the buffer (cut on a character boundary, always terminated);
    // returns 1 when there was a message.
    int GetErrorMessage(char* pszError, unsigned int nMaxError) const;
    int GetOsError() const { return m_nOsError; }
    const CString& GetMessage() const { return m_strMessage; }

  private:
    int m_nOsError = 0;
    CString m_strMessage;
};

class VORNTAG_API CFile {
  public:
    enum OpenFlags : unsigned int {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        modeCreate = 0x1000,
        typeBinary = 0x8000,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Returns nonzero on success; on failure fills pError when given ("open: path: reason")
    // and throws nothing. modeCreate with modeWrite creates or truncates; modeWrite alone opens
    // an existing file without truncating it and fails for a missing one; shareDenyWrite is
    // accepted and ignored.
    virtual int Open(const char* pszPath, unsigned int nOpenFlags,
                     CFileException* pError = nullptr);
    // Takes over a descriptor already open, which pszPath names in error messages; 0 when a
    // file is open already or hFile is negative.
    int Attach(int hFile, const char* pszPath);
    // Reads up to nCount bytes, looping over partial reads; returns the bytes read (less only
    // at the end of the file).
    virtual unsigned int Read(void* pBuf, unsigned int nCount);
    // Writes all nCount bytes or throws.
    virtual void Write(const void* pBuf, unsigned int nCount);
    virtual unsigned long long GetLength() const;
    // Closing a file that is not open does nothing.
    virtual void Close();
    // Closes without throwing (for clean-up paths).
    virtual void Abort();
    int GetHandle() const { return m_hFile; }
    const CString& GetFilePath() const { return m_strPath; }

  private:
    [[noreturn]] void ThrowError(const char* pszWhat, int nErrno) const;
    int m_hFile = -1;
    CString m_strPath;
};
