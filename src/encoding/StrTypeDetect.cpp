// Detection of the string type of a text or a file: a byte-order mark, then UTF-16 from the
// zero bytes beside its first "<", then UTF-8 when the bytes are well-formed UTF-8 with some
// non-ASCII; a leading declaration decides where the bytes fit the encoding it names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <vorntag/VornDetect.h>

#include "encoding/DeclaredEncoding.h"
#include "encoding/TextConvert.h"
#include "frame/Blanks.h"
#include "frame/UtfCore.h"

namespace vorn {
namespace {

// A file's type is judged from this much of its start: enough for any declaration and for
// the first non-ASCII text of nearly every file, little enough to cost nothing.
constexpr size_t kSampleBytes = 64 * 1024;

bool StartsWith(const unsigned char* p, size_t n, const char* pszMark, size_t nMark) {
    return n >= nMark && memcmp(p, pszMark, nMark) == 0;
}

// UTF-16 without a mark: the first unit that is not a blank is "<" in one byte order, with
// its zero byte beside it. Markup holds nothing else before its first tag, and a text of
// 8-bit characters ends at its first zero byte, so no text that loads as 8-bit looks so.
bool IsUnmarkedUtf16(const unsigned char* p, size_t n) {
    for (const int nLow : {0, 1}) {  // the byte that holds an ASCII unit: first (LE) or second (BE)
        size_t i = 0;
        while (i + 1 < n && p[i + 1 - nLow] == 0 && IsBlank(static_cast<char>(p[i + nLow]))) i += 2;
        if (i + 1 < n && p[i + 1 - nLow] == 0 && p[i + nLow] == '<') return true;
    }
    return false;
}

bool HasNonAscii(const unsigned char* p, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
        if (utf::AsciiPrefix16(p + i) < 16) return true;
    for (; i < n; ++i)
        if (p[i] >= 0x80) return true;
    return false;
}

// Well-formed UTF-8; a sequence cut short by the end of the bytes counts as well-formed when
// bCut says the text goes on.
bool IsWellFormedUtf8(const unsigned char* p, size_t n, bool bCut) {
    const size_t nGood = utf::WellFormedUtf8Prefix(p, n);
    if (nGood == n) return true;
    if (!bCut || p[nGood] < 0xC2 || p[nGood] >= 0xF5) return false;
    char32_t cp;
    return utf::DecodeUtf8(p + nGood, n - nGood, cp) == n - nGood;  // ran out, not a bad byte
}

// The type of 8-bit text, from its bytes and the encoding its declaration names. The
// declaration holds when the bytes can be in the encoding it names; else the bytes decide.
VORNTAG_STRTYPE EightBitType(const unsigned char* p, size_t n, bool bCut) {
    const bool bUtf8 = IsWellFormedUtf8(p, n, bCut);
    try {
        const char* const psz = reinterpret_cast<const char*>(p);
        const DeclaredEncoding decl = FindDeclaredEncoding(psz, n);
        if (decl.eKind == DeclaredKind::kUtf8)
            return bUtf8 ? VORNTAG_STRTYPE_UTF8 : VORNTAG_STRTYPE_MBCS;
        // A wide encoding named in ASCII cannot be right about the text.
        if (decl.eKind == DeclaredKind::kCodePage && IsValidInCodePage(decl, psz, n, bCut))
            return VORNTAG_STRTYPE_MBCS;
    } catch (const std::bad_alloc&) {
        // Without memory for the declaration's name, the bytes decide.
    }
    return bUtf8 && HasNonAscii(p, n) ? VORNTAG_STRTYPE_UTF8 : VORNTAG_STRTYPE_MBCS;
}

VORNTAG_STRTYPE DetectStrType(const unsigned char* p, size_t n, bool bCut) {
    if (StartsWith(p, n, "\xEF\xBB\xBF", 3)) return VORNTAG_STRTYPE_UTF8;
    if (StartsWith(p, n, "\xFF\xFE", 2) || StartsWith(p, n, "\xFE\xFF", 2))
        return VORNTAG_STRTYPE_UTF16;
    if (IsUnmarkedUtf16(p, n)) return VORNTAG_STRTYPE_UTF16;
    // An 8-bit text is loaded up to its first zero byte: only that much is judged.
    const size_t nText = LengthToNul(reinterpret_cast<const char*>(p), n);
    return EightBitType(p, nText, bCut && nText == n);
}

// Up to nMax bytes from the start of the file into pBuf; false when it cannot be read. bCut
// tells whether the file may hold more.
bool ReadSample(const char* pszPath, unsigned char* pBuf, size_t nMax, size_t& nGot, bool& bCut) {
    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool bOk = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    nGot = 0;
    bCut = false;
    while (bOk && nGot < nMax) {
        const ssize_t r = read(fd, pBuf + nGot, nMax - nGot);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            bOk = r == 0;
            break;
        }
        nGot += static_cast<size_t>(r);
    }
    close(fd);
    if (bOk)
        bCut = nGot == nMax && (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > nMax);
    return bOk;
}

}  // namespace
}  // namespace vorn

VORNTAG_STRTYPE VornDetectStrType(const void* pBytes, size_t nBytes) {
    if (!pBytes) return VORNTAG_STRTYPE_MBCS;
    return vorn::DetectStrType(static_cast<const unsigned char*>(pBytes), nBytes, false);
}

int VornDetectFileStrType(const char* pszPath, VORNTAG_STRTYPE* pType) {
    if (!pszPath || !*pszPath || !pType) return 0;
    std::unique_ptr<unsigned char[]> pBuf(new (std::nothrow) unsigned char[vorn::kSampleBytes]);
    if (!pBuf) return 0;
    size_t nGot = 0;
    bool bCut = false;
    if (!vorn::ReadSample(pszPath, pBuf.get(), vorn::kSampleBytes, nGot, bCut)) return 0;
    *pType = vorn::DetectStrType(pBuf.get(), nGot, bCut);
    return 1;
}
