// Whole texts as loading needs them: their end, their byte-order mark and their system code
// page form.
#pragma once

#include <cstddef>
#include <memory>

namespace vorn {

class CPageBuffer;

// A text in a buffer made with new[], with a terminator behind its nLength units.
template <typename T>
struct OwnedText {
    std::unique_ptr<T[]> pText;
    size_t nLength = 0;
};

// The length of p[0..n) up to its first NUL unit: a text ends there.
size_t LengthToNul(const char* p, size_t n);
size_t LengthToNul(const char16_t* p, size_t n);

// The units of a leading byte-order mark that a text left out when it is set: a UTF-8 text
// longer than its mark loses it (3), a UTF-16 text with more behind its mark too (1); else 0.
size_t Utf8BomUnits(const char* p, size_t n);
size_t Utf16BomUnits(const char16_t* p, size_t n);

// A UTF-16 text read from a file as little-endian whose first unit is U+FFFE began with a
// big-endian byte-order mark: its units are swapped in place, so that the mark and the text
// behind it read in their own order. Any other text is left as it is.
void SwapReversedUtf16(char16_t* p, size_t n);

// The system code page form of UTF-8 or UTF-16 text, the same as one conversion of the whole
// text gives. It is converted in pieces that end before an ASCII unit (never inside a
// character), so no temporary of the text's size is made.
OwnedText<char> Utf8TextToMb(const char* p, size_t n);
OwnedText<char> Utf16TextToMb(const char16_t* p, size_t n);
// The same into out, with the terminator behind the length returned: a load's own buffer.
size_t Utf8TextToMb(const char* p, size_t n, CPageBuffer& out);
size_t Utf16TextToMb(const char16_t* p, size_t n, CPageBuffer& out);

// The same written over the buffer the text stands in, from its start, where the system code
// page has a table whose forms are never longer than the characters they come from: the
// units of buffer from nFrom to nFrom + n become the text, with the terminator behind the
// length set in nLength. False, with the buffer as it was, where that does not hold. When the
// memory for the conversion cannot be had, it throws std::bad_alloc with the text half
// converted.
bool Utf8TextToMbInPlace(CPageBuffer& buffer, size_t nFrom, size_t n, size_t& nLength);
bool Utf16TextToMbInPlace(CPageBuffer& buffer, size_t nFrom, size_t n, size_t& nLength);

// True when Utf8TextToMb would give p[0..n) byte for byte: the system code page is UTF-8 and
// the text is well-formed. Such a text is loaded where it stands.
bool Utf8TextIsSystemText(const char* p, size_t n);

}  // namespace vorn
