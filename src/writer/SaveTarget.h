// Where Write puts its output. An existing regular file is replaced only by a finished new
// one: the output goes to a temporary file in the same folder, which is renamed over it at
// the end. Any other path (a new file, a device, a pipe) is written directly.
#pragma once

#include <sys/types.h>

#include <vorntag/VornString.h>

class CVornSaveTarget {
  public:
    CVornSaveTarget() = default;
    CVornSaveTarget(const CVornSaveTarget&) = delete;
    CVornSaveTarget& operator=(const CVornSaveTarget&) = delete;
    // Removes the temporary file unless Commit renamed it.
    ~CVornSaveTarget();

    // 0 when the path names an existing file that may not be written, or when no temporary
    // file can be made beside it; the old file is then left as it is.
    int Prepare(const char* pszPath);
    // The path for the output sink to open.
    const char* GetOpenPath() const;
    // 1 when the descriptor the sink opened is the temporary file made by Prepare.
    int IsOurs(int fd) const;
    // Gives the finished temporary file the old file's owner and permission bits, makes it
    // durable and puts it in the old file's place. Throws CFileException on failure.
    void Commit();

  private:
    [[noreturn]] void ThrowError(const char* pszWhat, int nErrno) const;
    int CreateTemp();

    CString m_strPath;    // the path as given
    CString m_strTarget;  // the file replaced (the path with symbolic links resolved)
    CString m_strTemp;    // empty when the path is written directly
    int m_fdTemp = -1;
    mode_t m_nMode = 0;
    uid_t m_nUid = 0;
    gid_t m_nGid = 0;
    bool m_bCommitted = false;
};
