// Helpers of the writer tests: the two kinds of tree (TreeKinds.h) under the writer tests'
// names, and access to the node fields that no operation sets to every byte.
#pragma once

#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

#include "TreeKinds.h"

namespace writertest {

using ETreeKind = ::TreeKind;
using CTwinTag = ::DerivedTag;
using ::KindRoot;

inline CVornTag1* NewRoot(ETreeKind eKind, const char* pszName = "root", int bNoCase = 0,
                          bool bInit = true) {
    return NewTree(eKind, pszName, bNoCase, bInit);
}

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
