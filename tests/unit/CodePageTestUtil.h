// Helpers of the code-page tests: text in hex for readable failures, the conversions as one-call
// functions, and iconv over a whole buffer as the reference for the system code page.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "frame/CodePage.h"
#include "frame/CodePageIconv.h"

namespace cptest {

inline std::string Hex(const std::string& s) {
    std::string r;
    char sz[8];
    for (unsigned char c : s) {
        std::snprintf(sz, sizeof sz, "%02X ", c);
        r += sz;
    }
    return r;
}

inline std::string Hex(const std::u16string& s) {
    std::string r;
    char sz[8];
    for (char16_t u : s) {
        std::snprintf(sz, sizeof sz, "%04X ", static_cast<unsigned>(u));
        r += sz;
    }
    return r;
}

// Random UTF-16 text over what matters at the ends of conversion pieces: ASCII, multibyte
// characters, lone surrogates, characters above U+FFFF, and runs without ASCII longer than a
// piece.
inline std::u16string RandomUtf16(std::mt19937& rng, size_t nUnits) {
    std::u16string w;
    while (w.size() < nUnits) {
        switch (rng() % 8) {
            case 0:
                w.append(70000 + rng() % 100, u'\x65E5');
                break;
            case 1:
                w += static_cast<char16_t>(0xD800 + rng() % 0x800);  // a lone surrogate
                break;
            case 2:
                w += u"\U0001F600";
                break;
            case 3:
                w += static_cast<char16_t>(0x80 + rng() % 0xD780);
                break;
            default:
                w += static_cast<char16_t>(0x20 + rng() % 0x60);
        }
    }
    return w;
}

// The iconv path for the system code page, as the conversions went before the tables.
inline std::u16string IconvTo16(const std::string& s) {
    std::u16string w;
    vorn::IconvMbToUtf16(VornGetSystemCodePage(), vorn::SystemCodePageGeneration(), s.data(),
                         s.size(), w);
    return w;
}

inline std::string IconvToMb(const std::u16string& w) {
    std::string s;
    vorn::IconvUtf16ToMb(VornGetSystemCodePage(), vorn::SystemCodePageGeneration(), w.data(),
                         w.size(), s);
    return s;
}

inline std::u16string MbTo16(const std::string& s) {
    std::u16string w;
    vorn::MbToUtf16(s.data(), s.size(), w);
    return w;
}

inline std::string U16ToMb(const std::u16string& w) {
    std::string s;
    vorn::Utf16ToMb(w.data(), w.size(), s);
    return s;
}

inline std::u16string U8To16(const std::string& s) {
    std::u16string w;
    vorn::Utf8ToUtf16(s.data(), s.size(), w);
    return w;
}

inline std::string U16To8(const std::u16string& w) {
    std::string s;
    vorn::Utf16ToUtf8(w.data(), w.size(), s);
    return s;
}

// One iconv conversion of the whole input, '?' for each refused character (a pair counting
// once): the rules without the ASCII fast path, the tables or the splitting into pieces.
inline std::string ReferenceEncode(const char* pszCodePage, const std::u16string& in) {
    iconv_t cd = iconv_open(pszCodePage, "UTF-16LE");
    std::string out(in.size() * 4 + 16, '\0');
    char* pIn = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    size_t nIn = in.size() * 2;
    char* pOut = &out[0];
    size_t nFree = out.size();
    while (iconv(cd, &pIn, &nIn, &pOut, &nFree) == static_cast<size_t>(-1)) {
        EXPECT_NE(E2BIG, errno);
        if (errno == E2BIG) break;
        *pOut++ = '?';
        --nFree;
        const char16_t* p = reinterpret_cast<const char16_t*>(pIn);
        const bool bPair =
            nIn >= 4 && p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF;
        const size_t nSkip = bPair ? 4 : 2;
        pIn += nSkip;
        nIn -= nSkip;
    }
    iconv(cd, nullptr, nullptr, &pOut, &nFree);
    iconv_close(cd);
    out.resize(static_cast<size_t>(pOut - &out[0]));
    return out;
}

// Every conversion of the system code page checked against the iconv path (in hex on
// failure): multibyte to UTF-16 and UTF-8, UTF-16 and UTF-8 to multibyte.
inline void ExpectDecodeAsIconv(const std::string& mb) {
    const std::u16string expected = IconvTo16(mb);
    std::u16string w;
    vorn::MbToUtf16(mb.data(), mb.size(), w);
    if (w != expected) {
        ASSERT_EQ(Hex(expected), Hex(w)) << VornGetSystemCodePage() << ": " << Hex(mb);
    }
    std::string s;
    vorn::MbToUtf8(mb.data(), mb.size(), s);
    if (s != U16To8(expected)) {
        ASSERT_EQ(Hex(U16To8(expected)), Hex(s)) << VornGetSystemCodePage() << ": " << Hex(mb);
    }
}

inline void ExpectEncodeAsIconv(const std::u16string& wide) {
    const std::string expected = IconvToMb(wide);
    std::string s;
    vorn::Utf16ToMb(wide.data(), wide.size(), s);
    if (s != expected) {
        ASSERT_EQ(Hex(expected), Hex(s)) << VornGetSystemCodePage() << ": " << Hex(wide);
    }
}

inline void ExpectUtf8EncodeAsIconv(const std::string& utf8) {
    const std::string expected = IconvToMb(U8To16(utf8));
    std::string s;
    vorn::Utf8ToMb(utf8.data(), utf8.size(), s);
    if (s != expected) {
        ASSERT_EQ(Hex(expected), Hex(s)) << VornGetSystemCodePage() << ": " << Hex(utf8);
    }
}

}  // namespace cptest
