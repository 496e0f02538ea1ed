// A tag file loaded into a tree: its encoding and form found, its text brought into the
// library's system code page, which the tool chooses per file (see ChooseCodePage), and the
// places of its items, found from the text when a message or a check needs them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Encoding.h"
#include "Findings.h"
#include "MarkupScan.h"
#include "TextPlaces.h"
#include "TreeHandle.h"

namespace vorntool {

// The system code page for a file read in one encoding and written (or shown) in another:
// CP932 when Shift-JIS is either, since the library reads and writes Shift-JIS as system code
// page text; else UTF-8, so that no character of a UTF-8 or UTF-16 file becomes '?'.
const char* ChooseCodePage(EEncoding eInput, EEncoding eOutput);

class CDocument {
  public:
    // Reads ("-": standard input) and loads the file; eOutput is the encoding it will be
    // written in (its own when it is only shown). Throws CToolError: kExitFile when the file
    // cannot be read, kExitMarkup when it does not load.
    CDocument(const std::string& strPath, EFrom eFrom, const EEncoding* pOutput);

    const std::string& GetPath() const { return m_strPath; }
    EEncoding GetEncoding() const { return m_eEncoding; }
    bool HasBom() const { return m_bBom; }
    EEol GetEol() const { return m_eEol; }
    CVornTag1& Root() const { return **m_pTree; }
    // The text the tree was loaded from: Shift-JIS or UTF-8, without a byte-order mark.
    const std::string& GetText() const { return m_strText; }
    bool IsSjisText() const { return m_eEncoding == EEncoding::Sjis; }

    // "FILE:LINE:COL" for an offset into the text.
    std::string Where(size_t nOffset) const;
    const std::vector<SItem>& Items() const;

    // What writing the tree in eOutput would lose of the file's content, in text order.
    std::vector<SFinding> Losses(EEncoding eOutput) const;
    // Invalid sequences for the input's encoding, which decoding replaces by U+FFFD.
    std::vector<SFinding> DecodeLosses(EEncoding eOutput) const;
    // Text that the reader drops or the writer leaves out (text beside child elements).
    std::vector<SFinding> TextLosses() const;

    // The offset of a node's tag in the text, or npos for a node the file did not have.
    size_t TagOffsetOf(CVornTag1* pNode) const;
    // Called before the tree's shape changes, so that nodes keep their places; a node that
    // is about to be deleted is forgotten with its subtree.
    void KeepPlaces() const;
    void ForgetSubtree(CVornTag1* pNode) const;

  private:
    void Decode(const std::string& strBytes);
    void DecodeUtf16(const std::string& strBytes, size_t nBom);
    void Load();

    std::string m_strPath;
    EEncoding m_eEncoding;
    bool m_bBom = false;
    EEol m_eEol = EEol::Crlf;
    std::string m_strText;
    std::vector<SFinding> m_decodeLosses;  // UTF-8 and UTF-16 input
    std::unique_ptr<CTreeHandle> m_pTree;
    std::unique_ptr<CTextPlaces> m_pPlaces;
    mutable std::unique_ptr<std::vector<SItem>> m_pItems;
    mutable std::unique_ptr<std::unordered_map<CVornTag1*, size_t>> m_pNodePlaces;
};

}  // namespace vorntool
