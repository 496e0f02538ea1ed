// Conversions through the library's encoded string holder.
#include "TextConv.h"

#include <cstdio>
#include <unordered_map>

#include <vorntag/VornTag.h>

namespace vorntool {

namespace {

// A null result becomes "", so for text that is not empty a failed conversion shows up as a
// mismatch in the round trip.
std::string Convert(const std::string& s, VORNTAG_STRTYPE eFrom, VORNTAG_STRTYPE eTo) {
    CVornCodeStr holder(s.c_str(), eFrom);
    const char* p = holder.GetString(eTo);
    return p ? std::string(p) : std::string();
}

bool RoundTrips(const std::string& strUtf8) {
    const std::string strSystem = Convert(strUtf8, VORNTAG_STRTYPE_UTF8, VORNTAG_STRTYPE_MBCS);
    return Convert(strSystem, VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8) == strUtf8;
}

bool IsContinuation(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// Moves at least one byte and then past the continuation bytes: from the start of a three-byte
// character it returns i + 3, and never more than the text's size.
size_t NextCharStart(const std::string& s, size_t i) {
    ++i;
    while (i < s.size() && IsContinuation(s[i])) ++i;
    return i;
}

// The lead byte gives the length, and the shift leaves just its payload bits. E6 97 A5 gives 6,
// then 0x197, then 0x65E5. Index i must be at a character's start; text cut short ends the loop
// early.
unsigned long DecodeAt(const std::string& s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return b;
    const int nLen = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    unsigned long c = b & (0x7F >> nLen);
    for (int k = 1; k < nLen && i + k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

}  // namespace

std::string ToUtf8(const char* pszSystem) {
    return Convert(pszSystem ? pszSystem : "", VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8);
}

// strSystem is filled even when the result is false, so callers must look at the result before
// they use it.
bool FromUtf8(const std::string& strUtf8, std::string& strSystem) {
    strSystem = Convert(strUtf8, VORNTAG_STRTYPE_UTF8, VORNTAG_STRTYPE_MBCS);
    return Convert(strSystem, VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8) == strUtf8;
}

// Returns true when nothing is lost, and loss is then left as it was. Otherwise a binary search
// over prefixes finds the first character that does not survive.
bool FindFirstLoss(const std::string& strUtf8, SLossPoint& loss) {
    if (RoundTrips(strUtf8)) return true;
    // Losing a character is a property of the character alone (the code pages the tool
    // uses are stateless), so the shortest prefix that loses one ends with it.
    size_t lo = 0, hi = strUtf8.size();  // the prefix of lo bytes keeps all; hi loses one
    // Ends when exactly one character lies between lo and hi; that is the lost one, and it starts
    // at lo.
    while (NextCharStart(strUtf8, lo) < hi) {
        // The middle is moved back to a character's start, since half a character would fail the
        // round trip by itself. For two ASCII letters and a lost three-byte character, mid is 2,
        // that prefix survives, and the loop ends with lo at 2.
        size_t mid = lo + (hi - lo) / 2;
        while (mid > lo && IsContinuation(strUtf8[mid])) --mid;
        // Moving back may end at lo, which would repeat the same step for ever. The next start is
        // below hi by the loop's condition, so the range always shrinks.
        if (mid == lo) mid = NextCharStart(strUtf8, lo);
        if (RoundTrips(strUtf8.substr(0, mid)))
            lo = mid;
        else
            hi = mid;
    }
    loss.nLine = 1;
    // Only line ends before the lost character count. The CR of a CR LF is passed over and its LF
    // counted, so the pair adds one line.
    for (size_t i = 0; i < lo; ++i) {
        // CR LF, LF and a lone CR each end a line.
        const bool bCrAlone = strUtf8[i] == '\r' && (i + 1 >= lo || strUtf8[i + 1] != '\n');
        loss.nLine += strUtf8[i] == '\n' || bCrAlone;
    }
    loss.nOffset = lo;
    loss.nCodePoint = DecodeAt(strUtf8, lo);
    return false;
}

std::vector<SLossPoint> FindLosses(const std::string& strUtf8) {
    std::vector<SLossPoint> losses;
    if (RoundTrips(strUtf8)) return losses;
    // The code pages the tool uses are stateless: each character is held or not on its own.
    std::unordered_map<unsigned long, bool> held;
    // Each distinct character is converted once and its answer kept, but every place where a lost
    // one stands is reported, in text order.
    for (size_t i = 0; i < strUtf8.size();) {
        const size_t nNext = NextCharStart(strUtf8, i);
        // ASCII bytes are taken as held and not tested.
        if (static_cast<unsigned char>(strUtf8[i]) >= 0x80) {
            const unsigned long c = DecodeAt(strUtf8, i);
            auto it = held.find(c);
            if (it == held.end())
                it = held.emplace(c, RoundTrips(strUtf8.substr(i, nNext - i))).first;
            if (!it->second) {
                SLossPoint loss;
                // The line is not worked out here; only FindFirstLoss sets nLine.
                loss.nOffset = i;
                loss.nCodePoint = c;
                losses.push_back(loss);
            }
        }
        i = nNext;
    }
    return losses;
}

std::string NoSuchCharacter(const SLossPoint& loss) {
    char szCode[16];
    // At least four digits, so 0xE9 prints as U+00E9; DecodeAt yields six at most, which fits the
    // buffer.
    snprintf(szCode, sizeof szCode, "U+%04lX", loss.nCodePoint);
    return std::string("Shift-JIS (CP932) has no character ") + szCode;
}

std::string Quote(const std::string& strUtf8) {
    std::string r = "\"";
    for (char ch : strUtf8) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters below; as unsigned they reach the last branch and UTF-8 text stays readable.
        const unsigned char b = static_cast<unsigned char>(ch);
        // The backslash is escaped too, so a real backslash followed by "n" stays distinct from an
        // escaped line feed.
        if (ch == '"' || ch == '\\') {
            r += '\\';
            r += ch;
        } else if (ch == '\n') {
            r += "\\n";
        } else if (ch == '\r') {
            r += "\\r";
        } else if (ch == '\t') {
            r += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", b);
            r += buf;
        } else {
            r += ch;
        }
    }
    return r + "\"";
}

}  // namespace vorntool
