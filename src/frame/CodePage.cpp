// The process-wide system code page and the conversions over it, including the platform-shaped
// MultiByteToWideChar / WideCharToMultiByte.
#include "frame/CodePage.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "frame/CodePageIconv.h"
#include "frame/CodePageTable.h"

namespace vorn {

// CP932 lead bytes (0x81-0x9F, 0xE0-0xFC), in force from program start: statically initialised
// so that code running before main already sees them.
// clang-format off
unsigned char g_abLeadByte[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x70
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xA0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xB0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xC0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0xD0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0xE0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0,  // 0xF0
};
// clang-format on

namespace {

// Longer names are no code page iconv knows; the bound keeps the name in static storage.
constexpr size_t kMaxCodePageName = 128;

char g_szCodePage[kMaxCodePageName] = "CP932";
bool g_bUtf8 = false;
// Bumped on every change so that each thread reopens its cached iconv descriptors.
std::atomic<unsigned> g_nGeneration{1};

char AsciiUpper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}

bool IsUtf8Name(const char* pszName) {
    static const char* const kNames[] = {"UTF-8", "UTF8"};
    for (const char* pszUtf8 : kNames) {
        size_t i = 0;
        while (pszName[i] != '\0' && AsciiUpper(pszName[i]) == pszUtf8[i]) ++i;
        if (pszName[i] == '\0' && pszUtf8[i] == '\0') return true;
    }
    return false;
}

unsigned Generation() {
    return g_nGeneration.load(std::memory_order_relaxed);
}

}  // namespace

bool SystemCodePageIsUtf8() {
    return g_bUtf8;
}

unsigned SystemCodePageGeneration() {
    return Generation();
}

bool JoinsBefore(unsigned char ch) {
    if (ch >= 0x80) return false;
    if (g_bUtf8) return true;
    const CDecodeTable* t = SystemDecodeTable();
    return t && (t->m_anNoTrail[ch / 64] >> (ch % 64) & 1) != 0;
}

void MbToUtf16(const char* p, size_t n, std::u16string& out) {
    if (g_bUtf8)
        Utf8ToUtf16(p, n, out);
    else if (const CDecodeTable* t = SystemDecodeTable())
        TableMbToUtf16(*t, p, n, out);
    else
        IconvMbToUtf16(g_szCodePage, Generation(), p, n, out);
}

void Utf16ToMb(const char16_t* p, size_t n, std::string& out) {
    if (g_bUtf8)
        Utf16ToUtf8(p, n, out);
    else if (const CEncodeTable* t = SystemEncodeTable())
        TableUtf16ToMb(*t, p, n, out);
    else
        IconvUtf16ToMb(g_szCodePage, Generation(), p, n, out);
}

void MbToUtf8(const char* p, size_t n, std::string& out) {
    if (g_bUtf8) {
        Utf8Sanitize(p, n, out);
    } else if (const CDecodeTable* t = SystemDecodeTable()) {
        TableMbToUtf8(*t, p, n, out);
    } else {
        std::u16string wide;
        IconvMbToUtf16(g_szCodePage, Generation(), p, n, wide);
        Utf16ToUtf8(wide.data(), wide.size(), out);
    }
}

void Utf8ToMb(const char* p, size_t n, std::string& out) {
    if (g_bUtf8) {
        Utf8Sanitize(p, n, out);
    } else if (const CEncodeTable* t = SystemEncodeTable()) {
        TableUtf8ToMb(*t, p, n, out);
    } else {
        std::u16string wide;
        Utf8ToUtf16(p, n, wide);
        IconvUtf16ToMb(g_szCodePage, Generation(), wide.data(), wide.size(), out);
    }
}

CString Utf8ToSystem(const char* pszUtf8) {
    std::string out;
    if (pszUtf8 != nullptr) Utf8ToMb(pszUtf8, std::strlen(pszUtf8), out);
    return CString(std::move(out));
}

namespace {

size_t CutUtf8(const char* p, size_t nMax) {
    // Step back over the continuation bytes at the cut to the lead byte they belong to, if the
    // character it starts reaches past the cut.
    size_t i = nMax;
    while (i > 0 && nMax - i < 3 && (static_cast<unsigned char>(p[i]) & 0xC0) == 0x80) --i;
    const unsigned char chLead = static_cast<unsigned char>(p[i]);
    const size_t nSeq = chLead >= 0xF0 ? 4 : chLead >= 0xE0 ? 3 : chLead >= 0xC0 ? 2 : 1;
    return (i < nMax && i + nSeq > nMax) ? i : nMax;
}

}  // namespace

size_t CutOnCharBoundary(const char* p, size_t n, size_t nMax) {
    if (n <= nMax) return n;
    if (g_bUtf8) return CutUtf8(p, nMax);
    const char* const pEnd = p + n;
    size_t i = 0;
    while (i < nMax) {
        const size_t nLen = CharLength(p + i, pEnd);
        if (i + nLen > nMax) break;
        i += nLen;
    }
    return i;
}

}  // namespace vorn

extern "C" int VornSetSystemCodePage(const char* pszName) {
    using namespace vorn;
    if (pszName == nullptr || pszName[0] == '\0') return 0;
    const size_t nLen = std::strlen(pszName);
    if (nLen >= kMaxCodePageName) return 0;
    unsigned char abLead[256] = {};
    const bool bUtf8 = IsUtf8Name(pszName);
    if (!bUtf8 && !ProbeIconvCodePage(pszName, abLead)) return 0;
    std::memcpy(g_abLeadByte, abLead, sizeof abLead);
    std::memcpy(g_szCodePage, pszName, nLen + 1);
    g_bUtf8 = bUtf8;
    SelectCodePageTables(bUtf8 ? nullptr : g_szCodePage);
    g_nGeneration.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

extern "C" const char* VornGetSystemCodePage() {
    return vorn::g_szCodePage;
}

namespace {

// The platform calls' common shape: count, or copy into a destination that is large enough.
template <class T>
int Deliver(const std::basic_string<T>& s, T* pDst, int nDst) {
    if (s.size() > static_cast<size_t>(INT_MAX)) return 0;
    const int nNeeded = static_cast<int>(s.size());
    if (nDst == 0) return nNeeded;
    if (nNeeded > nDst) return 0;
    std::memcpy(pDst, s.data(), s.size() * sizeof(T));
    return nNeeded;
}

bool IsKnownCodePage(unsigned int nCodePage) {
    return nCodePage == CP_ACP || nCodePage == CP_UTF8;
}

}  // namespace

int MultiByteToWideChar(unsigned int CodePage, unsigned long /*dwFlags*/,
                        const char* lpMultiByteStr, int cbMultiByte, WCHAR* lpWideCharStr,
                        int cchWideChar) {
    if (!IsKnownCodePage(CodePage) || lpMultiByteStr == nullptr || cbMultiByte == 0 ||
        cbMultiByte < -1 || cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr))
        return 0;
    // With -1 the terminator is converted too, so it is counted.
    const size_t n =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    if (CodePage == CP_UTF8)
        vorn::Utf8ToUtf16(lpMultiByteStr, n, wide);
    else
        vorn::MbToUtf16(lpMultiByteStr, n, wide);
    return Deliver(wide, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(unsigned int CodePage, unsigned long /*dwFlags*/,
                        const WCHAR* lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, const char* /*lpDefaultChar*/,
                        int* /*lpUsedDefaultChar*/) {
    if (!IsKnownCodePage(CodePage) || lpWideCharStr == nullptr || cchWideChar == 0 ||
        cchWideChar < -1 || cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr))
        return 0;
    const size_t n = cchWideChar == -1 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1
                                       : static_cast<size_t>(cchWideChar);
    std::string narrow;
    if (CodePage == CP_UTF8)
        vorn::Utf16ToUtf8(lpWideCharStr, n, narrow);
    else
        vorn::Utf16ToMb(lpWideCharStr, n, narrow);
    return Deliver(narrow, lpMultiByteStr, cbMultiByte);
}
