// One library under measurement, driven through the same four operations for every peer.
#pragma once

#include <memory>
#include <string>
#include <vector>

// How a file is handed to a library: which bytes, and what each library is told about them.
struct FileCase {
    std::string label;  // shown in the table, e.g. "Shift-JIS file, type 1"
    std::string path;
    int nStrType = 2;     // the library's tree string type (1 system code page, 2 UTF-8, 3 UTF-16)
    bool bUtf16 = false;  // the bytes are UTF-16LE: peers decode them or do not take part
    bool bUtf8CodePage = false;  // the library runs with the system code page set to UTF-8
};

class CSubject {
  public:
    virtual ~CSubject() = default;
    virtual const char* Name() const = 0;
    virtual bool Supports(const FileCase& fc) const = 0;
    virtual void SetCase(const FileCase& fc) = 0;

    // Each returns the seconds of the operation itself, negative when it failed (Error() then
    // says why). Loading replaces the tree that the subject holds; saving uses it.
    virtual double LoadFile(const std::string& path) = 0;
    virtual double LoadString(const std::string& text) = 0;
    virtual double SaveFile(const std::string& path) = 0;
    // Saves as durably as VornTAG's Write: to a temporary file in the same folder, fsync,
    // rename over path, fsync of the folder.
    virtual double SaveFileDurably(const std::string& path) = 0;
    virtual double SaveString() = 0;
    // Destroys the tree; returns the seconds that took.
    virtual double Free() = 0;

    // Elements and declarations in the tree, for checking that the peers built the same tree.
    virtual size_t CountNodes() = 0;
    virtual size_t SavedStringBytes() const = 0;
    virtual const std::string& Error() const = 0;
};

std::unique_ptr<CSubject> MakeVornTagSubject();
// The peers that this build links; empty entries are left out.
std::vector<std::unique_ptr<CSubject>> MakePeerSubjects();
// Names of all peers the report has columns for, linked or not.
std::vector<std::string> PeerNames();
