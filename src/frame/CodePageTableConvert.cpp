// The system code page conversions over the tables. They follow the iconv path's rules: each
// byte or lead+trail pair that iconv refuses gives U+FFFD and the conversion goes on at the next
// byte; a lead byte cut off by the end of the input gives one U+FFFD; each character that the
// code page cannot hold gives one '?', a surrogate pair counting once and a lone surrogate too.
// Characters above U+FFFF are rare and are asked of iconv one by one.
#include <vorntag/VornCodePage.h>

#include <algorithm>
#include <cstring>

#include "frame/CodePage.h"
#include "frame/CodePageIconv.h"
#include "frame/CodePageTable.h"
#include "frame/UtfCore.h"

namespace vorn {
namespace {

using utf::Ascii4;
using utf::Ascii8;
using utf::kReplacement;

// Input is converted in blocks. Each block's loop writes without checks into room for the most
// that its characters can give (kPerUnit output units for each input unit), plus kSlack for the
// stores of 4 or 8 bytes at once; a character begun in the block may end beyond it. An input of
// one block goes through a buffer on the stack, which spares the string's growth and zero-fill
// for the many short values.
constexpr size_t kBlock = 1024;
constexpr size_t kSlack = 16;
constexpr uint32_t kReplacementUtf8 = 0xEF | 0xBF << 8 | 0xBD << 16 | 3u << 24;  // as in the tables

#define VORN_UNLIKELY(x) __builtin_expect(!!(x), 0)

// Runs fnBlock(s, pStop, d) -> new d over the blocks of s[0..n). fnBlock returns nullptr for a
// character that needs more room than counted; then the result is fnFallback(out).
template <size_t kPerUnit, class C, class In, class FnBlock, class FnFallback>
void ConvertBlocks(const In* s, size_t n, size_t nGuess, std::basic_string<C>& out, FnBlock fnBlock,
                   FnFallback fnFallback) {
    const In* const e = s + n;
    if (n <= kBlock) {
        C acBuffer[kBlock * kPerUnit + kSlack];
        C* const d = fnBlock(s, e, acBuffer);
        if (d == nullptr) return fnFallback(out);
        out.assign(acBuffer, static_cast<size_t>(d - acBuffer));
        return;
    }
    out.resize(std::max(nGuess, kBlock * kPerUnit) + kSlack);
    size_t nAt = 0;
    while (s < e) {
        const In* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        const size_t nRoom = kPerUnit * static_cast<size_t>(pStop - s) + kSlack;
        if (out.size() - nAt < nRoom) out.resize(std::max(out.size() * 2, nAt + nRoom));
        C* const d = fnBlock(s, pStop, &out[nAt]);
        if (d == nullptr) return fnFallback(out);
        nAt = static_cast<size_t>(d - &out[0]);
    }
    out.resize(nAt);
}

// Writes the UTF-8 bytes of a table entry (4 written, the length kept).
inline char* PutEntryUtf8(uint32_t nEntry, char* d) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(d, &nEntry, sizeof nEntry);
#else
    d[0] = static_cast<char>(nEntry);
    d[1] = static_cast<char>(nEntry >> 8);
    d[2] = static_cast<char>(nEntry >> 16);
#endif
    return d + ((nEntry >> 24) & 3);
}

inline char* PutEntryMb(uint16_t nEntry, char* d) {
    d[0] = static_cast<char>(nEntry & 0xFF);
    d[1] = static_cast<char>(nEntry >> 8);
    return d + (nEntry > 0xFF ? 2 : 1);
}

// Copies ASCII from s 8 bytes at a time while they last.
inline char* CopyAscii8(const unsigned char*& s, const unsigned char* pStop, char* d) {
    while (pStop - s >= 8 && Ascii8(s)) {
        std::memcpy(d, s, 8);
        s += 8;
        d += 8;
    }
    return d;
}

// The code point of a well-formed three-byte sequence at p (the bulk of CJK text), else 0.
inline char32_t ThreeByteUtf8(const unsigned char* p) {
    if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    const char32_t cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) ? 0 : cp;  // overlong, surrogate
}

// A character above U+FFFF as iconv encodes it (perhaps as nothing) or '?'; nullptr when its
// bytes are more than the 4 that the block counted for it.
char* PutSupplementary(char32_t cp, char* d) {
    cp -= 0x10000;
    const char16_t awPair[2] = {static_cast<char16_t>(0xD800 | (cp >> 10)),
                                static_cast<char16_t>(0xDC00 | (cp & 0x3FF))};
    char abBytes[16];
    size_t nBytes;
    if (!IconvEncodeChar(VornGetSystemCodePage(), SystemCodePageGeneration(), awPair, 2, abBytes,
                         sizeof abBytes, nBytes)) {
        *d++ = '?';
        return d;
    }
    if (nBytes > 4) return nullptr;
    std::memcpy(d, abBytes, nBytes);
    return d + nBytes;
}

// The blocks' loops. Each steps over a refused pair in a branch of its own rather than by
// arithmetic on the loaded entry, so that the next character's address never waits for a table
// load; ASCII is taken 8 bytes (4 units) at a time where it starts.

char16_t* DecodeBlock16(const CDecodeTable& t, const unsigned char*& pIn,
                        const unsigned char* pStop, const unsigned char* e, char16_t* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint32_t* const pnSingle = t.m_anSingle;
    const char16_t* const pwPair = t.m_pwPair;
    while (s < pStop) {
        if (*s < 0x80) {
            while (pStop - s >= 8 && Ascii8(s)) {
                for (int k = 0; k < 8; ++k) d[k] = s[k];
                s += 8;
                d += 8;
            }
            if (s == pStop) break;
        }
        const uint32_t nSingle = pnSingle[*s];
        if ((nSingle & kTableLeadBit) == 0) {
            *d++ = static_cast<char16_t>(nSingle);
            ++s;
            continue;
        }
        if (VORN_UNLIKELY(e - s < 2)) {
            *d++ = kReplacement;
            ++s;
            continue;
        }
        const char16_t w = pwPair[(nSingle & kTableRowMask) + s[1]];
        if (VORN_UNLIKELY(w == kTableInvalid)) {
            *d++ = kReplacement;
            ++s;
            continue;
        }
        *d++ = w;
        s += 2;
    }
    pIn = s;
    return d;
}

char* DecodeBlock8(const CDecodeTable& t, const unsigned char*& pIn, const unsigned char* pStop,
                   const unsigned char* e, char* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint32_t* const pnSingle = t.m_anSingleUtf8;
    const uint32_t* const pnPair = t.m_pnPairUtf8;
    while (s < pStop) {
        if (*s < 0x80) {
            d = CopyAscii8(s, pStop, d);
            if (s == pStop) break;
        }
        const uint32_t nSingle = pnSingle[*s];
        if ((nSingle & kTableLeadBit) == 0) {
            d = PutEntryUtf8(nSingle, d);
            ++s;
            continue;
        }
        if (VORN_UNLIKELY(e - s < 2)) {
            d = PutEntryUtf8(kReplacementUtf8, d);
            ++s;
            continue;
        }
        const uint32_t nPair = pnPair[(nSingle & kTableRowMask) + s[1]];
        if (VORN_UNLIKELY(nPair & kTableInvalidBit)) {
            d = PutEntryUtf8(kReplacementUtf8, d);
            ++s;
            continue;
        }
        d = PutEntryUtf8(nPair, d);
        s += 2;
    }
    pIn = s;
    return d;
}

char* EncodeBlock16(const CEncodeTable& t, const char16_t*& pIn, const char16_t* pStop,
                    const char16_t* e, char* d) {
    const char16_t* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint16_t* const pnUnit = t.m_anUnit;
    while (s < pStop) {
        if (*s < 0x80) {
            while (pStop - s >= 4 && Ascii4(s)) {
                for (int k = 0; k < 4; ++k) d[k] = static_cast<char>(s[k]);
                s += 4;
                d += 4;
            }
            if (s == pStop) break;
        }
        const char16_t u = *s++;
        if (!utf::IsSurrogate(u)) {
            d = PutEntryMb(pnUnit[u], d);
        } else if (utf::IsHighSurrogate(u) && s < e && utf::IsLowSurrogate(*s)) {
            const char32_t cp = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (*s++ - 0xDC00u);
            d = PutSupplementary(cp, d);
            if (d == nullptr) return nullptr;
        } else {
            *d++ = '?';
        }
    }
    pIn = s;
    return d;
}

char* EncodeBlock8(const CEncodeTable& t, const unsigned char*& pIn, const unsigned char* pStop,
                   const unsigned char* e, char* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint16_t* const pnUnit = t.m_anUnit;
    while (s < pStop) {
        if (*s < 0x80) {
            d = CopyAscii8(s, pStop, d);
            if (s == pStop) break;
            if (*s < 0x80) {
                *d++ = static_cast<char>(*s++);
                continue;
            }
        }
        char32_t cp = e - s >= 3 ? ThreeByteUtf8(s) : 0;
        if (cp != 0) {
            s += 3;
        } else {
            s += utf::DecodeUtf8(s, static_cast<size_t>(e - s), cp);
            if (cp == utf::kIllFormed) cp = kReplacement;
        }
        if (cp < 0x10000) {
            d = PutEntryMb(pnUnit[cp], d);
        } else {
            d = PutSupplementary(cp, d);
            if (d == nullptr) return nullptr;
        }
    }
    pIn = s;
    return d;
}

#undef VORN_UNLIKELY

}  // namespace

void TableMbToUtf16(const CDecodeTable& t, const char* p, size_t n, std::u16string& out) {
    // No byte gives more than one unit, and the ASCII stores stay within the bytes they copy:
    // one pass over the whole input into a string of its length.
    out.resize(n);
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    char16_t* const pBase = &out[0];
    out.resize(static_cast<size_t>(DecodeBlock16(t, s, e, e, pBase) - pBase));
}

void TableMbToUtf8(const CDecodeTable& t, const char* p, size_t n, std::string& out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    ConvertBlocks<3>(
        s, n, n + n / 2, out,
        [&](const unsigned char*& pIn, const unsigned char* pStop, char* d) {
            return DecodeBlock8(t, pIn, pStop, e, d);
        },
        [](std::string&) {});
}

void TableUtf16ToMb(const CEncodeTable& t, const char16_t* p, size_t n, std::string& out) {
    ConvertBlocks<2>(
        p, n, n + n / 2, out,
        [&](const char16_t*& pIn, const char16_t* pStop, char* d) {
            return EncodeBlock16(t, pIn, pStop, p + n, d);
        },
        [&](std::string& s) {
            IconvUtf16ToMb(VornGetSystemCodePage(), SystemCodePageGeneration(), p, n, s);
        });
}

void TableUtf8ToMb(const CEncodeTable& t, const char* p, size_t n, std::string& out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    ConvertBlocks<2>(
        s, n, n, out,
        [&](const unsigned char*& pIn, const unsigned char* pStop, char* d) {
            return EncodeBlock8(t, pIn, pStop, e, d);
        },
        [&](std::string& r) {
            std::u16string wide;
            Utf8ToUtf16(p, n, wide);
            IconvUtf16ToMb(VornGetSystemCodePage(), SystemCodePageGeneration(), wide.data(),
                           wide.size(), r);
        });
}

}  // namespace vorn
