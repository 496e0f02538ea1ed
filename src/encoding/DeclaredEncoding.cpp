// The encoding named by a leading declaration, and whether bytes can be in it.
#include "encoding/DeclaredEncoding.h"

#include <cerrno>
#include <cstring>

#include "frame/Blanks.h"
#include "frame/CodePageIconv.h"

namespace vorn {
namespace {

// Longer values name no encoding; the bound keeps a hostile declaration from costing a search.
constexpr size_t kMaxNameLength = 64;

// The names Windows and the web use for its Shift-JIS; iconv's own SHIFT_JIS lacks the
// characters Windows adds (NEC and IBM rows) and maps 0x5C to the yen sign, so they all
// stand for CP932.
const char* const kCp932Names[] = {"SHIFT_JIS",   "SHIFT-JIS",   "SJIS",     "CP932",
                                   "WINDOWS-31J", "MS932",       "MS_KANJI", "X-SJIS",
                                   "CSSHIFTJIS",  "CSWINDOWS31J"};
const char* const kUtf8Names[] = {"UTF-8", "UTF8"};

std::string Upper(std::string s) {
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

template <size_t N>
bool OneOf(const std::string& s, const char* const (&names)[N]) {
    for (const char* psz : names)
        if (s == psz) return true;
    return false;
}

// The value of the pseudo-attribute encoding in the declaration text d[0..n) (from "<?" to
// its ">" or the end), "" when there is none.
std::string EncodingValue(const char* d, size_t n) {
    static const char kName[] = "encoding";
    const size_t nName = sizeof kName - 1;
    for (size_t i = 2; i + nName <= n; ++i) {
        if (memcmp(d + i, kName, nName) != 0 || !IsBlank(d[i - 1])) continue;
        size_t j = i + nName;
        while (j < n && IsBlank(d[j])) ++j;
        if (j >= n || d[j] != '=') continue;
        ++j;
        while (j < n && IsBlank(d[j])) ++j;
        if (j >= n || (d[j] != '"' && d[j] != '\'')) continue;
        const char* pValue = d + j + 1;
        const void* pClose = memchr(pValue, d[j], n - j - 1);
        if (!pClose) return std::string();
        size_t nValue = static_cast<size_t>(static_cast<const char*>(pClose) - pValue);
        while (nValue && IsBlank(pValue[nValue - 1])) --nValue;
        while (nValue && IsBlank(*pValue)) ++pValue, --nValue;
        return std::string(pValue, nValue);
    }
    return std::string();
}

bool IsPlainName(const std::string& s) {
    if (s.empty() || s.size() > kMaxNameLength) return false;
    for (char ch : s)  // iconv takes "//" suffixes as options: no such name is an encoding
        if (ch <= ' ' || ch > '~' || ch == '/') return false;
    return true;
}

// Converts p[0..n) from the code page of cd to UTF-8 into out; false on a byte sequence that is
// not valid in it, or one cut short at the end unless bCut.
bool ConvertAll(const CIconv& cd, const char* p, size_t n, bool bCut, std::string* pOut) {
    char* pIn = const_cast<char*>(p);
    size_t nIn = n;
    char acBuffer[4096];
    while (nIn != 0) {
        char* pTo = acBuffer;
        size_t nRoom = sizeof acBuffer;
        const size_t r = iconv(cd.Get(), &pIn, &nIn, &pTo, &nRoom);
        if (pOut) pOut->append(acBuffer, static_cast<size_t>(pTo - acBuffer));
        if (r != kIconvFailed) continue;
        if (errno == E2BIG) continue;
        return errno == EINVAL && bCut;
    }
    return true;
}

// Whether ASCII stands for itself in the encoding: its declaration, read as that encoding,
// comes back byte for byte.
bool AsciiStandsForItself(const std::string& strName, const char* pDecl, size_t nDecl) {
    CIconv cd("UTF-8", strName.c_str());
    std::string out;
    return cd.IsOpen() && ConvertAll(cd, pDecl, nDecl, false, &out) &&
           out.compare(0, std::string::npos, pDecl, nDecl) == 0;
}

}  // namespace

DeclaredEncoding FindDeclaredEncoding(const char* p, size_t n) {
    DeclaredEncoding decl;
    size_t i = 0;
    while (i < n && IsBlank(p[i])) ++i;
    if (n - i < 2 || p[i] != '<' || p[i + 1] != '?') return decl;
    const char* pDecl = p + i;
    const void* pEnd = memchr(pDecl, '>', n - i);
    const size_t nDecl =
        pEnd ? static_cast<size_t>(static_cast<const char*>(pEnd) - pDecl) + 1 : n - i;
    const std::string strName = Upper(EncodingValue(pDecl, nDecl));
    if (!IsPlainName(strName)) return decl;
    if (OneOf(strName, kUtf8Names)) {
        decl.eKind = DeclaredKind::kUtf8;
    } else if (OneOf(strName, kCp932Names)) {
        decl.eKind = DeclaredKind::kCodePage;
        decl.strIconvName = "CP932";
    } else if (CIconv(kIconvWide, strName.c_str()).IsOpen()) {
        const bool bAscii = AsciiStandsForItself(strName, pDecl, nDecl);
        decl.eKind = bAscii ? DeclaredKind::kCodePage : DeclaredKind::kWide;
        if (bAscii) decl.strIconvName = strName;
    }
    return decl;
}

bool IsValidInCodePage(const DeclaredEncoding& decl, const char* p, size_t n, bool bCut) {
    CIconv cd("UTF-8", decl.strIconvName.c_str());
    return cd.IsOpen() && ConvertAll(cd, p, n, bCut, nullptr);
}

}  // namespace vorn
