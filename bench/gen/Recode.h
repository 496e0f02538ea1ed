// Conversion of a generated UTF-8 document into the other file encodings, through iconv.
#pragma once

#include <string>

struct FileEncoding {
    const char* pszSuffix;    // file name part: "utf8", "sjis", "utf16le"
    const char* pszIconv;     // iconv name of the target
    const char* pszDeclared;  // encoding named in the document's declaration
};

const FileEncoding kFileEncodings[] = {
    {"utf8", "UTF-8", "UTF-8"},
    {"sjis", "CP932", "Shift_JIS"},
    {"utf16le", "UTF-16LE", "UTF-16"},
};

// Converts UTF-8 text to pszTo; false with a message in error when a character has no mapping.
bool RecodeFromUtf8(const std::string& text, const char* pszTo, std::string& out,
                    std::string& error);
