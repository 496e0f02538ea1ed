// Helpers of the writer tests: the two kinds of tree every saving test runs on, and access to
// the node fields that no operation sets to every byte.
#pragma once

#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

namespace writertest {

// Nothing replaced: only its class differs from the library's own, so every save of a tree
// under it makes the nodes' own calls.
class CTwinTag : public CVornTag1 {};

enum class ETreeKind { kPlain, kDerived };

// A root of the kind: from the factory, or a CTwinTag. Its children come from the factory
// either way. bInit false leaves it uninitialised (without a settings object).
inline CVornTag1* NewRoot(ETreeKind eKind, const char* pszName = "root", int bNoCase = 0,
                          bool bInit = true) {
    CVornTag1* p = nullptr;
    if (eKind == ETreeKind::kDerived) {
        p = new CTwinTag;
    } else {
        CVornBaseClass* pBase = nullptr;
        EXPECT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &pBase));
        p = static_cast<CVornTag1*>(pBase);
    }
    if (bInit) p->Initialize(pszName, VORNTAG_TAGMODE_TAG, bNoCase);
    return p;
}

// A root of the kind owned by a test, released at scope end.
class KindRoot {
  public:
    explicit KindRoot(ETreeKind eKind, const char* pszName = "root", int bNoCase = 0)
        : m_p(NewRoot(eKind, pszName, bNoCase)) {}
    KindRoot(const KindRoot&) = delete;
    KindRoot& operator=(const KindRoot&) = delete;
    ~KindRoot() { m_p->Release(); }
    CVornTag1* operator->() const { return m_p; }
    CVornTag1* get() const { return m_p; }

  private:
    CVornTag1* m_p;
};

inline std::string KindName(const ::testing::TestParamInfo<ETreeKind>& info) {
    return info.param == ETreeKind::kPlain ? "PlainTree" : "DerivedTree";
}

// A zero byte inside a value, lists of attribute names and values of different lengths, the
// children array itself, an error record cleared between runs.
struct FieldAccess : CVornTag1 {
    static CString& Value(CVornTag1* node) { return node->*(&FieldAccess::m_strValue); }
    static CStringArray*& Names(CVornTag1* node) { return node->*(&FieldAccess::m_pAttrNames); }
    static CStringArray*& Values(CVornTag1* node) { return node->*(&FieldAccess::m_pAttrValues); }
    static CPtrArray*& Items(CVornTag1* node) { return node->*(&FieldAccess::m_pItemArray); }
    static void ClearError(CVornTag1* node) { (node->*(&FieldAccess::ClearVornErrorInfo))(); }
};

}  // namespace writertest

// Runs a suite of TEST_P tests on a tree of each kind.
#define WRITER_ON_BOTH_KINDS(Suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(                                                              \
        BothKinds, Suite,                                                                  \
        ::testing::Values(writertest::ETreeKind::kPlain, writertest::ETreeKind::kDerived), \
        writertest::KindName)
