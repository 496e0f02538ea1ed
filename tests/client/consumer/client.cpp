// A client of the installed library: builds a tree, finds and deletes children, releases it,
// and finds the string type of a text and of a path that cannot be read.
#include <vorntag/VornTag.h>

#include <cstdio>

// The standard the client asked for holds: no flag of the package overrides it.
#ifdef VORNTAG_CLIENT_CPLUSPLUS
static_assert(__cplusplus >= VORNTAG_CLIENT_CPLUSPLUS,
              "the client's language standard was overridden");
#endif
static_assert(__cplusplus >= 201703L, "the library's headers need C++17");

static int Fail(const char* what) {
    std::fprintf(stderr, "client: %s\n", what);
    return 1;
}

int main() {
    CVornBaseClass* p = nullptr;
    if (!VornTagCreateInstance(CIDTAG_TAG, &p) || !p) return Fail("factory");
    CVornTag1* root = static_cast<CVornTag1*>(p);
    root->Initialize("settings", VORNTAG_TAGMODE_TAG, 0);
    CVornTag1* window = root->AddItem("window", VORNTAG_TAGMODE_TAG);
    window->AddItem("title", VORNTAG_TAGMODE_TAG);
    root->AddItem("window", VORNTAG_TAGMODE_TAG);
    root->AddItem("font", VORNTAG_TAGMODE_TAG);
    if (root->GetItemCount() != 3 || root->GetItemMapCount() != 2) return Fail("counts");
    if (root->Item("window", 0) != window) return Fail("lookup");
    if (!root->DeleteItem("window", 1) || root->GetItemMapArrayCount("window") != 1)
        return Fail("delete by name");
    if (!root->DeleteItem(1u) || root->GetItemName(0) != "window")
        return Fail("delete by position");
    if (root->Release() != 0) return Fail("release");
    VORNTAG_STRTYPE eType = VORNTAG_STRTYPE_MBCS;
    if (VornDetectStrType("\xFE\xFF\0<", 4) != VORNTAG_STRTYPE_UTF16 ||
        VornDetectFileStrType("/", &eType) != 0)
        return Fail("detection");
    std::puts("tree ok");
    return 0;
}
