// File encodings as the tool names them, and how it recognises them from a file's bytes.
#pragma once

#include <cstddef>
#include <string>

namespace vorntool {

enum class EEncoding { Sjis, Utf8, Utf16Le, Utf16Be };

// What --from asks for: a fixed encoding, UTF-16 of either byte order, or detection.
enum class EFrom { Auto, Sjis, Utf8, Utf16, Utf16Le, Utf16Be };

// Line ends: Keep takes those the input has.
enum class EEol { Keep, Crlf, Lf, Cr, None };

// Each returns false for a name it does not know; names are case-insensitive.
bool ParseFromName(const std::string& strName, EFrom& eFrom);
// Only what the library writes: sjis, utf8, utf16 (little-endian).
bool ParseToName(const std::string& strName, EEncoding& eEncoding);
bool ParseEolName(const std::string& strName, EEol& eEol);

// The short name used in messages and --help: "sjis", "utf8", "utf16", "utf16be".
const char* EncodingName(EEncoding eEncoding);

bool IsUtf16(EEncoding eEncoding);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(const char* p, size_t n);

// The encoding of a file's bytes under --from: a byte-order mark decides; else UTF-16 when
// the zero bytes show it plainly; else UTF-8 when the bytes are valid UTF-8; else Shift-JIS.
// A fixed --from is taken as it is, except that UTF-16 finds its byte order the same way.
EEncoding DetectEncoding(const std::string& strBytes, EFrom eFrom);

// The length of the byte-order mark of eEncoding at the start of the bytes, or 0.
size_t BomLength(const std::string& strBytes, EEncoding eEncoding);

// The line end that the text uses first (CR LF, LF or CR); Crlf, the library's default, when
// it has none. The text is ASCII-compatible (Shift-JIS or UTF-8).
EEol DetectEol(const std::string& strText);

}  // namespace vorntool
