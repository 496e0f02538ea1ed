// Writing a tree out: rendered by the library's serializer in the tree's layout, put into the
// output's encoding, byte order and byte-order mark here, and handed to the library's safe
// replacement of a file (never a partial or wrong file) or to standard output.
#pragma once

#include <string>

#include <vorntag/VornTag.h>

#include "Encoding.h"

namespace vorntool {

struct SOutputForm {
    EEncoding eEncoding = EEncoding::Utf8;
    bool bBom = false;
    EEol eEol = EEol::Crlf;  // Keep is not allowed here
};

// The output file name that stands for standard output.
extern const char kStdoutName[];

// The bytes Write would give the tree in its layout, in the form's encoding. The tree must be
// writable (GetTagString succeeds) and its text in the system code page in force.
std::string RenderTree(CVornTag1& root, const SOutputForm& form);

// Writes the bytes to a file ("-": standard output). Throws CToolError(kExitFile) naming the
// file; a closed output pipe throws CPipeClosed.
void SaveBytes(const std::string& strBytes, const std::string& strPath);

// The reader of standard output went away: the command ends quietly.
struct CPipeClosed {};

// True when standard output is a pipe that nobody reads any more.
bool OutputPipeClosed();

// Writes bytes to standard output, past stdio; throws as SaveBytes does.
void WriteStdout(const char* p, size_t n);

}  // namespace vorntool
