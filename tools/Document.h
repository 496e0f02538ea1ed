// A tag file loaded into a tree: its encoding found, its text brought into the library's
// system code page, which the tool chooses per file (see ChooseCodePage).
#pragma once

#include <memory>
#include <string>

#include "Encoding.h"
#include "TreeHandle.h"

namespace vorntool {

// The system code page for a file read in one encoding and written (or shown) in another:
// CP932 when Shift-JIS is either, since the library reads and writes Shift-JIS as system code
// page text; else UTF-8, so that no character of a UTF-8 or UTF-16 file becomes '?'.
const char* ChooseCodePage(EEncoding eInput, EEncoding eOutput);

class CDocument {
  public:
    // Reads and loads the file; eOutput is the encoding it will be written in (its own
    // encoding when it is only shown). Throws CToolError: kExitFile when the file cannot be
    // read, kExitMarkup when it does not load or cannot be held in the code page.
    CDocument(const std::string& strPath, EFrom eFrom, const EEncoding* pOutput);

    const std::string& GetPath() const { return m_strPath; }
    EEncoding GetEncoding() const { return m_eEncoding; }
    // The encoding the library writes for this input (UTF-16 always little-endian).
    EEncoding GetWriteEncoding() const;
    EEol GetEol() const { return m_eEol; }
    CVornTag1& Root() const { return **m_pTree; }

  private:
    std::string DecodeText(const std::string& strBytes) const;
    void CheckCodePageHolds(const std::string& strUtf8) const;
    void Load(const std::string& strText);

    std::string m_strPath;
    EEncoding m_eEncoding;
    EEol m_eEol = EEol::Crlf;
    std::unique_ptr<CTreeHandle> m_pTree;
};

// "PATH: CODE message" (or "PATH: message") from a node's error record, in UTF-8.
std::string LibraryMessage(const std::string& strPath, const CVornTag1& node);

}  // namespace vorntool
