// Read of arbitrary file bytes. Where the bytes can also pass as a C string, loading them with
// SetTagString in the same string type must give the same result, record and tree.
#include <unistd.h>

#include <fstream>

#include "FuzzLoad.h"

namespace {

std::string g_strPath;

// Runs at exit. The file goes first because rmdir removes only an empty directory; cutting the
// path at its last slash gives the folder.
void RemoveFolder() {
    unlink(g_strPath.c_str());
    rmdir(g_strPath.substr(0, g_strPath.rfind('/')).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A writable array, since mkdtemp replaces the six X in place.
    char szDir[] = "/tmp/vorntag-fuzz-read-XXXXXX";
    if (!mkdtemp(szDir)) abort();
    g_strPath = std::string(szDir) + "/input.tag";
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::LoadSettings s = fuzz::LoadSettings::From(data[0]);
    // Must precede the trees, whose text is all in the system code page.
    fuzz::UseCodePage(s.bUtf8);
    std::string strBytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    {
        std::ofstream out(g_strPath, std::ios::binary | std::ios::trunc);
        out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
        if (!out) abort();
    }
    fuzz::Tree tree(s.pszRootName, s.bNoCase);
    s.Prepare(tree.get());
    int r = tree->Read(g_strPath.c_str());
    fuzz::CheckLoaded(tree.get(), s, r);

    // c_str() text ends at the first NUL: from the bytes "a\0b" SetTagString would see only "a",
    // while the file holds three bytes.
    if (s.eType == VORNTAG_STRTYPE_UTF16 || strBytes.find('\0') != std::string::npos) return 0;
    fuzz::Tree fromString(s.pszRootName, s.bNoCase);
    s.Prepare(fromString.get());
    int r2 = fromString->SetTagString(strBytes.c_str());
    FUZZ_CHECK(r == r2, "Read " + std::to_string(r) + ", SetTagString " + std::to_string(r2));
    if (r == 0) {
        FUZZ_CHECK(strcmp(tree->GetVornErrorCode(), fromString->GetVornErrorCode()) == 0 &&
                       strcmp(tree->GetVornErrorMessage(), fromString->GetVornErrorMessage()) == 0,
                   std::string(tree->GetVornErrorCode()) + " vs " + fromString->GetVornErrorCode());
    }
    // Reached after failed loads too, so whatever children a failure leaves must also match.
    std::string strDiff = fuzz::DiffChildren(tree.get(), fromString.get());
    FUZZ_CHECK(strDiff.empty(), strDiff);
    return 0;
}
