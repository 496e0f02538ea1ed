// Counting lines and characters up to the place of a load fault; only a fault pays for it.
#include "reader/InputPlace.h"

#include <cstring>

#include "frame/CodePage.h"
#include "frame/UtfCore.h"

namespace {

// Every occurrence of ch in p[0..n), by byte search: a text of many lines is passed quickly.
template <typename Visit>
void ForEachByte(const char* p, size_t n, char ch, Visit visit) {
    const char* pEnd = p + n;
    for (const char* q = static_cast<const char*>(memchr(p, ch, n)); q;
         q = static_cast<const char*>(memchr(q + 1, ch, static_cast<size_t>(pEnd - q - 1))))
        visit(q);
}

// The start of the line that holds p[nOffset], and how many lines end before it. The byte
// at nOffset exists, so the one behind a CR before it may be read.
const char* LineStart(const char* p, size_t nOffset, long& nEnded) {
    const char* pLine = p;
    nEnded = 0;
    auto end = [&](const char* q) {
        ++nEnded;
        if (q + 1 > pLine) pLine = q + 1;
    };
    ForEachByte(p, nOffset, '\n', end);
    // A CR with an LF behind it ends its line at the LF.
    ForEachByte(p, nOffset, '\r', [&](const char* q) {
        if (q[1] != '\n') end(q);
    });
    return pLine;
}

long CharactersBetween(const char* p, const char* pEnd) {
    long nChars = 0;
    if (vorn::SystemCodePageIsUtf8()) {
        while (p < pEnd) {
            char32_t cp;
            p += vorn::utf::DecodeUtf8(reinterpret_cast<const unsigned char*>(p),
                                       static_cast<size_t>(pEnd - p), cp);
            ++nChars;
        }
        return nChars;
    }
    while (p < pEnd) {
        p += vorn::CharLength(p, pEnd);
        ++nChars;
    }
    return nChars;
}

}  // namespace

void vorn::FindInputPlace(const char* p, size_t nOffset, long& nLine, long& nColumn) {
    long nEnded;
    const char* pLine = LineStart(p, nOffset, nEnded);
    nLine = nEnded + 1;
    nColumn = CharactersBetween(pLine, p + nOffset) + 1;
}
