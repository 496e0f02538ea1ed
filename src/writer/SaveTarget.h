// Where a save puts its output, so that no partial or wrong file is ever left behind. A new or
// an existing regular file is written as a temporary file in its folder (unnamed where the file
// system allows, so that a killed process leaves nothing), flushed, given the old file's owner,
// permission bits and extended attributes, and only then linked or renamed into place. An open
// descriptor of the process reached by name (/dev/stdout) is written through that descriptor;
// anything else that is not a place in a folder (a device, a pipe) is written directly. Every
// error names the path the caller gave.
#pragma once

#include <sys/stat.h>

#include <vorntag/VornOut.h>
#include <vorntag/VornString.h>

#include "writer/SavePlace.h"

class CVornSaveTarget {
  public:
    CVornSaveTarget() = default;
    CVornSaveTarget(const CVornSaveTarget&) = delete;
    CVornSaveTarget& operator=(const CVornSaveTarget&) = delete;
    // Removes the temporary file unless Commit put it in place.
    ~CVornSaveTarget();

    // Finds where the path leads and makes the temporary file. 0 with errno when nothing can
    // be written there: an existing file that may not be written, a missing folder, a folder
    // where no file can be made. Nothing on disk has changed then.
    int Prepare(const char* pszPath);
    // A new descriptor for the output, which the caller closes; -1 with errno.
    int OpenOutput();
    // 1 when fd is open on the file this target writes (the temporary file it made).
    int IsOurs(int fd) const;
    // Puts the finished output in place (nothing to do for a direct write). Throws
    // CFileException naming the caller's path on failure; the old file then stays.
    void Commit();

    const CString& GetPath() const { return m_strPath; }

  private:
    int CreateTemp(mode_t nMode);
    int CreateUnnamed(mode_t nMode);
    int CreateNamed(mode_t nMode);
    int OpenDirect();
    void KeepOldAttributes();
    bool LinkUnnamed(const CString& strName, int& nErr) const;
    void LinkToTempName();
    void CloseTemp();
    void RenameIntoPlace();
    void SyncFolder() const;
    [[noreturn]] void ThrowError(const char* pszWhat, int nErrno) const;

    CString m_strPath;  // the path as given, named in every message
    vorn::SavePlace m_place;
    int m_fdTemp = -1;
    bool m_bUnnamed = false;    // m_fdTemp has no name in the folder yet
    CString m_strTemp;          // the temporary file's name in the folder, empty when none
    struct stat m_stMade = {};  // the file the output goes to, once made or opened
    bool m_bCommitted = false;
};

// A file sink that writes to a save target's output; its errors name the caller's path.
class CVornSaveSink : public CVornOutFile {
  public:
    // 0 with errno when the target's output cannot be opened.
    int OpenOn(CVornSaveTarget& target, VORNTAG_STRTYPE eType);
};
