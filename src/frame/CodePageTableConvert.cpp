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

// Input is taken in blocks; before each, the output gets room for the most the block can give,
// so that the loops inside write without checks.
constexpr size_t kBlock = 1024;
constexpr size_t kSlack = 16;  // the loops store 4 or 8 bytes at a time
constexpr uint32_t kReplacementUtf8 = 0xEF | 0xBF << 8 | 0xBD << 16 | 3u << 24;  // as in the tables

// The output string and a write position in it; cut to size at the end.
template <class C>
class CGrowOut {
  public:
    CGrowOut(std::basic_string<C>& s, size_t nGuess) : m_s(s) { m_s.resize(nGuess + kSlack); }
    C* Begin() { return &m_s[0]; }
    // The write position d, moved to where at least nMore units are free behind it.
    C* Room(C* d, size_t nMore) {
        const size_t nAt = static_cast<size_t>(d - Begin());
        if (m_s.size() - nAt < nMore + kSlack)
            m_s.resize(std::max(m_s.size() * 2, nAt + nMore + kSlack));
        return Begin() + nAt;
    }
    void Finish(C* d) { m_s.resize(static_cast<size_t>(d - Begin())); }

  private:
    std::basic_string<C>& m_s;
};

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

// The code point of a well-formed three-byte sequence at p (the bulk of CJK text), else 0.
inline char32_t ThreeByteUtf8(const unsigned char* p) {
    if ((p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    const char32_t cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) ? 0 : cp;  // overlong, surrogate
}

// A character above U+FFFF, as iconv encodes it (perhaps as nothing) or '?'.
char* PutSupplementary(const char16_t (&awPair)[2], CGrowOut<char>& out, char* d) {
    char abBytes[16];
    size_t nBytes;
    if (!IconvEncodeChar(VornGetSystemCodePage(), SystemCodePageGeneration(), awPair, 2, abBytes,
                         sizeof abBytes, nBytes)) {
        *d++ = '?';
        return d;
    }
    // The block's room counts 4 bytes for the character; beyond them, room for the rest of it.
    if (nBytes > 4) d = out.Room(d, nBytes + 2 * kBlock);
    std::memcpy(d, abBytes, nBytes);
    return d + nBytes;
}

}  // namespace

// The decoding loops step over a refused pair in a branch of its own rather than by arithmetic
// on the loaded entry, so that the next character's address never waits for the table load.
#define VORN_UNLIKELY(x) __builtin_expect(!!(x), 0)

void TableMbToUtf16(const CDecodeTable& t, const char* p, size_t n, std::u16string& out) {
    out.resize(n);  // no byte gives more than one unit
    const char16_t* const pwSingle = t.m_awSingle;
    const uint16_t* const pnRow = t.m_anRow;
    const char16_t* const pwPair = t.m_pwPair;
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
        const char16_t u = pwSingle[*s];
        if (u != kTableLead) {
            *d++ = u;
            ++s;
            continue;
        }
        if (VORN_UNLIKELY(e - s < 2)) {
            *d++ = kReplacement;
            break;
        }
        const char16_t w = pwPair[size_t{pnRow[*s]} * 256 + s[1]];
        if (VORN_UNLIKELY(w == kTableInvalid)) {
            *d++ = kReplacement;
            ++s;
            continue;
        }
        *d++ = w;
        s += 2;
    }
    out.resize(static_cast<size_t>(d - pBase));
}

void TableMbToUtf8(const CDecodeTable& t, const char* p, size_t n, std::string& out) {
    CGrowOut<char> buf(out, n + n / 2);
    const uint32_t* const pnSingle = t.m_anSingleUtf8;
    const uint16_t* const pnRow = t.m_anRow;
    const uint32_t* const pnPair = t.m_pnPairUtf8;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    char* d = buf.Begin();
    while (s < e) {
        const unsigned char* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        d = buf.Room(d, 3 * static_cast<size_t>(pStop - s));  // at most 3 bytes a byte
        while (s < pStop) {
            while (pStop - s >= 8 && Ascii8(s)) {
                std::memcpy(d, s, 8);
                s += 8;
                d += 8;
            }
            if (s == pStop) break;
            const uint32_t nSingle = pnSingle[*s];
            if ((nSingle & kTableLead8) == 0) {
                d = PutEntryUtf8(nSingle, d);
                ++s;
                continue;
            }
            if (VORN_UNLIKELY(e - s < 2)) {
                d = PutEntryUtf8(kReplacementUtf8, d);
                ++s;
                continue;
            }
            const uint32_t nPair = pnPair[size_t{pnRow[*s]} * 256 + s[1]];
            if (VORN_UNLIKELY(nPair & kTableInvalid8)) {
                d = PutEntryUtf8(kReplacementUtf8, d);
                ++s;
                continue;
            }
            d = PutEntryUtf8(nPair, d);
            s += 2;
        }
    }
    buf.Finish(d);
}

void TableUtf16ToMb(const CEncodeTable& t, const char16_t* p, size_t n, std::string& out) {
    CGrowOut<char> buf(out, n + n / 2);
    const uint16_t* const pnUnit = t.m_anUnit;
    const char16_t* s = p;
    const char16_t* const e = p + n;
    char* d = buf.Begin();
    while (s < e) {
        const char16_t* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        d = buf.Room(d, 2 * static_cast<size_t>(pStop - s));  // at most 2 bytes a unit
        while (s < pStop) {
            while (pStop - s >= 4 && Ascii4(s)) {
                for (int k = 0; k < 4; ++k) d[k] = static_cast<char>(s[k]);
                s += 4;
                d += 4;
            }
            if (s == pStop) break;
            const char16_t u = *s++;
            if (!utf::IsSurrogate(u)) {
                d = PutEntryMb(pnUnit[u], d);
            } else if (utf::IsHighSurrogate(u) && s < e && utf::IsLowSurrogate(*s)) {
                const char16_t awPair[2] = {u, *s++};
                d = PutSupplementary(awPair, buf, d);
            } else {
                *d++ = '?';
            }
        }
    }
    buf.Finish(d);
}

void TableUtf8ToMb(const CEncodeTable& t, const char* p, size_t n, std::string& out) {
    CGrowOut<char> buf(out, n);
    const uint16_t* const pnUnit = t.m_anUnit;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    char* d = buf.Begin();
    while (s < e) {
        const unsigned char* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        d = buf.Room(d, 2 * static_cast<size_t>(pStop - s));  // at most 2 bytes a byte
        while (s < pStop) {
            while (pStop - s >= 8 && Ascii8(s)) {
                std::memcpy(d, s, 8);
                s += 8;
                d += 8;
            }
            if (s == pStop) break;
            if (*s < 0x80) {
                *d++ = static_cast<char>(*s++);
                continue;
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
                cp -= 0x10000;
                const char16_t awPair[2] = {static_cast<char16_t>(0xD800 | (cp >> 10)),
                                            static_cast<char16_t>(0xDC00 | (cp & 0x3FF))};
                d = PutSupplementary(awPair, buf, d);
            }
        }
    }
    buf.Finish(d);
}

#undef VORN_UNLIKELY

}  // namespace vorn
