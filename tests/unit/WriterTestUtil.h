// Helpers of the writer tests: a class of its own whose trees take the general path, and
// access to the node fields that no operation sets to every byte.
#pragma once

#include <vorntag/VornTag.h>

namespace writertest {

// Nothing replaced: only its class differs from the library's own.
class CTwinTag : public CVornTag1 {};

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
