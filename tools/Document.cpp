// Loading a tag file: read, detect, decode, choose the code page, build the tree; and the
// places and losses found from its text.
#include "Document.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "FileBytes.h"
#include "Messages.h"
#include "TextConv.h"
#include "ToolError.h"

namespace vorntool {

namespace {

// Turns the bytes of a tag file into text and a tree, and later tells what content would be lost
// and where a node's tag stood. The constructor reads, detects, sets the code page and decodes,
// and only then builds the places, the line-end form and the tree, all from m_strText. Findings
// and node places are offsets into that text, not into the file, so it must stay unchanged after
// decoding. The item list and the node map are built on first use, and the map has to exist before
// the tree changes shape.
const char kReplacement[] = "\xEF\xBF\xBD";

// The offset counts raw file bytes, byte-order mark included; Where cannot serve here because
// m_pPlaces is built only after decoding.
[[noreturn]] void FailNul(const std::string& strPath, size_t nOffset) {
    throw CToolError(kExitMarkup, strPath + ": not a tag file: NUL character at byte " +
                                      std::to_string(nOffset));
}

std::string Hex(const unsigned char* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", p[i]);
        s += buf;
    }
    return s;
}

// Does no range check: DecodeUtf16 passes no surrogates and nothing above U+10FFFF. U+3042 takes
// the three-byte branch and gives E3 81 82.
void AppendUtf8(std::string& s, unsigned long c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<SFinding> Utf8Losses(const std::string& s) {
    std::vector<SFinding> losses;
    if (IsValidUtf8(s.data(), s.size())) return losses;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        // The length is at least 1, so the loop moves on even at a bad byte. For E3 81 41 it is 2:
        // one finding covers E3 81, and 41 is then read as ASCII.
        const size_t nLen = Utf8CharLength(p + i, s.size() - i);
        if (!IsValidUtf8(s.data() + i, nLen))
            losses.push_back(
                SFinding{i, "invalid UTF-8 sequence " + Hex(p + i, nLen) + " (read as U+FFFD)"});
        i += nLen;
    }
    return losses;
}

// Shift-JIS pairs that the code page's table maps, looked up once each.
class CSjisPairs {
  public:
    bool Maps(unsigned char a, unsigned char b) {
        const unsigned nKey = (a << 8) | b;
        auto it = m_known.find(nKey);
        if (it != m_known.end()) return it->second;
        const char sz[3] = {static_cast<char>(a), static_cast<char>(b), 0};
        // The answer comes from a conversion in the system code page, so it means something only
        // while that is CP932, which ChooseCodePage picks for Shift-JIS input.
        const bool bMaps = ToUtf8(sz).find(kReplacement) == std::string::npos;
        m_known.emplace(nKey, bMaps);
        return bMaps;
    }

  private:
    std::unordered_map<unsigned, bool> m_known;
};

std::vector<SFinding> SjisLosses(const std::string& s) {
    std::vector<SFinding> losses;
    if (ToUtf8(s.c_str()).find(kReplacement) == std::string::npos) return losses;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    CSjisPairs pairs;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = p[i];
        if (b < 0x80 || (b >= 0xA1 && b <= 0xDF)) {
            ++i;
            continue;
        }
        const bool bPair = IsSjisLead(b) && i + 1 < s.size() && IsSjisTrail(p[i + 1]);
        // A lead byte without a valid trail byte is reported alone, so the byte after it is read
        // afresh: in 82 0A the line feed is kept out of the finding.
        const size_t nLen = bPair ? 2 : 1;
        if (!bPair || !pairs.Maps(b, p[i + 1]))
            losses.push_back(SFinding{
                i, "invalid Shift-JIS (CP932) sequence " + Hex(p + i, nLen) + " (read as U+FFFD)"});
        i += nLen;
    }
    return losses;
}

}  // namespace

const char* ChooseCodePage(EEncoding eInput, EEncoding eOutput) {
    return eInput == EEncoding::Sjis || eOutput == EEncoding::Sjis ? "CP932" : "UTF-8";
}

CDocument::CDocument(const std::string& strPath, EFrom eFrom, const EEncoding* pOutput)
    : m_strPath(strPath) {
    const std::string strBytes = ReadFileBytes(strPath);
    m_eEncoding = DetectEncoding(strBytes, eFrom);
    m_bBom = BomLength(strBytes, m_eEncoding) > 0;
    // Without pOutput the file is only shown, so its own encoding counts as the output. A UTF-8
    // file to be written as Shift-JIS gets CP932.
    const char* pszCodePage = ChooseCodePage(m_eEncoding, pOutput ? *pOutput : m_eEncoding);
    if (!VornSetSystemCodePage(pszCodePage))
        throw CToolError(kExitFile,
                         std::string("the C library cannot convert ") + pszCodePage + " (iconv)");
    Decode(strBytes);
    m_pPlaces.reset(new CTextPlaces(m_strText, IsSjisText()));
    m_eEol = DetectEol(m_strText);
    Load();
}

// The text as Shift-JIS bytes or as UTF-8, without its byte-order mark.
void CDocument::Decode(const std::string& strBytes) {
    const size_t nBom = BomLength(strBytes, m_eEncoding);
    if (IsUtf16(m_eEncoding)) return DecodeUtf16(strBytes, nBom);
    // Load hands the text over as a C string, which a NUL would cut short, so the file is refused
    // instead.
    const void* pNul = memchr(strBytes.data(), 0, strBytes.size());
    if (pNul) FailNul(m_strPath, static_cast<const char*>(pNul) - strBytes.data());
    m_strText = strBytes.substr(nBom);
    // Shift-JIS is not checked here, since whether its bad sequences matter depends on the output;
    // DecodeLosses does it on request.
    if (m_eEncoding == EEncoding::Utf8) m_decodeLosses = Utf8Losses(m_strText);
}

// UTF-16 into UTF-8 here, so that a lone surrogate or an odd last byte is found at its place.
void CDocument::DecodeUtf16(const std::string& strBytes, size_t nBom) {
    const bool bBig = m_eEncoding == EEncoding::Utf16Be;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strBytes.data()) + nBom;
    // Rounds down, so an odd last byte stays out of the loop and is reported after it.
    const size_t nUnits = (strBytes.size() - nBom) / 2;
    const auto unit = [&](size_t i) -> unsigned {
        return bBig ? (p[2 * i] << 8) | p[2 * i + 1] : (p[2 * i + 1] << 8) | p[2 * i];
    };
    m_strText.reserve(nUnits + nUnits / 2);
    for (size_t i = 0; i < nUnits; ++i) {
        const unsigned u = unit(i);
        if (u == 0) FailNul(m_strPath, nBom + 2 * i);
        // A high surrogate joins only with a low one right behind it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200, which is U+1F600. Otherwise it falls to the next branch, and the unit
        // after it is read on its own.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < nUnits && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            AppendUtf8(m_strText, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            char szUnit[8];
            snprintf(szUnit, sizeof szUnit, "%04X", u);
            // Recorded before the replacement is appended, so the size of the text is the offset
            // of the U+FFFD itself.
            m_decodeLosses.push_back(
                SFinding{m_strText.size(),
                         std::string("lone UTF-16 surrogate ") + szUnit + " (read as U+FFFD)"});
            m_strText += kReplacement;
        } else {
            AppendUtf8(m_strText, u);
        }
    }
    if ((strBytes.size() - nBom) % 2)
        m_decodeLosses.push_back(SFinding{
            m_strText.size(),
            "odd last byte " + Hex(p + 2 * nUnits, 1) + " (UTF-16 has two bytes for each unit)"});
}

void CDocument::Load() {
    m_pTree.reset(new CTreeHandle);
    CVornTag1& root = Root();
    // The type is set before the text is parsed. UTF-16 input counts as UTF-8 here because Decode
    // has already converted it.
    root.SetStrType(IsSjisText() ? VORNTAG_STRTYPE_MBCS : VORNTAG_STRTYPE_UTF8);
    if (!root.SetTagString(m_strText.c_str()))
        throw CToolError(kExitMarkup, LoadErrorMessage(m_strPath, root));
}

std::string CDocument::Where(size_t nOffset) const {
    return m_strPath + ":" + m_pPlaces->Format(nOffset);
}

const std::vector<SItem>& CDocument::Items() const {
    if (!m_pItems) m_pItems.reset(new std::vector<SItem>(ScanItems(m_strText)));
    return *m_pItems;
}

std::vector<SFinding> CDocument::DecodeLosses(EEncoding eOutput) const {
    // Shift-JIS written as Shift-JIS keeps its bytes as they are.
    if (IsSjisText())
        return eOutput == EEncoding::Sjis ? std::vector<SFinding>() : SjisLosses(m_strText);
    return m_decodeLosses;
}

std::vector<SFinding> CDocument::TextLosses() const {
    std::vector<SFinding> losses;
    struct SOpen {
        bool bHasChildren;
        const SItem* pText;
    };
    std::vector<SOpen> open;
    const auto text = [&](const SItem& item) {
        return m_strText.substr(item.nOffset, item.nLength);
    };
    // A finding about text stands at its first character that is not white space.
    const auto first = [&](const SItem& item) {
        size_t n = item.nOffset;
        while (n < item.nOffset + item.nLength && IsSpaceChar(m_strText[n])) ++n;
        return n;
    };
    // Items are looked at one by one: a large file's items are not all kept for this.
    SItem lastText{EItemKind::Text, 0, 0, 0};
    ScanItems(m_strText, [&](const SItem& item) {
        switch (item.eKind) {
            case EItemKind::Start:
                if (!open.empty()) open.back().bHasChildren = true;
                open.push_back(SOpen{false, nullptr});
                break;
            case EItemKind::Empty:
            case EItemKind::Decl:
                // An empty element or a declaration is a child too, but it is not pushed, as it
                // has no content to wait for.
                if (!open.empty()) open.back().bHasChildren = true;
                break;
            case EItemKind::Text:
                lastText = item;
                if (!open.empty()) open.back().pText = &lastText;
                break;
            case EItemKind::Close:
                if (open.empty()) break;
                if (open.back().bHasChildren && open.back().pText &&
                    HasContent(m_strText.data() + open.back().pText->nOffset,
                               open.back().pText->nLength))
                    losses.push_back(SFinding{first(*open.back().pText),
                                              "text beside child elements: " +
                                                  Excerpt(text(*open.back().pText), IsSjisText())});
                open.pop_back();
                break;
            case EItemKind::Dropped:
                // Dropped text is reported at once, without waiting for the element to close; an
                // empty stack means that it stood outside all elements.
                if (!HasContent(m_strText.data() + item.nOffset, item.nLength)) break;
                losses.push_back(SFinding{
                    first(item), std::string(open.empty() ? "text outside the elements: "
                                                          : "text beside child elements: ") +
                                     Excerpt(text(item), IsSjisText())});
                break;
        }
    });
    return losses;
}

std::vector<SFinding> CDocument::Losses(EEncoding eOutput) const {
    std::vector<SFinding> losses = DecodeLosses(eOutput);
    const std::vector<SFinding> text = TextLosses();
    losses.insert(losses.end(), text.begin(), text.end());
    if (eOutput == EEncoding::Sjis && !IsSjisText()) {
        for (const SLossPoint& loss : FindLosses(m_strText)) {
            char szCode[16];
            snprintf(szCode, sizeof szCode, "U+%04lX", loss.nCodePoint);
            losses.push_back(SFinding{loss.nOffset, std::string("character ") + szCode +
                                                        ", which Shift-JIS (CP932) does not "
                                                        "have (written as '?')"});
        }
    }
    // Up to three separate scans have added to the list, so it is put into text order only now.
    SortFindings(losses);
    return losses;
}

void CDocument::KeepPlaces() const {
    // Only the first call builds the map. Made after a change of the tree's shape, it could pair
    // nodes with the wrong tags, which is why edits call it first.
    if (m_pNodePlaces) return;
    m_pNodePlaces.reset(new std::unordered_map<CVornTag1*, size_t>);
    // Nodes come in document order, and so do their tags.
    std::vector<size_t> tags;
    ScanItems(m_strText, [&](const SItem& item) {
        if (item.eKind == EItemKind::Start || item.eKind == EItemKind::Empty ||
            item.eKind == EItemKind::Decl)
            tags.push_back(item.nOffset);
    });
    size_t nNext = 0;
    std::vector<std::pair<CVornTag1*, unsigned int>> stack{{&Root(), 0}};
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second >= top.first->GetItemCount()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push_back below, which can reallocate the stack and leave
        // top dangling.
        CVornTag1* pChild = top.first->Item(top.second++);
        if (!pChild) continue;
        // The root gets no entry; each node below it takes the next tag's offset, parents before
        // their children. Tags at 0, 3 and 7 go to a parent and its two children in that order.
        if (nNext < tags.size()) (*m_pNodePlaces)[pChild] = tags[nNext++];
        stack.push_back({pChild, 0});
    }
}

// Must run while the node still exists, since it walks its children. The map is keyed by address:
// an entry left behind could give a later node at the same address a place that is not its own.
void CDocument::ForgetSubtree(CVornTag1* pNode) const {
    KeepPlaces();
    std::vector<CVornTag1*> stack{pNode};
    while (!stack.empty()) {
        CVornTag1* p = stack.back();
        stack.pop_back();
        m_pNodePlaces->erase(p);
        for (unsigned int i = 0; i < p->GetItemCount(); ++i)
            if (CVornTag1* pChild = p->Item(i)) stack.push_back(pChild);
    }
}

size_t CDocument::TagOffsetOf(CVornTag1* pNode) const {
    KeepPlaces();
    const auto it = m_pNodePlaces->find(pNode);
    return it == m_pNodePlaces->end() ? std::string::npos : it->second;
}

}  // namespace vorntool
