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

using utf::CopyAsciiRun;
using utf::kReplacement;
using utf::Load32Le;
using utf::NarrowAscii16;
using utf::NarrowAsciiRun;
using utf::NonSurrogatesThroughLastNonAscii8;
using utf::ThreeByteUtf8;
using utf::WidenAsciiRun;

// Input is converted in blocks. Each block's loop writes without checks into room for the most
// that its characters can give (kPerUnit output units for each input unit), plus kSlack for the
// stores of up to 16 units at once; a character begun in the block may end beyond it, and an
// ASCII run may too, by less than 16 units. An input of one block goes through a buffer on the
// stack, which spares the string's growth for the many short values.
constexpr size_t kBlock = 1024;
constexpr size_t kSlack = 16;
static_assert(2 * kBlock + kSlack == kTableRoomAhead, "the room asked of a CMbRoom");
constexpr uint32_t kReplacementUtf8 = 0xEF | 0xBF << 8 | 0xBD << 16 | 3u << 24;  // as in the tables

#define VORN_LIKELY(x) __builtin_expect(!!(x), 1)
#define VORN_UNLIKELY(x) __builtin_expect(!!(x), 0)

// Runs fnBlock(s, pStop, d) -> new d over the blocks of s[0..e), each written behind the nAt
// units of the buffer that fnRoom(nAt, nNeed) returns with room for nNeed more. False when a
// block returns nullptr: a character needs more room than counted.
template <size_t kPerUnit, class C, class In, class FnRoom, class FnBlock>
bool RunBlocks(const In* s, const In* e, size_t& nAt, FnRoom fnRoom, FnBlock fnBlock) {
    while (s < e) {
        const In* const pStop = s + std::min(kBlock, static_cast<size_t>(e - s));
        C* const pBase = fnRoom(nAt, kPerUnit * static_cast<size_t>(pStop - s) + kSlack);
        C* const d = fnBlock(s, pStop, pBase + nAt);
        if (d == nullptr) return false;
        nAt = static_cast<size_t>(d - pBase);
    }
    return true;
}

// The conversion of s[0..n) into out, or fnFallback(out)'s when a block fails. The string grows
// a block at a time, so that the zero-fill of resize touches only room that is about to be
// written, while it is in the cache.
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
    out.clear();
    if (out.capacity() < nGuess + kSlack) out.reserve(nGuess + kSlack);
    const auto fnRoom = [&out](size_t nKeep, size_t nNeed) {
        if (out.size() < nKeep + nNeed) out.resize(nKeep + nNeed);
        return &out[0];
    };
    size_t nAt = 0;
    if (!RunBlocks<kPerUnit, C>(s, e, nAt, fnRoom, fnBlock)) return fnFallback(out);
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

// Writes a unit's entry (2 bytes written). The length is taken by a branch, which the
// processor predicts, so that the next character's store waits for no table load.
inline char* PutEntryMb(uint16_t nEntry, char* d) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(d, &nEntry, sizeof nEntry);
#else
    d[0] = static_cast<char>(nEntry & 0xFF);
    d[1] = static_cast<char>(nEntry >> 8);
#endif
    if (VORN_LIKELY(nEntry > 0xFF)) return d + 2;
    return d + 1;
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

// The blocks' loops: an ASCII run, then a run of the commonest kind of other character (a pair
// that the table holds, a well-formed three-byte sequence), then one character of any other
// kind. A refused pair leaves the run rather than being stepped over by arithmetic on the
// loaded entry, so that the next character's address never waits for a table load.

// A byte of the code page that is no lead byte of a pair that the table holds (a single byte, a
// refused pair, a lead byte at the end), as DecodeBlock16 gives it; s at the next character.
char16_t* DecodeOther16(const CDecodeTable& t, const unsigned char*& s, const unsigned char* e,
                        char16_t* d) {
    const uint32_t nSingle = t.m_anSingle[*s];
    if ((nSingle & kTableLeadBit) == 0) {
        *d = static_cast<char16_t>(nSingle);
        ++s;
        return d + 1;
    }
    const char16_t w = e - s >= 2 ? t.m_pwPair[(nSingle & kTableRowMask) + s[1]] : kTableInvalid;
    *d = w == kTableInvalid ? kReplacement : w;
    s += w == kTableInvalid ? 1 : 2;
    return d + 1;
}

char16_t* DecodeBlock16(const CDecodeTable& t, const unsigned char*& pIn,
                        const unsigned char* pStop, const unsigned char* e, char16_t* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint32_t* const pnSingle = t.m_anSingle;
    const char16_t* const pwPair = t.m_pwPair;
    // Below pFast, a trail byte can be read.
    const unsigned char* const pFast = e - s >= 2 ? std::min(pStop, e - 1) : s;
    while (s < pStop) {
        if (*s < 0x80) {
            d = WidenAsciiRun(s, pStop, e, d);
            if (s >= pStop) break;
        }
        while (s < pFast && *s >= 0x80) {
            const uint32_t nSingle = pnSingle[s[0]];
            if ((nSingle & kTableLeadBit) == 0) break;
            const char16_t w = pwPair[(nSingle & kTableRowMask) + s[1]];
            if (VORN_UNLIKELY(w == kTableInvalid)) break;
            *d++ = w;
            s += 2;
        }
        if (s >= pStop || *s < 0x80) continue;
        d = DecodeOther16(t, s, e, d);
    }
    pIn = s;
    return d;
}

// The same as DecodeOther16 toward UTF-8.
char* DecodeOther8(const CDecodeTable& t, const unsigned char*& s, const unsigned char* e,
                   char* d) {
    const uint32_t nSingle = t.m_anSingleUtf8[*s];
    if ((nSingle & kTableLeadBit) == 0) {
        ++s;
        return PutEntryUtf8(nSingle, d);
    }
    const uint32_t nPair =
        e - s >= 2 ? t.m_pnPairUtf8[(nSingle & kTableRowMask) + s[1]] : kTableInvalidBit;
    if (nPair & kTableInvalidBit) {
        ++s;
        return PutEntryUtf8(kReplacementUtf8, d);
    }
    s += 2;
    return PutEntryUtf8(nPair, d);
}

char* DecodeBlock8(const CDecodeTable& t, const unsigned char*& pIn, const unsigned char* pStop,
                   const unsigned char* e, char* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint32_t* const pnSingle = t.m_anSingleUtf8;
    const uint32_t* const pnPair = t.m_pnPairUtf8;
    const unsigned char* const pFast = e - s >= 2 ? std::min(pStop, e - 1) : s;
    while (s < pStop) {
        if (*s < 0x80) {
            d = CopyAsciiRun(s, pStop, e, d);
            if (s >= pStop) break;
        }
        while (s < pFast && *s >= 0x80) {
            const uint32_t nSingle = pnSingle[s[0]];
            if ((nSingle & kTableLeadBit) == 0) break;
            const uint32_t nPair = pnPair[(nSingle & kTableRowMask) + s[1]];
            if (VORN_UNLIKELY(nPair & kTableInvalidBit)) break;
            d = PutEntryUtf8(nPair, d);
            s += 2;
        }
        if (s >= pStop || *s < 0x80) continue;
        d = DecodeOther8(t, s, e, d);
    }
    pIn = s;
    return d;
}

char* EncodeBlock16(const CEncodeTable& t, const char16_t*& pIn, const char16_t* pStop,
                    const char16_t* e, char* d) {
    const char16_t* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint16_t* const pnUnit = t.m_anUnit;
    // Below pWide, sixteen units of the block can be read: ASCII is taken sixteen units at a
    // time, and from a unit that is not, up to eight units over the table without a test each
    // (ASCII stands for itself there too) while no surrogate comes. The block's last units go
    // one at a time.
    const char16_t* const pWide = pStop - s >= 16 ? pStop - 15 : s;
    while (s < pWide) {
        const size_t nAscii = NarrowAscii16(s, d);
        s += nAscii;
        d += nAscii;
        if (nAscii == 16 || s >= pWide) continue;
        const size_t nPlain = NonSurrogatesThroughLastNonAscii8(s);
        for (size_t j = 0; j < nPlain; ++j) d = PutEntryMb(pnUnit[s[j]], d);
        s += nPlain;
        if (nPlain != 0) continue;
        const char16_t u = *s++;
        if (utf::IsHighSurrogate(u) && utf::IsLowSurrogate(*s)) {
            const char32_t cp = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (*s++ - 0xDC00u);
            d = PutSupplementary(cp, d);
            if (d == nullptr) return nullptr;
        } else {
            *d++ = '?';
        }
    }
    while (s < pStop) {
        if (*s < 0x80) {
            d = NarrowAsciiRun(s, pStop, e, d);
            if (s >= pStop) break;
        }
        do {
            const char16_t u = *s++;
            if (VORN_LIKELY(!utf::IsSurrogate(u))) {
                d = PutEntryMb(pnUnit[u], d);
            } else if (utf::IsHighSurrogate(u) && s < e && utf::IsLowSurrogate(*s)) {
                const char32_t cp = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (*s++ - 0xDC00u);
                d = PutSupplementary(cp, d);
                if (d == nullptr) return nullptr;
            } else {
                *d++ = '?';
            }
        } while (s < pStop && *s >= 0x80);
    }
    pIn = s;
    return d;
}

// A character of UTF-8 other than a well-formed three-byte one, or ill-formed bytes.
char* EncodeOtherUtf8(const uint16_t* pnUnit, const unsigned char*& s, const unsigned char* e,
                      char* d) {
    char32_t cp;
    s += utf::DecodeUtf8(s, static_cast<size_t>(e - s), cp);
    if (cp == utf::kIllFormed) cp = kReplacement;
    if (cp < 0x10000) return PutEntryMb(pnUnit[cp], d);
    return PutSupplementary(cp, d);
}

char* EncodeBlock8(const CEncodeTable& t, const unsigned char*& pIn, const unsigned char* pStop,
                   const unsigned char* e, char* d) {
    const unsigned char* s = pIn;  // a local: the stores through d could alias a referenced pointer
    const uint16_t* const pnUnit = t.m_anUnit;
    // Below pFast, four bytes can be read.
    const unsigned char* const pFast = e - s >= 4 ? std::min(pStop, e - 3) : s;
    while (s < pStop) {
        if (*s < 0x80) {
            d = CopyAsciiRun(s, pStop, e, d);
            if (s >= pStop) break;
        }
        char32_t cp;
        while (s < pFast && ThreeByteUtf8(Load32Le(s), cp)) {
            d = PutEntryMb(pnUnit[cp], d);
            s += 3;
        }
        if (s >= pStop || *s < 0x80) continue;
        d = EncodeOtherUtf8(pnUnit, s, e, d);
        if (d == nullptr) return nullptr;
    }
    pIn = s;
    return d;
}

#undef VORN_LIKELY
#undef VORN_UNLIKELY

}  // namespace

void TableMbToUtf16(const CDecodeTable& t, const char* p, size_t n, std::u16string& out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    ConvertBlocks<1>(
        s, n, n, out,
        [&](const unsigned char*& pIn, const unsigned char* pStop, char16_t* d) {
            return DecodeBlock16(t, pIn, pStop, e, d);
        },
        [](std::u16string&) {});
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

bool TableUtf16ToMbInto(const CEncodeTable& t, const char16_t* p, size_t n, CMbRoom& room,
                        size_t& nAt) {
    const char16_t* const e = p + n;
    return RunBlocks<2, char>(
        p, e, nAt, [&room](size_t nKeep, size_t nNeed) { return room.Room(nKeep, nNeed); },
        [&](const char16_t*& pIn, const char16_t* pStop, char* d) {
            return EncodeBlock16(t, pIn, pStop, e, d);
        });
}

bool TableUtf8ToMbInto(const CEncodeTable& t, const char* p, size_t n, CMbRoom& room, size_t& nAt) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char* const e = s + n;
    return RunBlocks<2, char>(
        s, e, nAt, [&room](size_t nKeep, size_t nNeed) { return room.Room(nKeep, nNeed); },
        [&](const unsigned char*& pIn, const unsigned char* pStop, char* d) {
            return EncodeBlock8(t, pIn, pStop, e, d);
        });
}

}  // namespace vorn
