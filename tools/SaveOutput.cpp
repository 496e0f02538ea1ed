// Rendering through the library's serializer, encoding, and the two ways out.
#include "SaveOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include <vorntag/VornSave.h>

#include "FileBytes.h"
#include "ToolError.h"

namespace vorntool {

const char kStdoutName[] = "-";

namespace {

// A node used only as the serializer's own object: it supplies the line ends and the entity
// rules, and renders the children of the tree it is given into a string sink, exactly as
// Write renders them into a file.
class CRenderer : public CVornTag1 {
  public:
    explicit CRenderer(VORNTAG_CARIGTYPE eCarig) {
        Initialize("", VORNTAG_TAGMODE_TAG, 0);
        SetCarigType(eCarig);
    }
    // The result is text in the system code page; RenderTree does the encoding afterwards.
    std::string Render(CVornTag1& root) {
        CVornOutString out;
        TagOut(&root, out, -1);
        CString strText;
        out.GetString(strText);
        return std::string(strText.GetString(), static_cast<size_t>(strText.GetLength()));
    }
};

// The switch names every value and has no default, so a compiler can warn when one is added. The
// last return serves only values outside the enumeration.
VORNTAG_CARIGTYPE CarigTypeOf(EEol e) {
    switch (e) {
        case EEol::Lf:
            return VORNTAG_CARIGTYPE_LF;
        case EEol::Cr:
            return VORNTAG_CARIGTYPE_CR;
        case EEol::None:
            return VORNTAG_CARIGTYPE_NONE;
        case EEol::Keep:
        case EEol::Crlf:
            return VORNTAG_CARIGTYPE_CRLF;
    }
    return VORNTAG_CARIGTYPE_CRLF;
}

bool SystemIsUtf8() {
    return strcmp(VornGetSystemCodePage(), "UTF-8") == 0;
}

// Each UTF-16 unit is split by value and not copied from memory, so the result does not depend on
// the machine's byte order. U+65E5 becomes 65 E5 in big endian and E5 65 in little endian; a
// surrogate pair is simply two units.
std::string Utf16Bytes(const std::string& strSystem, bool bBigEndian) {
    CVornCodeStr holder(strSystem.c_str(), VORNTAG_STRTYPE_MBCS);
    const WCHAR* p = holder.GetWString(VORNTAG_STRTYPE_UTF16);
    // The holder counts the size of UTF-16 text in bytes.
    const size_t n = p ? static_cast<size_t>(holder.GetSize(VORNTAG_STRTYPE_UTF16)) / 2 : 0;
    std::string s(n * 2, '\0');
    for (size_t i = 0; i < n; ++i) {
        const unsigned u = p[i];
        s[2 * i + (bBigEndian ? 0 : 1)] = static_cast<char>(u >> 8);
        s[2 * i + (bBigEndian ? 1 : 0)] = static_cast<char>(u & 0xFF);
    }
    return s;
}

// None of the marks holds a zero byte, so they survive as C strings. Shift-JIS has no mark, and
// bBom changes nothing for it.
const char* BomOf(EEncoding e) {
    switch (e) {
        case EEncoding::Utf8:
            return "\xEF\xBB\xBF";
        case EEncoding::Utf16Le:
            return "\xFF\xFE";
        case EEncoding::Utf16Be:
            return "\xFE\xFF";
        case EEncoding::Sjis:
            break;
    }
    return "";
}

}  // namespace

// The tree is always rendered in the system code page first and converted as a whole after that;
// the mark is put in front of the finished bytes.
std::string RenderTree(CVornTag1& root, const SOutputForm& form) {
    const std::string strSystem = CRenderer(CarigTypeOf(form.eEol)).Render(root);
    std::string strBytes = form.bBom ? BomOf(form.eEncoding) : "";
    switch (form.eEncoding) {
        case EEncoding::Sjis:
            // The rendered bytes go out unconverted, so this form relies on Shift-JIS being the
            // system code page.
            return strBytes + strSystem;
        case EEncoding::Utf8: {
            if (SystemIsUtf8()) return strBytes + strSystem;
            CVornCodeStr holder(strSystem.c_str(), VORNTAG_STRTYPE_MBCS);
            const char* p = holder.GetString(VORNTAG_STRTYPE_UTF8);
            return strBytes + (p ? p : "");
        }
        case EEncoding::Utf16Le:
        case EEncoding::Utf16Be:
            return strBytes + Utf16Bytes(strSystem, form.eEncoding == EEncoding::Utf16Be);
    }
    return strBytes;
}

bool OutputPipeClosed() {
    struct pollfd fd = {STDOUT_FILENO, POLLOUT, 0};
    // The timeout of 0 makes this a check that never waits. poll reports POLLERR without being
    // asked, and on Linux a pipe's write end shows it once the read end is closed.
    return poll(&fd, 1, 0) == 1 && (fd.revents & POLLERR);
}

void WriteStdout(const char* p, size_t n) {
    // Text still buffered in stdio must go out first, or it would land after the bytes written
    // directly below.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        // ferror may report a failure from an earlier call, whose errno can be gone by now, so the
        // pipe itself is asked too.
        if (errno == EPIPE || OutputPipeClosed()) throw CPipeClosed();
        throw CToolError(kExitFile, FileMessage("standard output", "cannot write", errno));
    }
    size_t nDone = 0;
    while (nDone < n) {
        const ssize_t nWritten = write(STDOUT_FILENO, p + nDone, n - nDone);
        // A signal before any byte was written is no failure, so the same range is tried again.
        if (nWritten < 0 && errno == EINTR) continue;
        // EPIPE arrives here only when SIGPIPE is ignored, blocked or handled; by default the
        // signal ends the process.
        if (nWritten < 0 && errno == EPIPE) throw CPipeClosed();
        if (nWritten < 0)
            throw CToolError(kExitFile, FileMessage("standard output", "cannot write", errno));
        nDone += static_cast<size_t>(nWritten);
    }
}

void SaveBytes(const std::string& strBytes, const std::string& strPath) {
    if (strPath == kStdoutName) return WriteStdout(strBytes.data(), strBytes.size());
    char szError[1024];
    if (VornSaveFile(strPath.c_str(), strBytes.data(), strBytes.size(), szError, sizeof szError))
        return;
    // Kept at once, because building the strings below may change errno.
    const int nErrno = errno;
    // The text from the library is preferred; errno is used only when that text is empty.
    if (*szError) throw CToolError(kExitFile, std::string(szError));
    throw CToolError(kExitFile, FileMessage(strPath, "cannot write", nErrno));
}

}  // namespace vorntool
