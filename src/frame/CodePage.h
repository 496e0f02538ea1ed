// Internal conversion services over the process-wide system code page. The public
// MultiByteToWideChar/WideCharToMultiByte are thin shapes over these.
#pragma once

#include <cstddef>
#include <string>

#include <vorntag/VornCodePage.h>
#include <vorntag/VornString.h>

namespace vorn {

// 1 for each byte that starts a double-byte character in the system code page in force (only
// code pages whose trail bytes may be ASCII have any; for UTF-8 the table is all 0).
extern unsigned char g_abLeadByte[256];

inline bool IsLeadByte(unsigned char ch) {
    return g_abLeadByte[ch] != 0;
}

// Byte length of the character at p (1 or 2), never reaching past pEnd.
inline size_t CharLength(const char* p, const char* pEnd) {
    return (IsLeadByte(static_cast<unsigned char>(*p)) && p + 1 < pEnd && p[1] != '\0') ? 2 : 1;
}

bool SystemCodePageIsUtf8();
// Changes with every change of the system code page.
unsigned SystemCodePageGeneration();

// Conversions of whole buffers (no terminator counted); results replace the output. Invalid
// input and unmappable characters become the replacement character; they never stop early.
void MbToUtf16(const char* p, size_t n, std::u16string& out);
void Utf16ToMb(const char16_t* p, size_t n, std::string& out);
void Utf8ToUtf16(const char* p, size_t n, std::u16string& out);
void Utf16ToUtf8(const char16_t* p, size_t n, std::string& out);
void MbToUtf8(const char* p, size_t n, std::string& out);
void Utf8ToMb(const char* p, size_t n, std::string& out);
// UTF-8 to UTF-8: a copy with each ill-formed subsequence replaced by U+FFFD (EF BF BD).
void Utf8Sanitize(const char* p, size_t n, std::string& out);

// True when converting a text of the system code page into UTF-8 or UTF-16 gives the same as
// converting it cut in two before a byte ch: ch continues no character begun before it, be it
// whole or broken (ASCII in UTF-8, ASCII that is no trail byte of a table's pairs). False where
// that is not known (the iconv path).
bool JoinsBefore(unsigned char ch);

// A UTF-8 text (the library's message literals) in the system code page.
CString Utf8ToSystem(const char* pszUtf8);

// The longest prefix of p[0..n) of at most nMax bytes that ends on a character boundary of
// the system code page.
size_t CutOnCharBoundary(const char* p, size_t n, size_t nMax);

}  // namespace vorn
