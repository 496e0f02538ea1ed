// CVornCodeStr: the text is kept in the encoding it was set in; the other two encodings are
// derived on first request, as the paths multibyte <-> UTF-16 <-> UTF-8 give them.
#include <vorntag/VornCodeStr.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "encoding/TextConvert.h"
#include "frame/CodePage.h"

namespace {

// Holds one text in up to three buffers, with m_nSource naming the encoding it was set in and 0
// meaning no text at all. The setters hand a fresh copy to TakeString or TakeWString, which drop
// everything held before and record the new source. The getters go through Derive, which fills the
// requested buffer from the source and keeps it until the text is replaced. A getter can therefore
// change the object, and the pointer it returns lasts only until the next set, assignment or
// destruction.
size_t WideLength(const WCHAR* p) {
    const WCHAR* q = p;
    while (*q) ++q;
    return static_cast<size_t>(q - p);
}

// Allocates one element more than n for the terminating zero, so an empty text still gets a
// non-null buffer. Derive depends on that, since it takes a null pointer to mean "not converted
// yet".
template <typename T>
T* NewBuffer(const T* p, size_t n) {
    T* pBuf = new T[n + 1];
    if (n) memcpy(pBuf, p, n * sizeof(T));
    pBuf[n] = 0;
    return pBuf;
}

// Caps the length at INT_MAX; a plain cast could turn negative and be mistaken for GetSize's -1.
int ClampSize(size_t n) {
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace

CVornCodeStr::CVornCodeStr() {
    DataInit();
}

// A null psz with an accepted type gives an empty text, but a type refused here leaves the object
// with no text, so IsNull tells the two apart.
CVornCodeStr::CVornCodeStr(const char* psz, VORNTAG_STRTYPE eType) {
    DataInit();
    if (eType == VORNTAG_STRTYPE_MBCS || eType == VORNTAG_STRTYPE_UTF8) SetString(psz, eType);
}

CVornCodeStr::CVornCodeStr(const WCHAR* pwsz, VORNTAG_STRTYPE eType) {
    DataInit();
    if (eType == VORNTAG_STRTYPE_UTF16) SetWString(pwsz, eType);
}

CVornCodeStr::CVornCodeStr(const CVornCodeStr& other) {
    DataInit();
    // The destructor does not run for a constructor that throws, so the buffers copied so far have
    // to be freed here.
    try {
        if (other.m_pszMultiByte)
            m_pszMultiByte = NewBuffer(other.m_pszMultiByte, other.m_nMultiByte);
        if (other.m_pszUtf8) m_pszUtf8 = NewBuffer(other.m_pszUtf8, other.m_nUtf8);
        if (other.m_pwszUtf16) m_pwszUtf16 = NewBuffer(other.m_pwszUtf16, other.m_nUtf16);
    } catch (...) {
        FreeAll();
        throw;
    }
    m_nMultiByte = other.m_nMultiByte;
    m_nUtf8 = other.m_nUtf8;
    m_nUtf16 = other.m_nUtf16;
    m_nSource = other.m_nSource;
}

CVornCodeStr& CVornCodeStr::operator=(const CVornCodeStr& other) {
    if (this != &other) {
        // The copy is complete before this object changes, so a failed allocation leaves the old
        // text in place. After the swap, the old buffers go with the local copy.
        CVornCodeStr copy(other);
        Swap(copy);
    }
    return *this;
}

CVornCodeStr::~CVornCodeStr() {
    FreeAll();
}

// A refused type returns 0 and leaves the current text as it was.
int CVornCodeStr::SetString(const char* psz, VORNTAG_STRTYPE eType) {
    if (eType != VORNTAG_STRTYPE_MBCS && eType != VORNTAG_STRTYPE_UTF8) return 0;
    const char* p = psz ? psz : "";
    size_t n = strlen(p);
    // Copy before freeing: psz may point into one of this holder's own buffers.
    return TakeString(NewBuffer(p, n), n, eType);
}

int CVornCodeStr::SetWString(const WCHAR* pwsz, VORNTAG_STRTYPE eType) {
    if (eType != VORNTAG_STRTYPE_UTF16) return 0;
    const WCHAR* p = pwsz ? pwsz : u"";
    size_t n = WideLength(p);
    return TakeWString(NewBuffer(p, n), n);
}

// Takes ownership of pszBuffer even when it returns 0. The buffer must come from new[], have room
// for nLength + 1 chars because the zero may land at index nLength, and not be one this object
// already holds, since FreeAll would delete it before it is stored.
int CVornCodeStr::TakeString(char* pszBuffer, size_t nLength, VORNTAG_STRTYPE eType) {
    if (eType != VORNTAG_STRTYPE_MBCS && eType != VORNTAG_STRTYPE_UTF8) {
        delete[] pszBuffer;
        return 0;
    }
    size_t n = vorn::LengthToNul(pszBuffer, nLength);
    size_t nBom = eType == VORNTAG_STRTYPE_UTF8 ? vorn::Utf8BomUnits(pszBuffer, n) : 0;
    if (nBom) {
        // The ranges overlap, hence memmove. With n = 4 and a 3-byte mark, one byte moves to the
        // front and n becomes 1.
        memmove(pszBuffer, pszBuffer + nBom, n - nBom);
        n -= nBom;
    }
    pszBuffer[n] = '\0';
    FreeAll();
    if (eType == VORNTAG_STRTYPE_MBCS) {
        m_pszMultiByte = pszBuffer;
        m_nMultiByte = n;
    } else {
        m_pszUtf8 = pszBuffer;
        m_nUtf8 = n;
    }
    SetMemberStr(eType);
    return 1;
}

int CVornCodeStr::TakeWString(WCHAR* pwszBuffer, size_t nLength) {
    size_t n = vorn::LengthToNul(pwszBuffer, nLength);
    size_t nBom = vorn::Utf16BomUnits(pwszBuffer, n);
    if (nBom) {
        memmove(pwszBuffer, pwszBuffer + nBom, (n - nBom) * sizeof(WCHAR));
        n -= nBom;
    }
    pwszBuffer[n] = 0;
    FreeAll();
    m_pwszUtf16 = pwszBuffer;
    m_nUtf16 = n;
    SetMemberStr(VORNTAG_STRTYPE_UTF16);
    return 1;
}

const char* CVornCodeStr::GetString(VORNTAG_STRTYPE eType) {
    if (IsNull()) return nullptr;
    if (eType == VORNTAG_STRTYPE_MBCS) {
        Derive(eType);
        return m_pszMultiByte;
    }
    if (eType == VORNTAG_STRTYPE_UTF8) {
        Derive(eType);
        return m_pszUtf8;
    }
    return nullptr;
}

const WCHAR* CVornCodeStr::GetWString(VORNTAG_STRTYPE eType) {
    if (IsNull() || eType != VORNTAG_STRTYPE_UTF16) return nullptr;
    Derive(eType);
    return m_pwszUtf16;
}

// Counts bytes without the terminating zero, and may convert the text to find out; -1 means no
// text or an unknown type.
int CVornCodeStr::GetSize(VORNTAG_STRTYPE eType) {
    if (IsNull()) return -1;
    switch (eType) {
        case VORNTAG_STRTYPE_MBCS:
            Derive(eType);
            return ClampSize(m_nMultiByte);
        case VORNTAG_STRTYPE_UTF8:
            Derive(eType);
            return ClampSize(m_nUtf8);
        case VORNTAG_STRTYPE_UTF16:
            Derive(eType);
            // Two bytes per unit, so 3 units give 6. The limit is tested before doubling, which
            // keeps the multiplication within int.
            return m_nUtf16 > static_cast<size_t>(INT_MAX / 2) ? INT_MAX
                                                               : static_cast<int>(m_nUtf16 * 2);
        default:
            return -1;
    }
}

int CVornCodeStr::IsNull() {
    return m_nSource == 0 ? 1 : 0;
}

void CVornCodeStr::SetMemberStr(VORNTAG_STRTYPE eType) {
    // The buffers derived from an earlier text are stale now.
    if (eType != VORNTAG_STRTYPE_MBCS) {
        delete[] m_pszMultiByte;
        m_pszMultiByte = nullptr;
    }
    if (eType != VORNTAG_STRTYPE_UTF8) {
        delete[] m_pszUtf8;
        m_pszUtf8 = nullptr;
    }
    if (eType != VORNTAG_STRTYPE_UTF16) {
        delete[] m_pwszUtf16;
        m_pwszUtf16 = nullptr;
    }
    m_nSource = eType;
}

// The source's own buffer is already set, so asking for that encoding returns at once. If a
// conversion throws, the pointer stays null and the next request tries again.
void CVornCodeStr::Derive(VORNTAG_STRTYPE eType) {
    switch (eType) {
        case VORNTAG_STRTYPE_MBCS:
            if (m_pszMultiByte) return;
            if (m_nSource == VORNTAG_STRTYPE_UTF8) UTF8ToSJIS();
            if (m_nSource == VORNTAG_STRTYPE_UTF16) UTF16ToSJIS();
            return;
        case VORNTAG_STRTYPE_UTF8:
            if (m_pszUtf8) return;
            if (m_nSource == VORNTAG_STRTYPE_MBCS) SJISToUTF8();
            if (m_nSource == VORNTAG_STRTYPE_UTF16) UTF16ToUTF8();
            return;
        case VORNTAG_STRTYPE_UTF16:
            if (m_pwszUtf16) return;
            if (m_nSource == VORNTAG_STRTYPE_MBCS) SJISToUTF16();
            if (m_nSource == VORNTAG_STRTYPE_UTF8) UTF8ToUTF16();
            return;
        default:
            return;
    }
}

void CVornCodeStr::SJISToUTF16() {
    std::u16string w;
    vorn::MbToUtf16(m_pszMultiByte, m_nMultiByte, w);
    m_pwszUtf16 = NewBuffer(w.data(), w.size());
    m_nUtf16 = w.size();
}

// Uses the UTF-16 form if an earlier request left one; otherwise the intermediate text is
// temporary and is not kept.
void CVornCodeStr::SJISToUTF8() {
    std::u16string wTemp;
    const WCHAR* pw = m_pwszUtf16;
    size_t nw = m_nUtf16;
    if (!pw) {
        vorn::MbToUtf16(m_pszMultiByte, m_nMultiByte, wTemp);
        pw = wTemp.data();
        nw = wTemp.size();
    }
    std::string s;
    vorn::Utf16ToUtf8(pw, nw, s);
    m_pszUtf8 = NewBuffer(s.data(), s.size());
    m_nUtf8 = s.size();
}

void CVornCodeStr::UTF16ToSJIS() {
    vorn::OwnedText<char> text = vorn::Utf16TextToMb(m_pwszUtf16, m_nUtf16);
    // Ownership passes to this object, whose FreeAll later releases the buffer with delete[].
    m_pszMultiByte = text.pText.release();
    m_nMultiByte = text.nLength;
}

void CVornCodeStr::UTF16ToUTF8() {
    std::string s;
    vorn::Utf16ToUtf8(m_pwszUtf16, m_nUtf16, s);
    m_pszUtf8 = NewBuffer(s.data(), s.size());
    m_nUtf8 = s.size();
}

void CVornCodeStr::UTF8ToSJIS() {
    vorn::OwnedText<char> text = m_pwszUtf16 ? vorn::Utf16TextToMb(m_pwszUtf16, m_nUtf16)
                                             : vorn::Utf8TextToMb(m_pszUtf8, m_nUtf8);
    m_pszMultiByte = text.pText.release();
    m_nMultiByte = text.nLength;
}

void CVornCodeStr::UTF8ToUTF16() {
    std::u16string w;
    vorn::Utf8ToUtf16(m_pszUtf8, m_nUtf8, w);
    m_pwszUtf16 = NewBuffer(w.data(), w.size());
    m_nUtf16 = w.size();
}

// Overwrites the pointers without freeing them, so it is only for a new object or, as in FreeAll,
// after the deletes.
void CVornCodeStr::DataInit() {
    m_pszMultiByte = nullptr;
    m_pszUtf8 = nullptr;
    m_pwszUtf16 = nullptr;
    m_nMultiByte = 0;
    m_nUtf8 = 0;
    m_nUtf16 = 0;
    m_nSource = 0;
}

void CVornCodeStr::FreeAll() {
    delete[] m_pszMultiByte;
    delete[] m_pszUtf8;
    delete[] m_pwszUtf16;
    DataInit();
}

void CVornCodeStr::Swap(CVornCodeStr& other) noexcept {
    std::swap(m_pszMultiByte, other.m_pszMultiByte);
    std::swap(m_pszUtf8, other.m_pszUtf8);
    std::swap(m_pwszUtf16, other.m_pwszUtf16);
    std::swap(m_nMultiByte, other.m_nMultiByte);
    std::swap(m_nUtf8, other.m_nUtf8);
    std::swap(m_nUtf16, other.m_nUtf16);
    std::swap(m_nSource, other.m_nSource);
}
