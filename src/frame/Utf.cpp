// UTF-8 <-> UTF-16 by hand: every file read or written in either form passes through here, so
// these are tight loops with an ASCII fast path. Ill-formed input becomes U+FFFD, one for each
// maximal ill-formed subsequence (UTF-8) or lone surrogate (UTF-16).
#include "frame/CodePage.h"

#include <algorithm>

#include "frame/UtfCore.h"

namespace vorn {
namespace {

using utf::DecodeUtf8;
using utf::IsHighSurrogate;
using utf::IsLowSurrogate;
using utf::IsSurrogate;
using utf::kIllFormed;
using utf::kReplacement;
using utf::Load32Le;
using utf::NarrowAsciiRun;
using utf::PutUtf8;
using utf::ThreeByteUtf8;
using utf::WellFormedUtf8Prefix;
using utf::WidenAsciiRun;

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// The conversions run over blocks of kBlock input units, each into room for the most that its
// units can give plus kSlack for the stores of up to 16 units at once; the string grows a block
// at a time, so that the zero-fill of resize touches only room about to be written.
constexpr size_t kBlock = 4096;
constexpr size_t kSlack = 16;
// Inputs up to this length go through a buffer on the stack, which spares a short result the
// heap when it fits in the string itself.
constexpr size_t kShort = 256;

// Makes room in out for nNeed units behind its first nAt; returns where they go.
template <class C>
C* RoomBehind(std::basic_string<C>& out, size_t nAt, size_t nNeed) {
    if (out.size() < nAt + nNeed) out.resize(nAt + nNeed);
    return &out[nAt];
}

// UTF-8 s[0..pStop) (a character may run on to e) as UTF-16; no sequence yields more units
// than it has bytes.
char16_t* Utf8BlockToUtf16(const unsigned char*& pIn, const unsigned char* pStop,
                           const unsigned char* e, char16_t* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    // Below pFast, four bytes can be read.
    const unsigned char* const pFast = e - s >= 4 ? std::min(pStop, e - 3) : s;
    while (s < pStop) {
        if (*s < 0x80) {
            d = WidenAsciiRun(s, pStop, e, d);
            if (s >= pStop) break;
        }
        char32_t cp;
        while (s < pFast && ThreeByteUtf8(Load32Le(s), cp)) {
            *d++ = static_cast<char16_t>(cp);
            s += 3;
        }
        if (s >= pStop || *s < 0x80) continue;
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
    pIn = s;
    return d;
}

// UTF-16 s[0..pStop) (a pair may run on to e) as UTF-8: at most 3 bytes a unit.
char* Utf16BlockToUtf8(const char16_t*& pIn, const char16_t* pStop, const char16_t* e, char* d) {
    const char16_t* s = pIn;  // a local: the stores through d could alias a referenced pointer
    while (s < pStop) {
        if (*s < 0x80) {
            d = NarrowAsciiRun(s, pStop, e, d);
            if (s >= pStop) break;
        }
        do {
            const char16_t u = *s++;
            if (!IsSurrogate(u)) {
                d = PutUtf8(u, d);
            } else if (IsHighSurrogate(u) && s < e && IsLowSurrogate(*s)) {
                const char32_t cp =
                    0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | (*s++ - 0xDC00));
                d = PutUtf8(cp, d);
            } else {
                d = PutUtf8(kReplacement, d);
            }
        } while (s < pStop && *s >= 0x80);
    }
    pIn = s;
    return d;
}

}  // namespace

void Utf8ToUtf16(const char* p, size_t n, std::u16string& out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    if (n <= kShort) {
        char16_t awBuffer[kShort + kSlack];
        out.assign(awBuffer, static_cast<size_t>(Utf8BlockToUtf16(s, e, e, awBuffer) - awBuffer));
        return;
    }
    out.clear();
    if (out.capacity() < n + kSlack) out.reserve(n + kSlack);
    size_t nAt = 0;
    while (s < e) {
        const unsigned char* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        char16_t* const d = RoomBehind(out, nAt, static_cast<size_t>(pStop - s) + kSlack);
        nAt += static_cast<size_t>(Utf8BlockToUtf16(s, pStop, e, d) - d);
    }
    out.resize(nAt);
}

void Utf16ToUtf8(const char16_t* p, size_t n, std::string& out) {
    const char16_t* s = p;
    const char16_t* const e = p + n;
    if (n <= kShort) {
        char acBuffer[3 * kShort + kSlack];
        out.assign(acBuffer, static_cast<size_t>(Utf16BlockToUtf8(s, e, e, acBuffer) - acBuffer));
        return;
    }
    out.clear();
    if (out.capacity() < n + n / 2 + kSlack) out.reserve(n + n / 2 + kSlack);
    size_t nAt = 0;
    while (s < e) {
        const char16_t* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        char* const d = RoomBehind(out, nAt, 3 * static_cast<size_t>(pStop - s) + kSlack);
        nAt += static_cast<size_t>(Utf16BlockToUtf8(s, pStop, e, d) - d);
    }
    out.resize(nAt);
}

void Utf8Sanitize(const char* p, size_t n, std::string& out) {
    out.clear();
    const unsigned char* const pBegin = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* s = pBegin;
    const unsigned char* const e = s + n;
    const unsigned char* pRun = s;  // start of the well-formed bytes not yet copied
    for (;;) {
        s += WellFormedUtf8Prefix(s, static_cast<size_t>(e - s));
        if (s == e) break;
        char32_t cp;
        const size_t nLen = DecodeUtf8(s, static_cast<size_t>(e - s), cp);
        if (pRun == pBegin) out.reserve(n + 16);
        out.append(reinterpret_cast<const char*>(pRun), static_cast<size_t>(s - pRun));
        out.append(kReplacementUtf8, 3);
        s += nLen;
        pRun = s;
    }
    out.append(reinterpret_cast<const char*>(pRun), static_cast<size_t>(e - pRun));
}

}  // namespace vorn
