// Item values of a node's children, and the conversion of the five markup entities.
#include <vorntag/VornTag1.h>

#include "tree/TagTree.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <utility>

#include "frame/Blanks.h"
#include "frame/ByteFind.h"
#include "tree/Entities.h"
#include "tree/TagValueText.h"

namespace {

using vorn::Entity;
using vorn::kEntities;

inline const char* FindAmpersand(const char* p, const char* pEnd) {
    return vorn::FindByte(p, pEnd, '&');
}

bool Matches(const char* p, size_t nRoom, const Entity& e) {
    return e.nLength <= nRoom && memcmp(p, e.acText, e.nLength) == 0;
}

// The entity that starts at p (an ampersand) and ends by pEnd, or null. The byte after the
// ampersand tells most entities apart, so only those that share it are compared in full; the
// table's order decides between them.
const Entity* EntityAt(const char* p, const char* pEnd) {
    const size_t nRoom = static_cast<size_t>(pEnd - p);
    if (nRoom < 4) return nullptr;
    for (const Entity& e : kEntities)
        if (e.acText[1] == p[1] && Matches(p, nRoom, e)) return &e;
    return nullptr;
}

// Writes the entity or the plain ampersand at p (an ampersand) to d; steps both on.
inline void CopyAmpersand(char*& d, const char*& p, const char* pEnd) {
    const Entity* pEntity = EntityAt(p, pEnd);
    *d++ = pEntity ? pEntity->ch : '&';
    p += pEntity ? pEntity->nLength : 1;
}

// Writes p[0..pEnd) with its entities decoded to d, in one left-to-right pass: an entity's
// output is never read again, so "&amp;lt;" gives "&lt;". pAmp is the first ampersand. The
// result is never longer than the input, so d may take stores of 16 bytes while 16 input
// bytes remain; returns the end of the result.
char* CopyDecoded(char* d, const char* p, const char* pEnd, const char* pAmp) {
    memcpy(d, p, static_cast<size_t>(pAmp - p));
    d += pAmp - p;
    p = pAmp;
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi8('&');
    while (pEnd - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), block);
        const unsigned nMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, amp)));
        if (nMask == 0) {
            p += 16;
            d += 16;
            continue;
        }
        const int k = __builtin_ctz(nMask);
        p += k;
        d += k;
        CopyAmpersand(d, p, pEnd);
    }
#endif
    while (p < pEnd) {
        if (*p == '&') {
            CopyAmpersand(d, p, pEnd);
        } else {
            *d++ = *p++;
        }
    }
    return d;
}

// The text is copied only once an entity is found.
void DecodeEntities(CString& s) {
    const char* p = s.GetString();
    const char* pEnd = p + s.GetLength();
    const char* pAmp = FindAmpersand(p, pEnd);
    while (pAmp && !EntityAt(pAmp, pEnd)) pAmp = FindAmpersand(pAmp + 1, pEnd);
    if (!pAmp) return;
    CString out;
    char* pOut = out.GetBufferSetLength(s.GetLength());
    out.ReleaseBuffer(static_cast<int>(CopyDecoded(pOut, p, pEnd, pAmp) - pOut));
    s = std::move(out);
}

// Replacing the table's characters in one pass equals replacing them row by row with the
// ampersand first: no entity contains another row's character.
void EncodeEntities(CString& s) {
    const std::string_view text = vorn::ViewOf(s);
    size_t nLength = 0;
    for (char ch : text) {
        const Entity* pEntity = vorn::EntityFor(static_cast<unsigned char>(ch));
        nLength += pEntity ? pEntity->nLength : 1;
    }
    if (nLength == text.size()) return;
    // Written into a new string, sized by the count above: s is read meanwhile.
    CString out;
    char* d = out.GetBufferSetLength(static_cast<int>(nLength));
    for (char ch : text) {
        const Entity* pEntity = vorn::EntityFor(static_cast<unsigned char>(ch));
        if (!pEntity) {
            *d++ = ch;
        } else {
            memcpy(d, pEntity->acText, pEntity->nLength);
            d += pEntity->nLength;
        }
    }
    s = std::move(out);
}

// The stored value as GetItemValue gives it: shared when trimming leaves it as it is.
CString TrimmedValue(const CString& strValue, VNBP_TRIM_MODE eMode) {
    const char* pBegin = strValue.GetString();
    const char* pEnd = pBegin + strValue.GetLength();
    const char* pFrom = pBegin;
    const char* pTo = pEnd;
    vorn::TrimBounds(pFrom, pTo, eMode);
    // The trim reads the value as a C string: a zero byte inside ends it.
    if (memchr(pBegin, '\0', static_cast<size_t>(pEnd - pBegin)))
        return VornBpTrimString(pBegin, eMode);
    if (pFrom == pBegin && pTo == pEnd) return strValue;
    return CString(pFrom, static_cast<int>(pTo - pFrom));
}

}  // namespace

CString CVornTag1::GetItemValue(const char* pszName, unsigned int nOccurrence) {
    CVornTag1* pItem = Item(pszName, nOccurrence);
    if (!pItem || pItem->m_strValue.IsEmpty()) return CString();
    return TrimmedValue(pItem->m_strValue, GetTrimMode());
}

CString CVornTag1::GetItemValue(unsigned int nPosition) {
    CVornTag1* pItem = Item(nPosition);
    if (!pItem || pItem->m_strValue.IsEmpty()) return CString();
    return TrimmedValue(pItem->m_strValue, GetTrimMode());
}

// The new value is made in full before it replaces the old one: value may point into it.
CString CVornTagTree::StoredValue(CVornTag1& node, const char* pszValue) {
    CString strValue(pszValue);
    if (!strValue.IsEmpty()) {
        strValue = VornBpTrimString(strValue.GetString(), node.GetTrimMode());
        node.PreEntConv(strValue, CVornTag1::VORNTAG_ENT_DECODE);
    }
    return strValue;
}

int CVornTag1::SetItemValue(const char* pszName, unsigned int nOccurrence, const char* pszValue) {
    CVornTag1* pItem = Item(pszName, nOccurrence);
    if (!pItem) return 0;
    pItem->m_strValue = CVornTagTree::StoredValue(*this, pszValue);
    return 1;
}

int CVornTag1::SetItemValue(unsigned int nPosition, const char* pszValue) {
    CVornTag1* pItem = Item(nPosition);
    if (!pItem) return 0;
    pItem->m_strValue = CVornTagTree::StoredValue(*this, pszValue);
    return 1;
}

int CVornTag1::ClearItemValue(const char* pszName, unsigned int nOccurrence) {
    CVornTag1* pItem = Item(pszName, nOccurrence);
    if (!pItem) return 0;
    pItem->m_strValue.Empty();
    return 1;
}

int CVornTag1::ClearItemValue(unsigned int nPosition) {
    CVornTag1* pItem = Item(nPosition);
    if (!pItem) return 0;
    pItem->m_strValue.Empty();
    return 1;
}

size_t vorn::DecodeLoadedValueApart(char* pOut, const char* p, size_t n, VNBP_TRIM_MODE eMode) {
    const char* pBegin = p;
    const char* pEnd = p + n;
    vorn::TrimBounds(pBegin, pEnd, eMode);
    const char* pAmp = FindAmpersand(pBegin, pEnd);
    if (!pAmp) {
        memcpy(pOut, pBegin, static_cast<size_t>(pEnd - pBegin));
        return static_cast<size_t>(pEnd - pBegin);
    }
    return static_cast<size_t>(CopyDecoded(pOut, pBegin, pEnd, pAmp) - pOut);
}

int CVornTag1::PreEntConv(CString& strText, VORNTAG_ENT eDirection) {
    if (eDirection == VORNTAG_ENT_DECODE) {
        DecodeEntities(strText);
    } else if (eDirection == VORNTAG_ENT_ENCODE) {
        EncodeEntities(strText);
    }
    return 1;
}
