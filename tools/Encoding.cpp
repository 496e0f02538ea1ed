// Encoding names and detection from bytes.
#include "Encoding.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <vorntag/VornDetect.h>

namespace vorntool {

namespace {

// UTF-16 is taken for granted without a mark when the zero bytes at one parity outnumber
// those at the other this many times over ...
const size_t kUtf16ParityRatio = 4;
// ... and stand in at least one code unit in this many (markup is mostly ASCII), and in more
// than one: a stray NUL in 8-bit text shows no byte order.
const size_t kUtf16MinShare = 8;
const size_t kUtf16MinZeros = 2;

std::string Lower(const std::string& s) {
    std::string r(s);
    for (char& ch : r)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return r;
}

bool OneOf(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* psz : names)
        if (s == psz) return true;
    return false;
}

bool StartsWith(const std::string& s, const char* pszPrefix, size_t n) {
    return s.size() >= n && memcmp(s.data(), pszPrefix, n) == 0;
}

// The byte order shown by where the zero bytes stand, if it is plain.
bool Utf16OrderFromZeros(const std::string& s, EEncoding& eEncoding) {
    size_t nUnits = s.size() / 2, nEven = 0, nOdd = 0;
    for (size_t i = 0; i < nUnits * 2; i += 2) {
        nEven += s[i] == '\0';
        nOdd += s[i + 1] == '\0';
    }
    const size_t nMajor = nOdd > nEven ? nOdd : nEven;
    const size_t nMinor = nOdd > nEven ? nEven : nOdd;
    if (nMajor < kUtf16MinZeros || nMajor < nMinor * kUtf16ParityRatio ||
        nMajor * kUtf16MinShare < nUnits)
        return false;
    // ASCII in little-endian order puts the zero byte second.
    eEncoding = nOdd > nEven ? EEncoding::Utf16Le : EEncoding::Utf16Be;
    return true;
}

bool Utf16OrderFromBom(const std::string& s, EEncoding& eEncoding) {
    if (StartsWith(s, "\xFF\xFE", 2)) {
        eEncoding = EEncoding::Utf16Le;
        return true;
    }
    if (StartsWith(s, "\xFE\xFF", 2)) {
        eEncoding = EEncoding::Utf16Be;
        return true;
    }
    return false;
}

// The length of the UTF-8 sequence at p (n bytes left), or 0 when it is ill-formed; then
// *pnPart, when given, is the length of the longest start of a sequence there (at least 1),
// which a decoder replaces by one U+FFFD.
size_t Utf8SequenceLength(const unsigned char* p, size_t n, size_t* pnPart = nullptr) {
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    if (pnPart) *pnPart = 1;
    size_t nLen;
    unsigned char lo = 0x80, hi = 0xBF;  // the range allowed for the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        nLen = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        nLen = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        nLen = 4;
        if (b == 0xF0) lo = 0x90;  // overlong
        if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (n < 2 || p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < nLen; ++i) {
        if (pnPart) *pnPart = i;
        if (i >= n || (p[i] & 0xC0) != 0x80) return 0;
    }
    return nLen;
}

bool IsAscii(const std::string& s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

// A leading declaration's encoding="..." that names Shift-JIS.
bool DeclaresShiftJis(const std::string& s) {
    const size_t nEnd = s.compare(0, 2, "<?") == 0 ? s.find("?>") : std::string::npos;
    if (nEnd == std::string::npos) return false;
    const std::string strDecl = s.substr(0, nEnd);
    const size_t nName = strDecl.find("encoding=\"");
    if (nName == std::string::npos) return false;
    const size_t nStart = nName + 10;
    const size_t nQuote = strDecl.find('"', nStart);
    if (nQuote == std::string::npos) return false;
    bool bKnown = false;
    return EncodingNameMatches(strDecl.substr(nStart, nQuote - nStart), EEncoding::Sjis, &bKnown) &&
           bKnown;
}

}  // namespace

bool ParseFromName(const std::string& strName, EFrom& eFrom) {
    const std::string s = Lower(strName);
    if (s == "auto") {
        eFrom = EFrom::Auto;
    } else if (OneOf(s, {"sjis", "shift_jis", "shift-jis", "cp932"})) {
        eFrom = EFrom::Sjis;
    } else if (OneOf(s, {"utf8", "utf-8"})) {
        eFrom = EFrom::Utf8;
    } else if (OneOf(s, {"utf16", "utf-16"})) {
        eFrom = EFrom::Utf16;
    } else if (OneOf(s, {"utf16le", "utf-16le"})) {
        eFrom = EFrom::Utf16Le;
    } else if (OneOf(s, {"utf16be", "utf-16be"})) {
        eFrom = EFrom::Utf16Be;
    } else {
        return false;
    }
    return true;
}

bool ParseToName(const std::string& strName, EEncoding& eEncoding) {
    const std::string s = Lower(strName);
    if (OneOf(s, {"sjis", "shift_jis", "shift-jis", "cp932"})) {
        eEncoding = EEncoding::Sjis;
    } else if (OneOf(s, {"utf8", "utf-8"})) {
        eEncoding = EEncoding::Utf8;
    } else if (OneOf(s, {"utf16", "utf-16", "utf16le", "utf-16le"})) {
        eEncoding = EEncoding::Utf16Le;
    } else if (OneOf(s, {"utf16be", "utf-16be"})) {
        eEncoding = EEncoding::Utf16Be;
    } else {
        return false;
    }
    return true;
}

bool ParseBomName(const std::string& strName, EBom& eBom) {
    const std::string s = Lower(strName);
    if (s == "yes") {
        eBom = EBom::Yes;
    } else if (s == "no") {
        eBom = EBom::No;
    } else {
        return false;
    }
    return true;
}

bool ParseEolName(const std::string& strName, EEol& eEol) {
    const std::string s = Lower(strName);
    if (s == "crlf") {
        eEol = EEol::Crlf;
    } else if (s == "lf") {
        eEol = EEol::Lf;
    } else if (s == "cr") {
        eEol = EEol::Cr;
    } else if (s == "none") {
        eEol = EEol::None;
    } else {
        return false;
    }
    return true;
}

const char* EncodingName(EEncoding eEncoding) {
    switch (eEncoding) {
        case EEncoding::Sjis:
            return "sjis";
        case EEncoding::Utf8:
            return "utf8";
        case EEncoding::Utf16Le:
            return "utf16";
        case EEncoding::Utf16Be:
            return "utf16be";
    }
    return "?";
}

bool IsUtf16(EEncoding eEncoding) {
    return eEncoding == EEncoding::Utf16Le || eEncoding == EEncoding::Utf16Be;
}

bool IsValidUtf8(const char* p, size_t n) {
    const unsigned char* q = reinterpret_cast<const unsigned char*>(p);
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of markup, are checked eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t w;
            memcpy(&w, q + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const size_t nLen = Utf8SequenceLength(q + i, n - i);
        if (nLen == 0) return false;
        i += nLen;
    }
    return true;
}

size_t Utf8CharLength(const unsigned char* p, size_t n) {
    size_t nPart = 1;
    const size_t nLen = Utf8SequenceLength(p, n, &nPart);
    return nLen ? nLen : nPart;
}

bool IsSjisLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsSjisTrail(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

bool EncodingNameMatches(const std::string& strDeclared, EEncoding eEncoding, bool* pbKnown) {
    const std::string s = Lower(strDeclared);
    EEncoding eNamed;
    bool bKnown = true;
    if (OneOf(s, {"shift_jis", "shift-jis", "sjis", "cp932", "windows-31j", "ms932", "x-sjis"}))
        eNamed = EEncoding::Sjis;
    else if (OneOf(s, {"utf-8", "utf8"}))
        eNamed = EEncoding::Utf8;
    else if (OneOf(s, {"utf-16", "utf16", "utf-16le", "utf16le", "utf-16be", "utf16be"}))
        eNamed = EEncoding::Utf16Le;
    else
        bKnown = false;
    if (pbKnown) *pbKnown = bKnown;
    if (!bKnown) return true;
    if (IsUtf16(eEncoding)) {
        // "UTF-16" leaves the order to the mark; a named order must be the file's.
        if (s == "utf-16le" || s == "utf16le") return eEncoding == EEncoding::Utf16Le;
        if (s == "utf-16be" || s == "utf16be") return eEncoding == EEncoding::Utf16Be;
        return eNamed == EEncoding::Utf16Le;
    }
    return eNamed == eEncoding;
}

EEncoding DetectEncoding(const std::string& strBytes, EFrom eFrom) {
    EEncoding e = EEncoding::Utf16Le;
    switch (eFrom) {
        case EFrom::Sjis:
            return EEncoding::Sjis;
        case EFrom::Utf8:
            return EEncoding::Utf8;
        case EFrom::Utf16Le:
            return EEncoding::Utf16Le;
        case EFrom::Utf16Be:
            return EEncoding::Utf16Be;
        case EFrom::Utf16:
            if (Utf16OrderFromBom(strBytes, e) || Utf16OrderFromZeros(strBytes, e)) return e;
            return EEncoding::Utf16Le;
        case EFrom::Auto:
            break;
    }
    switch (VornDetectStrType(strBytes.data(), strBytes.size())) {
        case VORNTAG_STRTYPE_UTF16:
            if (Utf16OrderFromBom(strBytes, e)) return e;
            // Unmarked UTF-16 begins with "<" or a blank: its first byte is zero only in
            // big-endian order.
            return !strBytes.empty() && strBytes[0] == '\0' ? EEncoding::Utf16Be
                                                            : EEncoding::Utf16Le;
        case VORNTAG_STRTYPE_UTF8:
            return EEncoding::Utf8;
        default:
            break;
    }
    // Plain ASCII is both; UTF-8 takes what is added to it, unless it declares a code page.
    if (IsAscii(strBytes) && !DeclaresShiftJis(strBytes)) return EEncoding::Utf8;
    return EEncoding::Sjis;
}

size_t BomLength(const std::string& strBytes, EEncoding eEncoding) {
    switch (eEncoding) {
        case EEncoding::Utf8:
            return StartsWith(strBytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
        case EEncoding::Utf16Le:
            return StartsWith(strBytes, "\xFF\xFE", 2) ? 2 : 0;
        case EEncoding::Utf16Be:
            return StartsWith(strBytes, "\xFE\xFF", 2) ? 2 : 0;
        case EEncoding::Sjis:
            return 0;
    }
    return 0;
}

EEol DetectEol(const std::string& strText) {
    const size_t n = strText.find_first_of("\r\n");
    if (n == std::string::npos) return EEol::Crlf;
    if (strText[n] == '\n') return EEol::Lf;
    return n + 1 < strText.size() && strText[n + 1] == '\n' ? EEol::Crlf : EEol::Cr;
}

}  // namespace vorntool
