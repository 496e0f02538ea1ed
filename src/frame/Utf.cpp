// UTF-8 <-> UTF-16 by hand: every file read or written in either form passes through here, so
// these are tight loops with an ASCII fast path. Ill-formed input becomes U+FFFD, one for each
// maximal ill-formed subsequence (UTF-8) or lone surrogate (UTF-16).
#include "frame/CodePage.h"

#include "frame/UtfCore.h"

namespace vorn {
namespace {

using utf::Ascii4;
using utf::Ascii8;
using utf::DecodeUtf8;
using utf::IsHighSurrogate;
using utf::IsLowSurrogate;
using utf::kIllFormed;
using utf::kReplacement;
using utf::PutUtf8;

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// Bytes that Utf16ToUtf8 writes for p[0..n).
size_t Utf8Length(const char16_t* p, size_t n) {
    size_t nBytes = 0;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            nBytes += 1;
        } else if (u < 0x800) {
            nBytes += 2;
        } else if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(p[i + 1])) {
            nBytes += 4;
            ++i;
        } else {
            nBytes += 3;  // a lone surrogate too: U+FFFD
        }
    }
    return nBytes;
}

}  // namespace

void Utf8ToUtf16(const char* p, size_t n, std::u16string& out) {
    // No sequence yields more UTF-16 units than it has bytes.
    out.resize(n);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    char16_t* const pBase = &out[0];
    char16_t* d = pBase;
    while (s < e) {
        while (e - s >= 8 && Ascii8(s)) {
            for (int k = 0; k < 8; ++k) d[k] = s[k];
            s += 8;
            d += 8;
        }
        if (s == e) break;
        if (*s < 0x80) {
            *d++ = *s++;
            continue;
        }
        char32_t cp;
        s += DecodeUtf8(s, static_cast<size_t>(e - s), cp);
        if (cp == kIllFormed) {
            *d++ = kReplacement;
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            *d++ = static_cast<char16_t>(0xD800 | (cp >> 10));
            *d++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        } else {
            *d++ = static_cast<char16_t>(cp);
        }
    }
    out.resize(static_cast<size_t>(d - pBase));
}

void Utf16ToUtf8(const char16_t* p, size_t n, std::string& out) {
    out.resize(Utf8Length(p, n));
    char* const pBase = &out[0];
    char* d = pBase;
    const char16_t* s = p;
    const char16_t* const e = p + n;
    while (s < e) {
        while (e - s >= 4 && Ascii4(s)) {
            for (int k = 0; k < 4; ++k) d[k] = static_cast<char>(s[k]);
            s += 4;
            d += 4;
        }
        if (s == e) break;
        const char16_t u = *s++;
        if (u < 0x80) {
            *d++ = static_cast<char>(u);
        } else if (IsHighSurrogate(u) && s < e && IsLowSurrogate(*s)) {
            const char32_t cp =
                0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (*s++ - 0xDC00));
            d = PutUtf8(cp, d);
        } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
            d = PutUtf8(kReplacement, d);
        } else {
            d = PutUtf8(u, d);
        }
    }
}

void Utf8Sanitize(const char* p, size_t n, std::string& out) {
    out.clear();
    const unsigned char* const pBegin = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* s = pBegin;
    const unsigned char* const e = s + n;
    const unsigned char* pRun = s;  // start of the well-formed bytes not yet copied
    while (s < e) {
        while (e - s >= 8 && Ascii8(s)) s += 8;
        if (s == e) break;
        if (*s < 0x80) {
            ++s;
            continue;
        }
        char32_t cp;
        const size_t nLen = DecodeUtf8(s, static_cast<size_t>(e - s), cp);
        if (cp == kIllFormed) {
            if (pRun == pBegin) out.reserve(n + 16);
            out.append(reinterpret_cast<const char*>(pRun), static_cast<size_t>(s - pRun));
            out.append(kReplacementUtf8, 3);
            pRun = s + nLen;
        }
        s += nLen;
    }
    out.append(reinterpret_cast<const char*>(pRun), static_cast<size_t>(e - pRun));
}

}  // namespace vorn
