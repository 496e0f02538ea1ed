// Where a path that is to be saved to leads: a place in a folder (a new or an existing regular
// file, replaced through a temporary file), an open descriptor of this process (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N), or anything else that is written directly.
#pragma once

#include <sys/stat.h>

#include <vorntag/VornString.h>

namespace vorn {

enum class SaveKind {
    kDirect,         // a device, a pipe, a socket, a folder, a file under /proc: opened as named
    kOwnDescriptor,  // a descriptor of this process opened for writing: written through it
    kNewFile,        // no file yet at the place the path leads to
    kReplaceFile,    // an existing regular file in a folder
};

struct SavePlace {
    SaveKind eKind = SaveKind::kDirect;
    // kNewFile and kReplaceFile: the folder (an O_PATH descriptor the place owns), its path as
    // reached from the caller's path, and the file's name in it.
    int fdFolder = -1;
    CString strFolder;
    CString strName;
    // kOwnDescriptor: the descriptor.
    int nDescriptor = -1;
    // The file the path names: kReplaceFile the old file, kDirect and kOwnDescriptor the file
    // written; unset for kNewFile.
    struct stat st = {};

    SavePlace() = default;
    SavePlace(const SavePlace&) = delete;
    SavePlace& operator=(const SavePlace&) = delete;
    ~SavePlace();
};

// Follows pszPath link by link as the system would; 0 with errno when no file can be written
// there (a missing folder, a loop of links).
int LocateSave(const CString& strPath, SavePlace& place);

// True when both describe the same file.
inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace vorn
