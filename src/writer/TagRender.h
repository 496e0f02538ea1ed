// The one renderer of the writer: TagOut's markup layout, written into the byte sink, over
// one of two ways of reaching the nodes. CFieldAccess reads nodes of the library's own class
// from their fields and the walk keeps its own stack, so a tree of any depth is written;
// CVirtualAccess makes TagOut's calls on the nodes, in TagOut's order, and descends
// through the TagOut slot of the node that renders. The same walk, with a sink that keeps
// nothing, makes the checks that Write and GetTagString make before any output.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <vorntag/VornTag1.h>

#include "frame/Blanks.h"
#include "tree/Entities.h"
#include "writer/ByteSink.h"
#include "writer/TagWriter.h"
#include "writer/WritableText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {
namespace render {

// What a walk that checks stopped at, and the name its message ends with.
struct Refusal {
    enum EWhat { kNone, kTagName, kAttrName, kAttrValue, kDepth };
    EWhat eWhat = kNone;
    CString strName;
};

// A node deeper than this is not written: the reader refuses it, and a root of a derived
// class, which may replace TagOut, spends a stack frame on each level.
constexpr size_t kMaxDepth = 1000;

// The level of the lines of a TagOut call at nDepth: one deeper only with a line end.
inline int LevelOf(int nDepth, const char* pszCarig) {
    return !pszCarig || nDepth == INT_MAX ? nDepth : nDepth + 1;
}

// What "%*s" of an empty string gives for width nLevel * 4: a negative width pads as much.
inline size_t PadWidth(int nLevel) {
    return static_cast<size_t>(std::llabs(static_cast<long long>(nLevel) * 4));
}

// Writes nWidth blanks at d, which has the sink's slack behind them.
inline char* PutPad(char* d, size_t nWidth) {
    if (nWidth <= 16) {
        const uint64_t nBlanks = ' ' * scan::kOnes;
        memcpy(d, &nBlanks, 8);
        memcpy(d + 8, &nBlanks, 8);
    } else {
        memset(d, ' ', nWidth);
    }
    return d + nWidth;
}

struct Text {
    const char* p = "";
    size_t n = 0;
};

inline Text TextOf(std::string_view s) {
    return Text{s.data(), s.size()};
}
inline Text TextOf(const CString& s) {
    return Text{s.GetString(), static_cast<size_t>(s.GetLength())};
}

// A child's name as the serializer writes it: blanks trimmed on both sides.
inline Text Trimmed(std::string_view s) {
    const char* pBegin = s.data();
    const char* pEnd = pBegin + s.size();
    while (pEnd > pBegin && IsBlank(pEnd[-1])) --pEnd;
    while (pBegin < pEnd && IsBlank(*pBegin)) ++pBegin;
    return Text{pBegin, static_cast<size_t>(pEnd - pBegin)};
}

// The child a walk is at.
struct Child {
    CVornTag1* pNode = nullptr;
    Text name;  // trimmed
    bool bDecl = false;
    bool bHasChildren = false;
    bool bNameOk = false;  // field access: the name passes the writer's check
};

// ---- value encoding of the field access -------------------------------------------------

// Values up to this size are encoded with one room check for the whole value; longer ones in
// blocks of this size.
constexpr size_t kValueBlock = 4096;

#if defined(__SSE2__)
// Bit i set when byte i of the 16 at p is one that scan::HasValueStop stops at.
inline unsigned StopMask16(const unsigned char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(scan::HasValueStop()(x)));
}
#endif

// Nonzero when one of the 8 bytes is below 0x40, where every byte that needs a look lies.
inline uint64_t Below40In(uint64_t x) {
    return (x - 0x40 * scan::kOnes) & ~x & scan::kHighs;
}

// Stores the entity for ch, or ch itself; ch is not zero.
inline char* PutValueByte(char* d, unsigned char ch) {
    const Entity* pEntity = EntityFor(ch);
    if (!pEntity) {
        *d = static_cast<char>(ch);
        return d + 1;
    }
    memcpy(d, pEntity->acText, 8);  // the slack takes what is beyond the entity
    return d + pEntity->nLength;
}

// Encodes the value bytes s[0..e) behind d (room for kMaxEntityLength bytes each and the
// sink's slack). A zero byte ends the value; what it leaves is trimmed on the right when
// bRight, not before pFloor.
inline char* EncodeValue(char* d, const unsigned char* s, const unsigned char* e, bool bRight,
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
            const uint64_t x = scan::Load8(reinterpret_cast<const char*>(s));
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
        while (d > pFloor && IsBlank(d[-1])) --d;
    bZero = true;
    return d;
}

// The ">" that ends a leaf's start tag, then the value v as GetItemValue(eTrim) and
// PreEntConv give it. GetItemValue reads the value as a C string, so a zero byte ends it
// before the trimming on the right.
__attribute__((noinline)) inline void PutValueAfterTagSlow(CVornByteSink& sink, std::string_view v,
                                                           VNBP_TRIM_MODE eTrim) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(v.data());
    const unsigned char* e = s + v.size();
    const bool bRight = eTrim == VNBP_TRIM_RIGHT || eTrim == VNBP_TRIM_BOTH;
    if (eTrim == VNBP_TRIM_LEFT || eTrim == VNBP_TRIM_BOTH)
        while (s < e && IsBlank(static_cast<char>(*s))) ++s;
    if (bRight)
        while (e > s && IsBlank(static_cast<char>(e[-1]))) --e;
    const size_t n = static_cast<size_t>(e - s);
    bool bZero = false;
    if (n <= kValueBlock) {
        char* d = sink.Room(1 + n * kMaxEntityLength);
        *d++ = '>';
        // Most values hold nothing to encode.
        if (!scan::AnyIn(reinterpret_cast<const char*>(s), n, scan::HasValueStop()))
            sink.Commit(CopyBytes(d, reinterpret_cast<const char*>(s), n));
        else
            sink.Commit(EncodeValue(d, s, e, bRight, d, bZero));
        return;
    }
    char* d = sink.Room(1);
    *d++ = '>';
    sink.Commit(d);
    const size_t nStart = sink.Offset();
    while (s < e && !bZero) {
        const unsigned char* const pStop = s + std::min(kValueBlock, static_cast<size_t>(e - s));
        d = sink.Room(static_cast<size_t>(pStop - s) * kMaxEntityLength);
        sink.Commit(EncodeValue(d, s, pStop, bRight, sink.Begin() + nStart, bZero));
        s = pStop;
    }
}

// The same; most values have no blank at either end, hold nothing to encode and are short.
__attribute__((always_inline)) inline void PutValueAfterTag(CVornByteSink& sink, std::string_view v,
                                                            VNBP_TRIM_MODE eTrim) {
    const char* const s = v.data();
    const size_t n = v.size();
    if (n > kValueBlock || (n != 0 && (IsBlank(s[0]) || IsBlank(s[n - 1]))) ||
        scan::AnyIn(s, n, scan::HasValueStop())) {
        PutValueAfterTagSlow(sink, v, eTrim);
        return;
    }
    char* d = sink.Room(1 + n);
    *d++ = '>';
    sink.Commit(CopyBytes(d, s, n));
}

// ---- the two ways of reaching the nodes ------------------------------------------------

// Reads nodes of the library's own class from their fields: what their operations would give.
class CFieldAccess {
  public:
    // The walk itself goes below each child: there is no slot to descend through.
    static constexpr bool kHasSlot = false;

    struct Cursor {
        CVornTag1* pNode;
        const CPtrArray* pChildren;
        size_t nNext;
        VNBP_TRIM_MODE eTrim;  // the node's trim mode, through which its children's values go
    };

    Cursor Begin(CVornTag1& node) const {
        return Cursor{&node, CVornTagWriter::ChildrenOf(node), 0, node.CVornTag1::GetTrimMode()};
    }

    // The next child of the cursor's node; false when there is none.
    __attribute__((always_inline)) bool Next(Cursor& c, Child& child) {
        if (!c.pChildren || c.nNext >= static_cast<size_t>(c.pChildren->GetSize())) return false;
        CVornTag1* p = static_cast<CVornTag1*>(c.pChildren->GetData()[c.nNext++]);
        child.pNode = p;
        if (!p) return true;
        const std::string_view name = CVornTagWriter::NameOf(*p);
        const NameFacts& facts = FactsOf(name.data(), name.size());
        child.name = facts.trimmed;
        child.bDecl = CVornTagWriter::ModeOf(*p) == VORNTAG_TAGMODE_DECL;
        child.bNameOk = facts.abTagOk[child.bDecl];
        const CPtrArray* pGrand = CVornTagWriter::ChildrenOf(*p);
        child.bHasChildren = pGrand && !pGrand->IsEmpty();
        m_eTrim = c.eTrim;
        return true;
    }

    // GetAttrCount and GetAttr(j) of the child Next gave (a name without a value, and an
    // empty name, come as an empty pair).
    int AttrCount(const Child& child) {
        const CStringArray* pNames = CVornTagWriter::AttrNamesOf(*child.pNode);
        const CStringArray* pValues = CVornTagWriter::AttrValuesOf(*child.pNode);
        if (!pNames || !pValues) return 0;
        m_pNames = pNames->GetData();
        m_pValues = pValues->GetData();
        m_nValues = static_cast<size_t>(pValues->GetSize());
        return pNames->GetSize();
    }
    void Attr(int j, Text& name, Text& value) const {
        const size_t i = static_cast<size_t>(j);
        if (i >= m_nValues || m_pNames[i].IsEmpty()) {
            name = Text();
            value = Text();
            return;
        }
        name = TextOf(m_pNames[i]);
        value = TextOf(m_pValues[i]);
    }

    // The checks of the writer on the child's name and on an attribute's name.
    bool WritableTagName(const Child& child) const { return child.bNameOk; }
    bool WritableAttrName(const Text& name) { return FactsOf(name.p, name.n).bAttrOk; }

    // The ">" of a leaf's start tag and the leaf's value.
    void PutValue(CVornByteSink& sink, const Child& child) const {
        PutValueAfterTag(sink, CVornTagWriter::ValueOf(*child.pNode), m_eTrim);
    }

  private:
    // What the walk learns of a name once. The names of a load share one buffer per distinct
    // name, and a walk changes no node, so the buffer's address and the length stand for the
    // text for the rest of the walk.
    struct NameFacts {
        const char* p = nullptr;
        size_t n = SIZE_MAX;
        Text trimmed;
        bool abTagOk[2] = {false, false};  // as an element's name, as a declaration's
        bool bAttrOk = false;
    };
    static constexpr size_t kNameSlots = 128;

    __attribute__((always_inline)) const NameFacts& FactsOf(const char* p, size_t n) {
        const size_t nSlot = (reinterpret_cast<uintptr_t>(p) >> 4) % kNameSlots;
        NameFacts& facts = m_names[nSlot];
        if (facts.p != p || facts.n != n) Learn(facts, p, n);
        return facts;
    }
    __attribute__((noinline)) static void Learn(NameFacts& facts, const char* p, size_t n) {
        facts.p = p;
        facts.n = n;
        facts.trimmed = Trimmed(std::string_view(p, n));
        facts.abTagOk[0] = IsWritableTagName(facts.trimmed.p, facts.trimmed.n, false);
        facts.abTagOk[1] = IsWritableTagName(facts.trimmed.p, facts.trimmed.n, true);
        facts.bAttrOk = IsWritableAttrName(p, n);
    }

    NameFacts m_names[kNameSlots];
    VNBP_TRIM_MODE m_eTrim = VNBP_TRIM_NONE;
    // The attribute lists of the child Next gave.
    const CString* m_pNames = nullptr;
    const CString* m_pValues = nullptr;
    size_t m_nValues = 0;
};

// Makes TagOut's calls: on the parent GetItemCount (again after every child),
// GetItemName, GetItemValue and Item; on the child GetAttrCount, GetAttr, GetTagMode and
// GetItemCount; on the rendering node PreEntConv. A walk that only checks asks for no value.
class CVirtualAccess {
  public:
    static constexpr bool kHasSlot = true;

    struct Cursor {
        CVornTag1* pNode;
        unsigned int nNext;
    };

    CVirtualAccess(CVornTag1& self, bool bValues) : m_self(self), m_bValues(bValues) {}

    Cursor Begin(CVornTag1& node) const { return Cursor{&node, 0}; }

    bool Next(Cursor& c, Child& child) {
        if (c.nNext >= c.pNode->GetItemCount()) return false;
        const unsigned int i = c.nNext++;
        m_strName = c.pNode->GetItemName(i);
        m_strName.Trim();
        if (m_bValues) {
            m_strValue = c.pNode->GetItemValue(i);
            CVornTagWriter::CallPreEntConv(m_self, m_strValue);
        }
        CVornTag1* p = c.pNode->Item(i);
        child.pNode = p;
        if (!p) return true;
        const int nAttrs = p->GetAttrCount();
        m_nAttrs = nAttrs > 0 ? static_cast<size_t>(nAttrs) : 0;
        if (m_attrs.size() < m_nAttrs) m_attrs.resize(m_nAttrs);
        for (size_t j = 0; j < m_nAttrs; ++j)
            p->GetAttr(static_cast<int>(j), m_attrs[j].strName, m_attrs[j].strValue);
        child.bDecl = p->GetTagMode() == VORNTAG_TAGMODE_DECL;
        child.bHasChildren = p->GetItemCount() > 0;
        child.name = TextOf(m_strName);
        return true;
    }

    int AttrCount(const Child&) const { return static_cast<int>(m_nAttrs); }
    bool WritableTagName(const Child& child) const {
        return IsWritableTagName(child.name.p, child.name.n, child.bDecl);
    }
    bool WritableAttrName(const Text& name) const { return IsWritableAttrName(name.p, name.n); }
    void Attr(int j, Text& name, Text& value) const {
        name = TextOf(m_attrs[static_cast<size_t>(j)].strName);
        value = TextOf(m_attrs[static_cast<size_t>(j)].strValue);
    }

    void PutValue(CVornByteSink& sink, const Child&) const {
        bool bCut = false;
        sink.Put(">", 1, bCut);
        sink.Put(m_strValue.GetString(), static_cast<size_t>(m_strValue.GetLength()), bCut);
    }

    // Writes the children of child through the rendering node's TagOut slot.
    void Descend(CVornTag1& child, CVornOut& out, int nLevel) {
        CVornTagWriter::CallTagOut(m_self, &child, out, nLevel);
    }

  private:
    struct AttrPair {
        CString strName;
        CString strValue;
    };
    CVornTag1& m_self;
    bool m_bValues;
    CString m_strName;
    CString m_strValue;
    std::vector<AttrPair> m_attrs;
    size_t m_nAttrs = 0;
};

// ---- the walk ---------------------------------------------------------------------------

template <class Access>
class CTagRender {
  public:
    // pszCarig: the line end (null for none). pRefusal: where a walk that checks says what it
    // refused; null for a walk that does not check.
    CTagRender(Access& access, CVornByteSink& sink, const char* pszCarig, Refusal* pRefusal)
        : m_access(access),
          m_pSink(&sink),
          m_pszCarig(pszCarig),
          m_nCarig(pszCarig ? strlen(pszCarig) : 0),
          m_pRefusal(pRefusal) {}

    // Starts at the children of node, as TagOut(node, sink, nDepth) writes them.
    void Start(CVornTag1& node, int nDepth) {
        m_stack.clear();
        m_stack.push_back(
            Frame{m_access.Begin(node), LevelOf(nDepth, m_pszCarig), Text(), 0, false});
    }

    // Descends through the slot into out instead of walking below each child itself.
    void DescendThrough(CVornOut& out) { m_pSlotOut = &out; }
    // Stops (Walk returns true, Done() false) once the sink holds nHoldBytes.
    void HoldAt(size_t nHoldBytes) { m_nHoldBytes = nHoldBytes; }
    // Goes on with another sink, checks or not.
    void Redirect(CVornByteSink& sink, Refusal* pRefusal) {
        m_pSink = &sink;
        m_pRefusal = pRefusal;
    }

    // False when a check refused something (said in the refusal).
    bool Walk();
    bool Done() const { return m_stack.empty(); }

  private:
    struct Frame {
        typename Access::Cursor cursor;
        int nLevel;  // level of the children's lines
        Text name;   // for the node's own closing line
        int nCloseLevel;
        bool bClose;  // an element with children: its closing line follows them
    };

    bool Refuse(Refusal::EWhat eWhat, const Text& name) {
        m_pRefusal->eWhat = eWhat;
        m_pRefusal->strName = CString(name.p, static_cast<int>(name.n));
        return false;
    }
    bool StartLine(const Child& child, int nLevel);
    void CloseLine(const Text& name, int nLevel, bool bPad);

    Access& m_access;
    CVornByteSink* m_pSink;
    const char* m_pszCarig;
    size_t m_nCarig;
    Refusal* m_pRefusal;
    CVornOut* m_pSlotOut = nullptr;
    size_t m_nHoldBytes = 0;
    std::vector<Frame> m_stack;
};

template <class Access>
bool CTagRender<Access>::Walk() {
    Child child;
    while (!m_stack.empty()) {
        if (m_nHoldBytes && m_pSink->HoldIsFull(m_nHoldBytes)) return true;
        Frame& f = m_stack.back();
        if (!m_access.Next(f.cursor, child)) {
            if (f.bClose && !m_pSink->Discards()) CloseLine(f.name, f.nCloseLevel, true);
            m_stack.pop_back();
            continue;
        }
        if (!child.pNode) continue;
        const int nLevel = f.nLevel;
        if (!StartLine(child, nLevel)) return false;
        if (m_pRefusal && m_stack.size() > kMaxDepth)
            return Refuse(Refusal::kDepth, TextOf(CVornTagWriter::NameOf(*f.cursor.pNode)));
        if constexpr (Access::kHasSlot) {
            if (m_pSlotOut) {
                m_access.Descend(*child.pNode, *m_pSlotOut, nLevel);
                if (!child.bDecl) CloseLine(child.name, nLevel, child.bHasChildren);
                continue;
            }
        }
        if (child.bHasChildren) {
            // Made in place, field by field: a frame built aside and copied in is read back
            // in wider pieces than it was stored in, which the processor cannot forward.
            Frame& next = m_stack.emplace_back();
            next.cursor = m_access.Begin(*child.pNode);
            next.nLevel = LevelOf(nLevel, m_pszCarig);
            next.name = child.name;
            next.nCloseLevel = nLevel;
            next.bClose = !child.bDecl;
        } else if (!child.bDecl && !m_pSink->Discards()) {
            CloseLine(child.name, nLevel, false);
        }
    }
    return true;
}

// The start-tag line: indentation, the tag with its attributes, then the line end (element
// with children, declaration) or the encoded value (leaf); each piece cut where the line is.
// A walk that checks looks at the name, then at each attribute's name and value in turn.
template <class Access>
__attribute__((always_inline)) inline bool CTagRender<Access>::StartLine(const Child& child,
                                                                         int nLevel) {
    const bool bCheck = m_pRefusal != nullptr;
    if (bCheck && !m_access.WritableTagName(child)) return Refuse(Refusal::kTagName, child.name);
    CVornByteSink& sink = *m_pSink;
    const bool bPut = !sink.Discards();
    bool bCut = false;
    if (bPut) {
        // A name that passed the check holds no zero byte.
        const size_t nName =
            bCheck ? child.name.n : CVornByteSink::UpToZero(child.name.p, child.name.n, bCut);
        const size_t nPad = PadWidth(nLevel);
        char* d = PutPad(sink.Room(nPad + nName + 2), nPad);
        d[0] = '<';
        d[1] = '?';
        sink.Commit(CopyBytes(d + (child.bDecl ? 2 : 1), child.name.p, nName));
    }
    const int nAttrs = m_access.AttrCount(child);
    Text name, value;
    for (int j = 0; j < nAttrs; ++j) {
        m_access.Attr(j, name, value);
        // Most values hold nothing to look at twice.
        const bool bPlainValue = !scan::AnyIn(value.p, value.n, scan::HasAnyOf<'\0', '"', '>'>());
        if (bCheck) {
            if (!m_access.WritableAttrName(name)) return Refuse(Refusal::kAttrName, name);
            if (!bPlainValue && !IsWritableAttrValue(value.p, value.n))
                return Refuse(Refusal::kAttrValue, name);
        }
        if (!bPut || bCut) continue;
        const size_t nName = bCheck ? name.n : CVornByteSink::UpToZero(name.p, name.n, bCut);
        char* d = sink.Room(nName + value.n + 4);
        *d++ = ' ';
        d = CopyBytes(d, name.p, nName);
        if (bCut) {
            sink.Commit(d);
            continue;
        }
        const size_t nValue =
            bPlainValue ? value.n : CVornByteSink::UpToZero(value.p, value.n, bCut);
        d[0] = '=';
        d[1] = '"';
        d = CopyBytes(d + 2, value.p, nValue);
        if (!bCut) *d++ = '"';
        sink.Commit(d);
    }
    if (!bPut) return true;
    if (!bCut && (child.bHasChildren || child.bDecl)) {
        char* d = sink.Room(2 + m_nCarig);
        d[0] = '?';
        d += child.bDecl ? 1 : 0;
        *d++ = '>';
        sink.Commit(CopyBytes(d, m_pszCarig, m_nCarig));
    } else if (!bCut) {
        m_access.PutValue(sink, child);
    }
    sink.EndLine();
    return true;
}

// The closing tag: after the children on an indented line of its own, else behind the value.
template <class Access>
__attribute__((always_inline)) inline void CTagRender<Access>::CloseLine(const Text& name,
                                                                         int nLevel, bool bPad) {
    CVornByteSink& sink = *m_pSink;
    bool bCut = false;
    // A name that passed the check holds no zero byte.
    const size_t nName = m_pRefusal ? name.n : CVornByteSink::UpToZero(name.p, name.n, bCut);
    const size_t nPad = bPad ? PadWidth(nLevel) : 0;
    char* d = PutPad(sink.Room(nPad + nName + 3 + m_nCarig), nPad);
    d[0] = '<';
    d[1] = '/';
    d = CopyBytes(d + 2, name.p, nName);
    if (!bCut) {
        *d++ = '>';
        d = CopyBytes(d, m_pszCarig, m_nCarig);
    }
    sink.Commit(d);
    sink.EndLine();
}

}  // namespace render
}  // namespace vorn
