// The plain-tree renderer: TagOut's layout written from the node fields, with the trimming,
// entity encoding and zero-byte cut done while copying.
#include "writer/PlainRender.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "writer/ByteScan.h"
#include "writer/TagWriter.h"

namespace {

using namespace vorn::scan;

// Multibyte text gathered before it goes to a file sink.
const size_t kChunkBytes = 1024 * 1024;
// Values up to this size are encoded with one room check for the whole line; longer ones in
// blocks of this size. An entity is at most 6 bytes.
const size_t kValueBlock = 4096;
const size_t kMaxEntityBytes = 6;
// Room beyond each piece's own bytes, so that short pieces are stored a word at a time.
const size_t kSlack = 32;
// The file sink's rule for where text may be joined: a run whose last bytes are ASCII
// converts as it would alone (see CVornOutFile::SetString).
const size_t kMaxSequenceBytes = 4;

// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool IsTrimSpace(unsigned char ch) {
    return ch == ' ' || static_cast<unsigned char>(ch - '\t') <= '\r' - '\t';
}

struct Entity {
    char acText[8];  // room to be copied as one word
    size_t nLength;
};

// The value encoding's entities, as PreEntConv writes them.
const Entity kEntities[] = {
    {"&amp;", 5}, {"&lt;", 4}, {"&gt;", 4}, {"&apos;", 6}, {"&quot;", 6},
};
// For each byte of a value other than zero: 0 when copied, else 1 + the entity's index.
struct ValueTable {
    unsigned char anKind[256];
    constexpr ValueTable() : anKind() {
        anKind[static_cast<unsigned char>('&')] = 1;
        anKind[static_cast<unsigned char>('<')] = 2;
        anKind[static_cast<unsigned char>('>')] = 3;
        anKind[static_cast<unsigned char>('\'')] = 4;
        anKind[static_cast<unsigned char>('"')] = 5;
    }
};
constexpr ValueTable kValueTable;

// Nonzero when one of the 8 bytes is below 0x40, where every byte that needs a look lies.
inline uint64_t Below40In(uint64_t x) {
    return (x - 0x40 * kOnes) & ~x & kHighs;
}

// A text to copy: where it starts, how much of it goes out, and whether a zero byte ended it
// (which ends the line, as it ends the C string that the sink receives).
struct Text {
    const char* p = nullptr;
    size_t n = 0;
    bool bCut = false;
};

inline Text CutAtZero(const char* p, size_t n) {
    Text t{p, n, false};
    if (AnyIn(p, n, HasZero())) {
        t.n = static_cast<size_t>(static_cast<const char*>(memchr(p, 0, n)) - p);
        t.bCut = true;
    }
    return t;
}

// A child's name as the serializer writes it: blanks trimmed on both sides.
inline Text NameText(const std::string& s) {
    const char* pBegin = s.data();
    const char* pEnd = pBegin + s.size();
    while (pEnd > pBegin && IsTrimSpace(static_cast<unsigned char>(pEnd[-1]))) --pEnd;
    while (pBegin < pEnd && IsTrimSpace(static_cast<unsigned char>(*pBegin))) ++pBegin;
    return CutAtZero(pBegin, static_cast<size_t>(pEnd - pBegin));
}

// What "%*s" of an empty string gives for width nLevel * 4: a negative width pads as much.
inline size_t PadWidth(int nLevel) {
    return static_cast<size_t>(std::llabs(static_cast<long long>(nLevel) * 4));
}

// Writes nWidth blanks at d, which has kSlack bytes of room beyond them.
inline char* PutPad(char* d, size_t nWidth) {
    if (nWidth <= 16) {
        const uint64_t nBlanks = ' ' * kOnes;
        memcpy(d, &nBlanks, 8);
        memcpy(d + 8, &nBlanks, 8);
    } else {
        memset(d, ' ', nWidth);
    }
    return d + nWidth;
}

// Stores the entity for ch, or ch itself; ch is not zero.
inline char* PutValueByte(char* d, unsigned char ch) {
    const unsigned char nKind = kValueTable.anKind[ch];
    if (nKind == 0) {
        *d = static_cast<char>(ch);
        return d + 1;
    }
    const Entity& ent = kEntities[nKind - 1];
    memcpy(d, ent.acText, 8);  // the slack takes what is beyond the entity
    return d + ent.nLength;
}

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at p is one that the value encoding stops at.
inline unsigned StopMask16(const unsigned char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // & and ' differ in bit 0 only, < and > in bit 1 only.
    const __m128i x1 = _mm_or_si128(x, _mm_set1_epi8(1));
    const __m128i x2 = _mm_or_si128(x, _mm_set1_epi8(2));
    const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x1, _mm_set1_epi8('\'')),
                                                _mm_cmpeq_epi8(x2, _mm_set1_epi8('>'))),
                                   _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')),
                                                _mm_cmpeq_epi8(x, _mm_setzero_si128())));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

// Encodes the value bytes s[0..e) behind d (room for 6 bytes each and kSlack). A zero byte
// ends the value; what it leaves is trimmed on the right when bRight, not before pFloor.
char* EncodeValue(char* d, const unsigned char* s, const unsigned char* e, bool bRight,
                  const char* pFloor, bool& bZero) {
#if defined(__SSE2__)
    // Clean runs go 16 bytes at a time; the store may run past the run's end into the room.
    while (e - s >= 16) {
        const unsigned nMask = StopMask16(s);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
        if (nMask == 0) {
            s += 16;
            d += 16;
            continue;
        }
        const unsigned nClean = static_cast<unsigned>(__builtin_ctz(nMask));
        s += nClean;
        d += nClean;
        if (*s == 0) break;
        d = PutValueByte(d, *s++);
    }
#endif
    while (s < e) {
        if (e - s >= 8) {
            const uint64_t x = Load8(reinterpret_cast<const char*>(s));
            if (!Below40In(x)) {
                memcpy(d, &x, 8);
                s += 8;
                d += 8;
                continue;
            }
        }
        if (*s == 0) break;
        d = PutValueByte(d, *s++);
    }
    if (s == e) return d;
    if (bRight)
        while (d > pFloor && IsTrimSpace(static_cast<unsigned char>(d[-1]))) --d;
    bZero = true;
    return d;
}

const std::string kEmpty;

class CPlainWalk {
  public:
    // kHeld: a held walk stopped at its limit, with the rest of the tree checked.
    enum EResult { kDone, kUnwritable, kNotPlain, kHeld };

    // A string walk keeps its text; it checks as it goes.
    CPlainWalk() : m_bCheck(true) {}
    // A file walk: its text goes to pFile in runs the sink may convert alone. With pFile null
    // the walk checks as it goes and holds its text (and where the runs end) until Release;
    // past nHoldBytes it checks the rest of the tree alone and stops.
    CPlainWalk(CVornOutFile* pFile, bool bConverted, size_t nHoldBytes = 0)
        : m_pFile(pFile),
          m_bFileLines(true),
          m_bConverted(bConverted),
          m_bCheck(!pFile),
          m_nHoldLimit(pFile ? 0 : std::max<size_t>(nHoldBytes, 1)) {}
    CPlainWalk(const CPlainWalk&) = delete;
    CPlainWalk& operator=(const CPlainWalk&) = delete;
    ~CPlainWalk() { free(m_pBegin); }

    EResult Run(CVornTag1& root, int nDepth) {
        Start(root, nDepth);
        return Continue();
    }
    void Start(CVornTag1& root, int nDepth);
    // Goes on from where the walk stopped.
    EResult Continue();
    // After kDone or kHeld on a held walk: the text so far goes to out, and the rest of the
    // walk straight after it.
    void Release(CVornOutFile& out);
    // After kUnwritable: the attribute's name.
    const CString* Unwritable() const { return m_pUnwritable; }
    // Only after Run on a string walk.
    void TakeText(std::string& text) { text.assign(m_pBegin ? m_pBegin : "", Offset()); }
    void FlushRest() {
        if (Offset() > 0) Flush();
    }

  private:
    struct Frame {
        const std::vector<void*>* pChildren;
        size_t nNext;
        int nLevel;            // level of the children's lines
        VNBP_TRIM_MODE eTrim;  // the node's trim mode, through which its children's values go
        Text name;             // for the node's own closing line
        int nCloseLevel;
        bool bClose;  // an element with children: its closing line follows them
    };

    int LevelOf(int nDepth) const { return !m_pszCarig || nDepth == INT_MAX ? nDepth : nDepth + 1; }
    bool StartLine(CVornTag1& child, const Text& name, int nLevel, VNBP_TRIM_MODE eTrim, bool bDecl,
                   bool bHasChildren);
    void CloseLine(const Text& name, int nLevel, bool bPad);
    bool PutAttrs(const CVornTag1& child, bool& bCut);
    bool CheckRest(const CStringArray::Vector& names, const CStringArray::Vector& values, size_t j);
    char* PutValue(char* d, const std::string& v, VNBP_TRIM_MODE eTrim);
    char* PutCarig(char* d) const { return CopyShort(d, m_pszCarig, m_nCarig); }
    void EndLine() {
        if (m_bFileLines) AfterFileLine();
    }
    void AfterFileLine();
    void EndRun();
    void Flush();
    EResult CheckTheRest();
    bool HoldIsFull() const {
        return m_nHoldLimit && Offset() + m_runEnds.size() * sizeof(size_t) >= m_nHoldLimit;
    }

    size_t Offset() const { return static_cast<size_t>(m_pCur - m_pBegin); }
    // The write position, with room for n bytes and kSlack behind it.
    char* Room(size_t n) {
        if (static_cast<size_t>(m_pEnd - m_pCur) < n + kSlack) Grow(n + kSlack);
        return m_pCur;
    }
    void Grow(size_t n);

    CVornOutFile* m_pFile = nullptr;
    bool m_bFileLines = false;
    bool m_bConverted = false;
    bool m_bCheck;
    size_t m_nHoldLimit = 0;
    // Where the held text's runs end, and where the last one ended.
    std::vector<size_t> m_runEnds;
    size_t m_nRunStart = 0;
    const CString* m_pUnwritable = nullptr;
    const char* m_pszCarig = nullptr;
    size_t m_nCarig = 0;
    // The text so far, from malloc: growing it moves no bytes where the allocator can remap,
    // and nothing is filled in before it is written.
    char* m_pBegin = nullptr;
    char* m_pCur = nullptr;
    char* m_pEnd = nullptr;
    std::vector<Frame> m_stack;
};

void CPlainWalk::Grow(size_t n) {
    const size_t nUsed = Offset();
    const size_t nHave = static_cast<size_t>(m_pEnd - m_pBegin);
    if (n > SIZE_MAX / 2 - nUsed) throw std::bad_alloc();
    size_t nSize = std::max<size_t>(nHave + nHave / 2, 64 * 1024);
    if (m_bFileLines) nSize = std::max(nSize, kChunkBytes + 64 * 1024);
    nSize = std::max(nSize, nUsed + n);
    char* p = static_cast<char*>(realloc(m_pBegin, nSize));
    if (!p) throw std::bad_alloc();
    m_pBegin = p;
    m_pCur = p + nUsed;
    m_pEnd = p + nSize;
}

void CPlainWalk::Start(CVornTag1& root, int nDepth) {
    m_pszCarig = CVornTagWriter::CarigOf(root);
    m_nCarig = m_pszCarig ? strlen(m_pszCarig) : 0;
    m_stack.push_back(Frame{CVornTagWriter::ChildrenOf(root), 0, LevelOf(nDepth),
                            root.CVornTag1::GetTrimMode(), Text(), 0, false});
}

// Runs as TagOut's loop does, one frame for each node whose children are being written.
CPlainWalk::EResult CPlainWalk::Continue() {
    while (!m_stack.empty()) {
        if (HoldIsFull()) return CheckTheRest();
        Frame& f = m_stack.back();
        if (!f.pChildren || f.nNext >= f.pChildren->size()) {
            if (f.bClose) CloseLine(f.name, f.nCloseLevel, true);
            m_stack.pop_back();
            continue;
        }
        CVornTag1* pChild = static_cast<CVornTag1*>((*f.pChildren)[f.nNext++]);
        if (!pChild) continue;
        CVornTag1& child = *pChild;
        if (m_bCheck && typeid(child) != typeid(CVornTag1)) return kNotPlain;
        const int nLevel = f.nLevel;
        const Text name = NameText(CVornTagWriter::NameOf(child));
        const std::vector<void*>* pGrand = CVornTagWriter::ChildrenOf(child);
        const bool bHasChildren = pGrand && !pGrand->empty();
        const bool bDecl = CVornTagWriter::ModeOf(child) == VORNTAG_TAGMODE_DECL;
        if (!StartLine(child, name, nLevel, f.eTrim, bDecl, bHasChildren)) return kUnwritable;
        if (bHasChildren) {
            const VNBP_TRIM_MODE eTrim = child.CVornTag1::GetTrimMode();
            m_stack.push_back(Frame{pGrand, 0, LevelOf(nLevel), eTrim, name, nLevel, !bDecl});
        } else if (!bDecl) {
            CloseLine(name, nLevel, false);
        }
    }
    return kDone;
}

// False when the child holds an attribute value that cannot be written (only looked for by a
// checking walk); the line is then unfinished.
bool CPlainWalk::StartLine(CVornTag1& child, const Text& name, int nLevel, VNBP_TRIM_MODE eTrim,
                           bool bDecl, bool bHasChildren) {
    const size_t nPad = PadWidth(nLevel);
    char* d = PutPad(Room(nPad + name.n + 2), nPad);
    d[0] = '<';
    d[1] = '?';
    m_pCur = CopyShort(d + (bDecl ? 2 : 1), name.p, name.n);
    bool bCut = name.bCut;
    if (!PutAttrs(child, bCut)) return false;
    if (!bCut) {
        const bool bValue = !bHasChildren && !bDecl;
        const std::string& value = CVornTagWriter::ValueOf(child);
        const bool bLongValue = bValue && value.size() > kValueBlock;
        d = Room(2 + m_nCarig + (bValue && !bLongValue ? value.size() * kMaxEntityBytes : 0));
        d[0] = '?';
        d += bDecl ? 1 : 0;
        *d++ = '>';
        if (!bValue) {
            d = PutCarig(d);
        } else if (!bLongValue) {
            d = PutValue(d, value, eTrim);
        } else {
            m_pCur = d;
            d = PutValue(nullptr, value, eTrim);
        }
        m_pCur = d;
    }
    EndLine();
    return true;
}

// The closing tag: after the children on an indented line of its own, else behind the value.
void CPlainWalk::CloseLine(const Text& name, int nLevel, bool bPad) {
    const size_t nPad = bPad ? PadWidth(nLevel) : 0;
    char* d = PutPad(Room(nPad + name.n + 3 + m_nCarig), nPad);
    d[0] = '<';
    d[1] = '/';
    d = CopyShort(d + 2, name.p, name.n);
    if (!name.bCut) {
        *d++ = '>';
        d = PutCarig(d);
    }
    m_pCur = d;
    EndLine();
}

// The attributes as GetAttr gives them (a name without a value, and an empty name, go out as
// an empty pair) until a zero byte cuts the line. A checking walk also looks at each value
// with a name as CheckOutput does, those after the cut too; false when one cannot be written.
bool CPlainWalk::PutAttrs(const CVornTag1& child, bool& bCut) {
    const CStringArray* pNames = CVornTagWriter::AttrNamesOf(child);
    const CStringArray* pValues = CVornTagWriter::AttrValuesOf(child);
    if (!pNames || !pValues) return true;
    const CStringArray::Vector& names = pNames->Data();
    const CStringArray::Vector& values = pValues->Data();
    for (size_t j = 0; j < names.size(); ++j) {
        if (bCut) return !m_bCheck || CheckRest(names, values, j);
        const std::string* pName = &names[j].Str();
        const std::string* pValue = &kEmpty;
        if (j >= values.size() || pName->empty())
            pName = &kEmpty;
        else
            pValue = &values[j].Str();
        Text value{pValue->data(), pValue->size(), false};
        if (AnyIn(value.p, value.n, HasZeroOrUnwritable())) {
            if (m_bCheck && AnyIn(value.p, value.n, HasUnwritable())) {
                m_pUnwritable = &names[j];
                return false;
            }
            value = CutAtZero(value.p, value.n);
        }
        const Text name = CutAtZero(pName->data(), pName->size());
        char* d = Room(name.n + value.n + 4);
        *d++ = ' ';
        d = CopyShort(d, name.p, name.n);
        if (name.bCut) {
            m_pCur = d;
            bCut = true;
            continue;
        }
        d[0] = '=';
        d[1] = '"';
        d = CopyShort(d + 2, value.p, value.n);
        if (value.bCut) {
            m_pCur = d;
            bCut = true;
            continue;
        }
        *d++ = '"';
        m_pCur = d;
    }
    return true;
}

// The check of the values from index j on, for a line already cut.
bool CPlainWalk::CheckRest(const CStringArray::Vector& names, const CStringArray::Vector& values,
                           size_t j) {
    for (; j < names.size() && j < values.size(); ++j) {
        const std::string& s = values[j].Str();
        if (!names[j].IsEmpty() && AnyIn(s.data(), s.size(), HasUnwritable())) {
            m_pUnwritable = &names[j];
            return false;
        }
    }
    return true;
}

// The value as GetItemValue and PreEntConv give it. GetItemValue reads the value as a C
// string, so a zero byte ends it before the trimming on the right. With d null the value is
// long: it gets room block by block behind m_pCur.
char* CPlainWalk::PutValue(char* d, const std::string& v, VNBP_TRIM_MODE eTrim) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(v.data());
    const unsigned char* e = s + v.size();
    const bool bRight = eTrim == VNBP_TRIM_RIGHT || eTrim == VNBP_TRIM_BOTH;
    if (eTrim == VNBP_TRIM_LEFT || eTrim == VNBP_TRIM_BOTH)
        while (s < e && IsTrimSpace(*s)) ++s;
    if (bRight)
        while (e > s && IsTrimSpace(e[-1])) --e;
    bool bZero = false;
    if (d) {
        // Most values hold nothing to encode.
        const size_t n = static_cast<size_t>(e - s);
        if (!AnyIn(reinterpret_cast<const char*>(s), n, HasValueStop()))
            return CopyShort(d, reinterpret_cast<const char*>(s), n);
        return EncodeValue(d, s, e, bRight, d, bZero);
    }
    const size_t nStart = Offset();
    while (s < e && !bZero) {
        const unsigned char* const pStop = s + std::min(kValueBlock, static_cast<size_t>(e - s));
        d = Room(static_cast<size_t>(pStop - s) * kMaxEntityBytes);
        m_pCur = EncodeValue(d, s, pStop, bRight, m_pBegin + nStart, bZero);
        s = pStop;
    }
    return m_pCur;
}

// What the walk has not yet visited, looked at as CheckOutput would, in the same order.
CPlainWalk::EResult CPlainWalk::CheckTheRest() {
    struct Pos {
        const std::vector<void*>* pChildren;
        size_t nNext;
    };
    std::vector<Pos> rest;
    rest.reserve(m_stack.size());
    for (const Frame& f : m_stack) rest.push_back(Pos{f.pChildren, f.nNext});
    while (!rest.empty()) {
        Pos& pos = rest.back();
        if (!pos.pChildren || pos.nNext >= pos.pChildren->size()) {
            rest.pop_back();
            continue;
        }
        const CVornTag1* pChild = static_cast<const CVornTag1*>((*pos.pChildren)[pos.nNext++]);
        if (!pChild) continue;
        if (typeid(*pChild) != typeid(CVornTag1)) return kNotPlain;
        const CStringArray* pNames = CVornTagWriter::AttrNamesOf(*pChild);
        const CStringArray* pValues = CVornTagWriter::AttrValuesOf(*pChild);
        if (pNames && pValues && !CheckRest(pNames->Data(), pValues->Data(), 0)) return kUnwritable;
        const std::vector<void*>* pGrand = CVornTagWriter::ChildrenOf(*pChild);
        if (pGrand && !pGrand->empty()) rest.push_back(Pos{pGrand, 0});
    }
    m_nHoldLimit = 0;
    m_bCheck = false;
    return kHeld;
}

void CPlainWalk::Release(CVornOutFile& out) {
    m_pFile = &out;
    m_nHoldLimit = 0;
    m_bCheck = false;
    size_t nFrom = 0;
    for (const size_t nEnd : m_runEnds) {
        CVornPlainRender::PutAlone(out, m_pBegin + nFrom, nEnd - nFrom);
        nFrom = nEnd;
    }
    // Released at a line end, where any run may end.
    CVornPlainRender::PutAlone(out, m_pBegin + nFrom, Offset() - nFrom);
    m_pCur = m_pBegin;
    m_nRunStart = 0;
    std::vector<size_t>().swap(m_runEnds);
}

// Text is handed over only where the sink itself would convert it alone: where a line ends
// outside the ASCII range (a character might run on into the next line), and in large runs
// that end in ASCII.
void CPlainWalk::AfterFileLine() {
    const size_t nPending = Offset() - m_nRunStart;
    if (m_bConverted) {
        bool bSettled;
        if (nPending >= kMaxSequenceBytes) {
            // Byte loads: the line's last bytes were just stored in pieces, which a wider
            // load straddling them would have to wait for.
            bSettled = ((m_pCur[-1] | m_pCur[-2] | m_pCur[-3] | m_pCur[-4]) & 0x80) == 0;
        } else {
            bSettled = true;
            for (size_t i = 1; i <= nPending; ++i)
                if (static_cast<unsigned char>(m_pCur[-static_cast<std::ptrdiff_t>(i)]) >= 0x80)
                    bSettled = false;
        }
        if (!bSettled) {
            EndRun();
            return;
        }
    }
    if (nPending >= kChunkBytes) EndRun();
}

void CPlainWalk::EndRun() {
    if (m_pFile) {
        Flush();
    } else {
        m_nRunStart = Offset();
        m_runEnds.push_back(m_nRunStart);
    }
}

void CPlainWalk::Flush() {
    const size_t n = Offset();
    m_pCur = m_pBegin;
    CVornPlainRender::PutAlone(*m_pFile, m_pBegin, n);
}

}  // namespace

int CVornPlainRender::ToString(CVornTag1& root, std::string& text, const CString** ppUnwritable) {
    CPlainWalk walk;
    switch (walk.Run(root, 0)) {
        case CPlainWalk::kDone:
            walk.TakeText(text);
            return kRendered;
        case CPlainWalk::kUnwritable:
            *ppUnwritable = walk.Unwritable();
            return kUnwritable;
        default:
            return kNotPlain;
    }
}

void CVornPlainRender::ToFile(CVornTag1& root, int nDepth, CVornOutFile& out) {
    CPlainWalk walk(&out, StrTypeOf(out) != VORNTAG_STRTYPE_MBCS);
    walk.Run(root, nDepth);
    walk.FlushRest();
}

int CVornPlainRender::ToCheckedFile(CVornTag1& root, int nDepth, VORNTAG_STRTYPE eType,
                                    const std::function<CVornOutFile*()>& open,
                                    const CString** ppUnwritable, size_t nHoldBytes) {
    CPlainWalk walk(nullptr, eType != VORNTAG_STRTYPE_MBCS, nHoldBytes);
    walk.Start(root, nDepth);
    const CPlainWalk::EResult eHeld = walk.Continue();
    if (eHeld == CPlainWalk::kUnwritable) {
        *ppUnwritable = walk.Unwritable();
        return kUnwritable;
    }
    if (eHeld == CPlainWalk::kNotPlain) return kNotPlain;
    CVornOutFile* pOut = open();
    if (!pOut) return kNotOpened;
    walk.Release(*pOut);
    if (eHeld == CPlainWalk::kHeld) walk.Continue();
    walk.FlushRest();
    return kRendered;
}
