// The item tokenizer as a cursor: hands out the items of a markup text one at a time, as views
// into the text, in one pass with byte searches. Both ways of loading cut items with it, so
// they cut the same items and meet the same shape faults.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "frame/ByteFind.h"
#include "reader/SimpleTagBytes.h"
#include "reader/TagReader.h"
#include "tree/TagAttrMerge.h"

class CItemCursor {
  public:
    enum class Kind { kTag, kText, kEnd, kFault };
    typedef CVornTagReader::Fault Fault;
    typedef CVornTagReader::TagForm TagForm;

    // What the cutting of a tag item read of it.
    struct TagRead {
        // The item has the common shape: form (and the attributes) are what ReadSimpleTag
        // gives for it.
        bool bRead;
        TagForm form;
    };

    // The text p[0..n) must stay unchanged while the cursor is used.
    CItemCursor(const char* p, size_t n);

    // The next item: a tag item ("<" to the first ">" after it) or the text that stands
    // directly before a closing tag. kEnd once the items are used up and the text after
    // them is blank; kFault, with GetFault() set, at the first fault of the outer shape.
    Kind Next(std::string_view& item);
    // Next, reading a tag item of the common shape in the pass that looks for its end: read
    // and attrs then hold what ReadSimpleTag gives for the item; for any other item
    // read.bRead is false and attrs empty. The same items and faults as Next.
    __attribute__((always_inline)) Kind NextRead(std::string_view& item, TagRead& read,
                                                 vorn::AttrSpanList& attrs) {
        return Step<true>(item, &read, &attrs);
    }
    // Where the last tag item cut (by NextRead) was followed by a text item and the closing
    // tag "</name>": takes both at once, as two calls of Next would, and gives the text and the
    // closing tag; false, taking nothing, otherwise, and for a name empty or holding a byte
    // outside the common shape (bSimpleName: the caller knows it holds none, as a name read
    // from a tag of the common shape).
    bool TakeTextAndClose(std::string_view name, bool bSimpleName, std::string_view& text,
                          std::string_view& close) {
        if (!CloseNames(name, bSimpleName)) return false;
        Take(text, close);
        return true;
    }
    // TakeTextAndClose for the element whose opening tag NextRead read last (read.bRead): the
    // same answer, found as the cursor cut that tag and the text behind it.
    bool TakeReadLeaf(std::string_view& text, std::string_view& close) {
        if (m_eState != State::kLeaf) return false;
        Take(text, close);
        return true;
    }
    // Whether the text item found last (the one TakeTextAndClose gives or Next gives next)
    // may hold an "&": false only when NextRead looked and found none.
    bool TextMayHoldAmpersand() const { return m_bTextAmpersand; }
    Fault GetFault() const { return m_eFault; }
    // Where in the text the fault was found; npos where no place applies.
    size_t GetFaultOffset() const;
    // Runs through the remaining items; true when the text ends without a shape fault.
    bool CheckRest();

    // Only these may stand around the tags, a narrower set than the blanks that trimming
    // removes: a tab there is a fault.
    static bool IsOuterBlank(char ch) { return ch == ' ' || ch == '\r' || ch == '\n'; }

  private:
    // kText: a text item and its closing tag are found, handed out next; kLeaf: as kText, the
    // closing tag that of the element whose tag was read last.
    enum class State { kScan, kText, kLeaf, kClose, kEnd, kFault };
    void Take(std::string_view& text, std::string_view& close) {
        text = m_text;
        close = m_close;
        m_eState = State::kScan;
    }
    // Whether the text item and closing tag found last may be taken as those of an element
    // named name (TakeTextAndClose).
    bool CloseNames(std::string_view name, bool bSimpleName) const {
        if ((m_eState != State::kText && m_eState != State::kLeaf) || m_pCloseUnended ||
            !m_bTextScanned)
            return false;
        // "</", the name, ">": the ">" ends the item, so the name holds none.
        if (m_close.size() != name.size() + 3 ||
            !vorn::SameBytes(m_close.data() + 2, name.data(), name.size()))
            return false;
        return bSimpleName ||
               (!name.empty() && vorn::SkipSimpleName(name.data(), name.data() + name.size()) ==
                                     name.data() + name.size());
    }
    // Step and ReadTag are inlined into the loop that takes the items: a call per item would
    // cost more than the common item's own work.
    template <bool kRead>
    __attribute__((always_inline)) Kind Step(std::string_view& item, TagRead* pRead,
                                             vorn::AttrSpanList* pAttrs);
    __attribute__((always_inline)) const char* ReadTag(const char* pOpen, TagRead& read,
                                                       vorn::AttrSpanList& attrs);
    const char* ReadClosing(const char* pOpen, TagRead& read);
    Kind Finish();
    Kind Fail(Fault eFault, const char* pAt);

    const char* const m_pBegin;
    const char* m_p;
    const char* const m_pEnd;
    // The next "<" found behind the last tag item, when that search was already made and
    // found one.
    const char* m_pNextOpen = nullptr;
    // The text item and closing tag found with the last tag item, handed out next; whether
    // NextRead found them, and whether the text may hold an "&" (it holds one, or it was not
    // looked through).
    std::string_view m_text;
    std::string_view m_close;
    bool m_bTextScanned = false;
    bool m_bTextAmpersand = false;
    // The "<" of that closing tag when no ">" follows it.
    const char* m_pCloseUnended = nullptr;
    State m_eState = State::kScan;
    Fault m_eFault = Fault::kNone;
    const char* m_pFaultAt = nullptr;
    // Where the cursor started: while it stands there, no item was cut.
    const char* m_pFirst;
};

template <bool kRead>
inline CItemCursor::Kind CItemCursor::Step(std::string_view& item, TagRead* pRead,
                                           vorn::AttrSpanList* pAttrs) {
    // Most items are looked for afresh: the other states are asked for only then.
    if (__builtin_expect(m_eState != State::kScan, 0)) {
        switch (m_eState) {
            case State::kScan:
                break;
            case State::kText:
            case State::kLeaf:
                item = m_text;
                if (m_pCloseUnended) {
                    Fail(Fault::kBadTag, m_pCloseUnended);
                } else {
                    m_eState = State::kClose;
                }
                return Kind::kText;
            case State::kClose:
                item = m_close;
                m_eState = State::kScan;
                if constexpr (kRead) {
                    // Read only now: a leaf's closing tag is taken with its text, unread.
                    ReadClosing(m_close.data(), *pRead);
                    pAttrs->clear();
                }
                return Kind::kTag;
            case State::kEnd:
                return Kind::kEnd;
            case State::kFault:
                return Kind::kFault;
        }
    }
    // Bytes skipped to reach the next "<" belong to no item; Finish checks those behind the
    // last.
    const char* pOpen = m_pNextOpen;
    if (pOpen) {
        m_pNextOpen = nullptr;
    } else {
        pOpen = vorn::FindByte(m_p, m_pEnd, '<');
        if (!pOpen) return Finish();
    }
    const char* pClose;
    if constexpr (kRead) {
        pClose = ReadTag(pOpen, *pRead, *pAttrs);
    } else {
        pClose = vorn::FindByte(pOpen + 1, m_pEnd, '>');
    }
    if (!pClose) return Fail(Fault::kBadTag, pOpen);
    item = std::string_view(pOpen, static_cast<size_t>(pClose + 1 - pOpen));
    m_p = pClose + 1;
    // Only the text directly before a closing tag is kept, with the closing tag itself.
    const char* pNext;
    if constexpr (kRead) {
        m_bTextAmpersand = false;
        pNext = vorn::FindByteNoting(m_p, m_pEnd, '<', '&', m_bTextAmpersand);
    } else {
        m_bTextAmpersand = true;
        pNext = vorn::FindByte(m_p, m_pEnd, '<');
    }
    if (pNext && pNext + 1 < m_pEnd && pNext[1] == '/') {
        m_text = std::string_view(m_p, static_cast<size_t>(pNext - m_p));
        m_eState = State::kText;
        // Not the plain cutting's: TakeTextAndClose leaves those to Next.
        m_bTextScanned = kRead;
        if constexpr (kRead) {
            // The closing tag of the element just opened, the common leaf: its name is
            // compared where it stands, and the ">" behind it is the first (a name holds none).
            const TagForm& form = pRead->form;
            if (pRead->bRead && !form.bClosing && !form.bEmpty) {
                const char* const pName = pNext + 2;
                const size_t nName = form.name.size();
                if (static_cast<size_t>(m_pEnd - pName) > nName && pName[nName] == '>' &&
                    vorn::SameBytesIn(pName, form.name.data(), nName, m_pEnd)) {
                    m_close = std::string_view(pNext, nName + 3);
                    m_p = pName + nName + 1;
                    m_eState = State::kLeaf;
                    return Kind::kTag;
                }
            }
        }
        pClose = vorn::FindByte(pNext + 2, m_pEnd, '>');
        // The text item still comes out, then the fault.
        if (!pClose) {
            m_pCloseUnended = pNext;
            return Kind::kTag;
        }
        m_close = std::string_view(pNext, static_cast<size_t>(pClose + 1 - pNext));
        m_p = pClose + 1;
    } else {
        // Null when there is none: the search is then made again, and finds none again.
        m_pNextOpen = pNext;
    }
    return Kind::kTag;
}

// The rules are ReadSimpleTag's, applied while looking for the first ">" behind pOpen: each
// byte they pass is one that cannot be a ">", so the first ">" they meet ends the item, and
// where they stop short of the shape the search goes on from there.
inline const char* CItemCursor::ReadTag(const char* pOpen, TagRead& read,
                                        vorn::AttrSpanList& attrs) {
    using vorn::SkipBlanksTo;
    using vorn::SkipSimpleName;
    attrs.clear();
    const char* const pEnd = m_pEnd;
    const char* p = pOpen + 1;
    if (p < pEnd && *p == '/') return ReadClosing(pOpen, read);
    // bRead is written once, as the item turns out.
    TagForm& form = read.form;
    const char* const pName = p;
    p = SkipSimpleName(p, pEnd);
    if (p == pName) {
        read.bRead = false;
        return vorn::FindByte(p, pEnd, '>');
    }
    form = TagForm{false, false, false, std::string_view(pName, static_cast<size_t>(p - pName))};
    // The first space starts the attributes (no other blank does); each is name="value".
    if (p < pEnd && *p == ' ') {
        p = SkipBlanksTo(p + 1, pEnd);
        while (p < pEnd && vorn::IsSimpleNameByte(*p)) {
            const char* const pAttr = p;
            p = SkipSimpleName(p, pEnd);
            if (pEnd - p < 2 || memcmp(p, "=\"", 2) != 0) {
                read.bRead = false;
                attrs.clear();
                return vorn::FindByte(p, pEnd, '>');
            }
            const char* const pValue = p + 2;
            const char* const pQuote = vorn::FindEitherByte(pValue, pEnd, '"', '>');
            if (!pQuote || *pQuote == '>') {
                read.bRead = false;
                attrs.clear();
                return pQuote;
            }
            attrs.push_back({std::string_view(pAttr, static_cast<size_t>(p - pAttr)),
                             std::string_view(pValue, static_cast<size_t>(pQuote - pValue))});
            p = SkipBlanksTo(pQuote + 1, pEnd);
        }
    }
    if (p < pEnd && *p == '>') {
        read.bRead = true;
        return p;
    }
    if (pEnd - p >= 2 && p[0] == '/' && p[1] == '>') {
        form.bEmpty = true;
        read.bRead = true;
        return p + 1;
    }
    read.bRead = false;
    attrs.clear();
    return vorn::FindByte(p, pEnd, '>');
}

// A tag item whose "<" at pOpen is followed by "/": "</name>" is read, anything else only cut.
inline const char* CItemCursor::ReadClosing(const char* pOpen, TagRead& read) {
    const char* const pEnd = m_pEnd;
    const char* const pName = pOpen + 2;
    const char* p = vorn::SkipSimpleName(pName, pEnd);
    if (p != pName && p < pEnd && *p == '>') {
        // The name as TagCut leaves it, with its "/".
        read.bRead = true;
        read.form = TagForm{true, false, false,
                            std::string_view(pOpen + 1, static_cast<size_t>(p - pOpen - 1))};
        return p;
    }
    read.bRead = false;
    return vorn::FindByte(p, pEnd, '>');
}
