// SetTagString on arbitrary bytes, in every string type and both system code pages.
#include "FuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::LoadSettings s = fuzz::LoadSettings::From(data[0]);
    fuzz::UseCodePage(s.bUtf8);
    std::string strText(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::Tree tree(s.pszRootName, s.bNoCase);
    s.Prepare(tree.get());
    int r = tree->SetTagString(strText.c_str());
    fuzz::CheckLoaded(tree.get(), s, r);
    return 0;
}
