// File encodings as the tool names them, and how it recognises them from a file's bytes.
#pragma once

#include <cstddef>
#include <string>

namespace vorntool {

enum class EEncoding { Sjis, Utf8, Utf16Le, Utf16Be };

// What --from asks for: a fixed encoding, UTF-16 of either byte order, or detection.
enum class EFrom { Auto, Sjis, Utf8, Utf16, Utf16Le, Utf16Be };

// Byte-order mark: Keep writes one when the input has one (and the output can have one).
enum class EBom { Keep, Yes, No };

// Line ends: Keep takes those the input has.
enum class EEol { Keep, Crlf, Lf, Cr, None };

// Each returns false for a name it does not know; names are case-insensitive.
bool ParseFromName(const std::string& strName, EFrom& eFrom);
// sjis, utf8, utf16 (little-endian, as the library writes it), utf16le, utf16be.
bool ParseToName(const std::string& strName, EEncoding& eEncoding);
bool ParseBomName(const std::string& strName, EBom& eBom);
bool ParseEolName(const std::string& strName, EEol& eEol);

// The short name used in messages and --help: "sjis", "utf8", "utf16", "utf16be".
const char* EncodingName(EEncoding eEncoding);

bool IsUtf16(EEncoding eEncoding);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(const char* p, size_t n);

// The length of the UTF-8 character at p (n > 0 bytes left): that of a well-formed sequence,
// else that of the longest start of one (at least 1), which decoding makes one U+FFFD.
size_t Utf8CharLength(const unsigned char* p, size_t n);

bool IsSjisLead(unsigned char b);
bool IsSjisTrail(unsigned char b);

// Whether an encoding="..." name stands for eEncoding; *pbKnown false (and true returned)
// for a name the tool does not know.
bool EncodingNameMatches(const std::string& strDeclared, EEncoding eEncoding, bool* pbKnown);

// The encoding of a file's bytes under --from auto: the library's detection, with the byte
// order of UTF-16 from its mark or its first byte; text of plain ASCII is UTF-8 unless its
// declaration names Shift-JIS. A fixed --from is taken as it is, except that UTF-16 finds its
// byte order from its mark or from where the zero bytes stand.
EEncoding DetectEncoding(const std::string& strBytes, EFrom eFrom);

// The length of the byte-order mark of eEncoding at the start of the bytes, or 0.
size_t BomLength(const std::string& strBytes, EEncoding eEncoding);

// The line end that the text uses first (CR LF, LF or CR); Crlf, the library's default, when
// it has none. The text is ASCII-compatible (Shift-JIS or UTF-8).
EEol DetectEol(const std::string& strText);

}  // namespace vorntool
