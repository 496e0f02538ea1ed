// The two kinds of tree every loading and saving test runs on: one of the library's own class,
// which loads straight into the nodes' fields, and one of a derived class that overrides nothing,
// which loads and saves through the virtual operations. Both must give the same trees and records.
#pragma once

#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

enum class TreeKind { kPlain, kDerived };

// Overrides nothing; also reads the stored fields of any node for the tests.
class DerivedTag : public CVornTag1 {
  public:
    static const CString& StoredName(CVornTag1& node) { return node.*(&DerivedTag::m_strName); }
    static const CString& StoredValue(CVornTag1& node) { return node.*(&DerivedTag::m_strValue); }
};

// A new root of the kind, with its settings (as the factory and Initialize give them); bInit
// false leaves it uninitialised (without a settings object). Its children come from the
// factory either way.
inline CVornTag1* NewTree(TreeKind eKind, const char* pszName = "root", int bNoCase = 0,
                          bool bInit = true) {
    CVornTag1* p = nullptr;
    if (eKind == TreeKind::kDerived) {
        p = new DerivedTag;
    } else {
        CVornBaseClass* pObject = nullptr;
        EXPECT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &pObject));
        p = static_cast<CVornTag1*>(pObject);
    }
    if (bInit) p->Initialize(pszName, VORNTAG_TAGMODE_TAG, bNoCase);
    return p;
}

// A root of the kind owned by a test, released at scope end.
class KindRoot {
  public:
    explicit KindRoot(TreeKind eKind, const char* pszName = "root", int bNoCase = 0)
        : m_p(NewTree(eKind, pszName, bNoCase)) {}
    KindRoot(const KindRoot&) = delete;
    KindRoot& operator=(const KindRoot&) = delete;
    ~KindRoot() { m_p->Release(); }
    CVornTag1* operator->() const { return m_p; }
    CVornTag1* get() const { return m_p; }

  private:
    CVornTag1* m_p;
};

inline void PrintTo(TreeKind eKind, std::ostream* os) {
    *os << (eKind == TreeKind::kPlain ? "plain" : "derived");
}

inline std::string TreeKindName(const ::testing::TestParamInfo<TreeKind>& info) {
    return info.param == TreeKind::kPlain ? "Plain" : "Derived";
}

// Runs the TEST_P tests of suite on both kinds of tree.
#define VORN_ON_BOTH_TREE_KINDS(suite) \
    INSTANTIATE_TEST_SUITE_P(          \
        TreeKinds, suite, ::testing::Values(TreeKind::kPlain, TreeKind::kDerived), TreeKindName)

// Every stored field of the subtree below node, in order: for each child its stored name
// and value (untrimmed, control bytes shown), kind, attributes in order, then its children.
inline std::string StoredTree(CVornTag1* node) {
    auto shown = [](const std::string& s) {
        std::string out;
        for (char ch : s) {
            if (ch == '\r') {
                out += "\\r";
            } else if (ch == '\n') {
                out += "\\n";
            } else if (ch == '\t') {
                out += "\\t";
            } else {
                out += ch;
            }
        }
        return out;
    };
    std::string out;
    for (unsigned int i = 0; i < node->GetItemCount(); ++i) {
        CVornTag1* child = node->Item(i);
        out += i ? " " : "";
        out += shown(DerivedTag::StoredName(*child).Str());
        out += child->GetTagMode() == VORNTAG_TAGMODE_DECL ? "?" : "";
        out += "='" + shown(DerivedTag::StoredValue(*child).Str()) + "'";
        out += "(" + std::to_string(child->GetAttrCount());
        for (int j = 0; j < child->GetAttrCount(); ++j) {
            CString name, value;
            child->GetAttr(j, name, value);
            out += " " + shown(name.Str()) + "=" + shown(value.Str());
        }
        out += ")";
        if (child->GetItemCount()) out += "{" + StoredTree(child) + "}";
    }
    return out;
}
