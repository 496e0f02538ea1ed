// A client of the installed library: builds a tree, finds and deletes children, releases it.
#include <vorntag/VornTag.h>

#include <cstdio>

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
    std::puts("tree ok");
    return 0;
}
