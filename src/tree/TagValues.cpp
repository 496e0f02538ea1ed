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
#include "tree/Entities.h"
#include "tree/TagValueText.h"

namespace {

using vorn::Entity;
using vorn::kEntities;

inline const char* FindAmpersand(const char* p, const char* pEnd) {
    return static_cast<const char*>(memchr(p, '&', static_cast<size_t>(pEnd - p)));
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

// out = p[0..pEnd) decoded; out must not overlap the input.
void AssignDecoded(std::string& out, const char* p, const char* pEnd, const char* pAmp) {
    out.resize(static_cast<size_t>(pEnd - p));
    char* const pBase = &out[0];
    out.resize(static_cast<size_t>(CopyDecoded(pBase, p, pEnd, pAmp) - pBase));
}

// The text is copied only once an entity is found.
void DecodeEntities(std::string& s) {
    const char* p = s.data();
    const char* pEnd = p + s.size();
    const char* pAmp = FindAmpersand(p, pEnd);
    while (pAmp && !EntityAt(pAmp, pEnd)) pAmp = FindAmpersand(pAmp + 1, pEnd);
    if (!pAmp) return;
    std::string out;
    AssignDecoded(out, p, pEnd, pAmp);
    s.swap(out);
}

// Replacing the table's characters in one pass equals replacing them row by row with the
// ampersand first: no entity contains another row's character.
void EncodeEntities(std::string& s) {
    size_t nFirst = 0;
    while (nFirst < s.size() && !vorn::EntityFor(static_cast<unsigned char>(s[nFirst]))) ++nFirst;
    if (nFirst == s.size()) return;
    std::string out;
    out.reserve(s.size() + s.size() / 4 + 8);
    out.append(s, 0, nFirst);
    for (size_t i = nFirst; i < s.size(); ++i) {
        const Entity* pEntity = vorn::EntityFor(static_cast<unsigned char>(s[i]));
        if (!pEntity) {
            out += s[i];
        } else {
            out.append(pEntity->acText, pEntity->nLength);
        }
    }
    s.swap(out);
}

}  // namespace

CString CVornTag1::GetItemValue(const char* pszName, unsigned int nOccurrence) {
    CVornTag1* pItem = Item(pszName, nOccurrence);
    if (!pItem || pItem->m_strValue.IsEmpty()) return CString();
    return VornBpTrimString(pItem->m_strValue.GetString(), GetTrimMode());
}

CString CVornTag1::GetItemValue(unsigned int nPosition) {
    CVornTag1* pItem = Item(nPosition);
    if (!pItem || pItem->m_strValue.IsEmpty()) return CString();
    return VornBpTrimString(pItem->m_strValue.GetString(), GetTrimMode());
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

void vorn::AssignLoadedValue(std::string& value, const char* p, size_t n, VNBP_TRIM_MODE eMode) {
    const char* pBegin = p;
    const char* pEnd = p + n;
    vorn::TrimBounds(pBegin, pEnd, eMode);
    const char* pAmp = FindAmpersand(pBegin, pEnd);
    if (!pAmp) {
        // A new string moved in costs less than assigning into the old one.
        value = std::string(pBegin, static_cast<size_t>(pEnd - pBegin));
        return;
    }
    AssignDecoded(value, pBegin, pEnd, pAmp);
}

int CVornTag1::PreEntConv(CString& strText, VORNTAG_ENT eDirection) {
    if (eDirection == VORNTAG_ENT_DECODE) {
        DecodeEntities(strText.Str());
    } else if (eDirection == VORNTAG_ENT_ENCODE) {
        EncodeEntities(strText.Str());
    }
    return 1;
}
