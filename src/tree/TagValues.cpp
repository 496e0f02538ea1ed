// Item values of a node's children, and the conversion of the five markup entities.
#include <vorntag/VornTag1.h>

#include <string>
#include <utility>

namespace {

struct Entity {
    char ch;
    const char* pszText;
    size_t nLength;
};

// The entity table in its fixed order; encoding follows this order.
constexpr Entity kEntities[] = {
    {'&', "&amp;", 5}, {'<', "&lt;", 4}, {'>', "&gt;", 4}, {'\'', "&apos;", 6}, {'"', "&quot;", 6},
};
constexpr int kEntityCount = sizeof(kEntities) / sizeof(kEntities[0]);

// The entity that starts at s[nPos] (an ampersand), or null.
const Entity* EntityAt(const std::string& s, size_t nPos) {
    for (const Entity& e : kEntities) {
        if (s.compare(nPos, e.nLength, e.pszText) == 0) return &e;
    }
    return nullptr;
}

// One left-to-right pass: an entity's output is never read again, so "&amp;lt;" gives "&lt;".
// The text is copied only once an entity is found.
void DecodeEntities(std::string& s) {
    std::string out;
    size_t nCopied = 0;
    for (size_t nAmp = s.find('&'); nAmp != std::string::npos; nAmp = s.find('&', nAmp + 1)) {
        const Entity* pEntity = EntityAt(s, nAmp);
        if (!pEntity) continue;
        if (out.empty()) out.reserve(s.size());
        out.append(s, nCopied, nAmp - nCopied);
        out += pEntity->ch;
        nCopied = nAmp + pEntity->nLength;
        nAmp = nCopied - 1;
    }
    if (nCopied == 0) return;
    out.append(s, nCopied, std::string::npos);
    s.swap(out);
}

// Index into kEntities of the entity that encodes a byte, or -1.
struct EncodeTable {
    signed char anEntity[256];
    constexpr EncodeTable() : anEntity() {
        for (signed char& n : anEntity) n = -1;
        for (int i = 0; i < kEntityCount; ++i) {
            anEntity[static_cast<unsigned char>(kEntities[i].ch)] = static_cast<signed char>(i);
        }
    }
};
constexpr EncodeTable kEncodeTable;

// Replacing the table's characters in one pass equals replacing them row by row with the
// ampersand first: no entity contains another row's character.
void EncodeEntities(std::string& s) {
    size_t nFirst = 0;
    while (nFirst < s.size() && kEncodeTable.anEntity[static_cast<unsigned char>(s[nFirst])] < 0)
        ++nFirst;
    if (nFirst == s.size()) return;
    std::string out;
    out.reserve(s.size() + s.size() / 4 + 8);
    out.append(s, 0, nFirst);
    for (size_t i = nFirst; i < s.size(); ++i) {
        int nEntity = kEncodeTable.anEntity[static_cast<unsigned char>(s[i])];
        if (nEntity < 0) {
            out += s[i];
        } else {
            out.append(kEntities[nEntity].pszText, kEntities[nEntity].nLength);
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
int CVornTag1::SetItemValue(const char* pszName, unsigned int nOccurrence, const char* pszValue) {
    CVornTag1* pItem = Item(pszName, nOccurrence);
    if (!pItem) return 0;
    CString strValue(pszValue);
    if (!strValue.IsEmpty()) {
        strValue = VornBpTrimString(strValue.GetString(), GetTrimMode());
        PreEntConv(strValue, VORNTAG_ENT_DECODE);
    }
    pItem->m_strValue = std::move(strValue);
    return 1;
}

int CVornTag1::SetItemValue(unsigned int nPosition, const char* pszValue) {
    CVornTag1* pItem = Item(nPosition);
    if (!pItem) return 0;
    CString strValue(pszValue);
    if (!strValue.IsEmpty()) {
        strValue = VornBpTrimString(strValue.GetString(), GetTrimMode());
        PreEntConv(strValue, VORNTAG_ENT_DECODE);
    }
    pItem->m_strValue = std::move(strValue);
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

int CVornTag1::PreEntConv(CString& strText, VORNTAG_ENT eDirection) {
    if (eDirection == VORNTAG_ENT_DECODE) {
        DecodeEntities(strText.Str());
    } else if (eDirection == VORNTAG_ENT_ENCODE) {
        EncodeEntities(strText.Str());
    }
    return 1;
}
