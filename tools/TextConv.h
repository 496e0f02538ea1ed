// Text between the library's system code page and UTF-8, the tool's own encoding for
// everything a person reads or types.
#pragma once

#include <string>
#include <vector>

namespace vorntool {

// Text in the system code page as UTF-8.
std::string ToUtf8(const char* pszSystem);

// UTF-8 text in the system code page; false when the code page cannot hold all of it.
bool FromUtf8(const std::string& strUtf8, std::string& strSystem);

// Where UTF-8 text first holds a character that the system code page cannot hold.
struct SLossPoint {
    size_t nLine = 0;    // 1-based
    size_t nOffset = 0;  // of the character's first byte
    unsigned long nCodePoint = 0;
};

// False, with the first such character, when converting the UTF-8 text to the system code page
// would lose a character.
bool FindFirstLoss(const std::string& strUtf8, SLossPoint& loss);

// Every character of UTF-8 text that the system code page cannot hold, in text order (their
// nLine is left 0).
std::vector<SLossPoint> FindLosses(const std::string& strUtf8);

// "Shift-JIS (CP932) has no character U+XXXX" for the character of a loss.
std::string NoSuchCharacter(const SLossPoint& loss);

// A value quoted for a one-line display: quotes, backslashes and control characters escaped.
std::string Quote(const std::string& strUtf8);

}  // namespace vorntool
