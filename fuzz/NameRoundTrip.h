// Whether a name comes back from the tags the writer makes of it, decided by loading those tags,
// built here by hand, with the library's reader. The round-trip fuzz target and the unit tests of
// the names Write refuses both ask this; it does not restate the writer's own rule.
#pragma once

#include <vorntag/VornTag.h>

#include <algorithm>
#include <string>

namespace nametrip {

inline bool IsBlankByte(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

inline std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlankByte(s[b])) ++b;
    while (e > b && IsBlankByte(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// A root of the library's own class, released at scope end.
class Root {
  public:
    Root() {
        CVornBaseClass* p = nullptr;
        VornTagCreateInstance(CIDTAG_TAG, &p);
        m_p = static_cast<CVornTag1*>(p);
        m_p->Initialize("", VORNTAG_TAGMODE_TAG, 0);
    }
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;
    ~Root() { m_p->Release(); }
    CVornTag1* operator->() const { return m_p; }

  private:
    CVornTag1* m_p;
};

// Whether text loads as one child named strName of the kind, with the attribute k="1" when
// bAttr and the child c when bChild.
inline bool LoadsAsOne(const std::string& strText, const std::string& strName,
                       VORNTAG_TAGMODE eMode, bool bAttr, bool bChild) {
    Root back;
    if (back->SetTagString(strText.c_str()) != 1 || back->GetItemCount() != 1) return false;
    CVornTag1* node = back->Item(0u);
    if (back->GetItemName(0u).Str() != strName || node->GetTagMode() != eMode) return false;
    if (bAttr) {
        CString strValue;
        if (node->GetAttrCount() != 1 || !node->GetAttr("k", strValue) || strValue != "1")
            return false;
    }
    return node->GetItemCount() == (bChild ? 1u : 0u);
}

// Whether an element or declaration named strName comes back from each form of tag that the
// writer makes for it: a leaf with a value, an element with a child, each with an attribute; a
// declaration with and without one. The writer trims the name.
inline bool TagNameComesBack(const std::string& strName, VORNTAG_TAGMODE eMode) {
    const std::string n = Trim(strName);
    if (eMode == VORNTAG_TAGMODE_DECL)
        return LoadsAsOne("<?" + n + "?>", n, eMode, false, false) &&
               LoadsAsOne("<?" + n + " k=\"1\"?>", n, eMode, true, false);
    return LoadsAsOne("<" + n + ">v</" + n + ">", n, eMode, false, false) &&
           LoadsAsOne("<" + n + " k=\"1\">v</" + n + ">", n, eMode, true, false) &&
           LoadsAsOne("<" + n + "><c></c></" + n + ">", n, eMode, false, true) &&
           LoadsAsOne("<" + n + " k=\"1\">\r\n    <c></c>\r\n</" + n + ">", n, eMode, true, true);
}

// Whether an attribute named strName comes back from « name="1"», compared as trimmed (a name
// that trims to nothing comes back as no attribute, as an empty name does).
inline bool AttrNameComesBack(const std::string& strName) {
    Root back;
    if (back->SetTagString(("<e " + strName + "=\"1\"></e>").c_str()) != 1 ||
        back->GetItemCount() != 1)
        return false;
    CVornTag1* node = back->Item(0u);
    const std::string n = Trim(strName);
    const int nExpected = n.empty() ? 0 : 1;
    if (std::max(0, node->GetAttrCount()) != nExpected) return false;
    if (nExpected == 0) return true;
    CString strGot, strValue;
    node->GetAttr(0, strGot, strValue);
    return Trim(strGot.Str()) == n && strValue == "1";
}

}  // namespace nametrip
