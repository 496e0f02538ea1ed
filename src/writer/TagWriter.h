// The writer's entry points behind CVornTag1::TagOut, Write and GetTagString, and the node
// fields that its field access reads (this class is the node's friend).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <vorntag/VornOut.h>
#include <vorntag/VornTag1.h>

#include "frame/StringAccess.h"

class CVornTagWriter {
  public:
    // Text Write holds back before it opens the file; the rest of a larger tree is checked in
    // a walk of its own before the file is opened, and then written as it is made.
    static constexpr size_t kHoldBytes = 16 * 1024 * 1024;

    // TagOut's work: the children of pTag, recursively, as markup lines into out.
    static void TagOut(CVornTag1& self, CVornTag1* pTag, CVornOut& out, int nDepth);

    // Write's work after its argument checks: the checks, then the file. nHoldBytes is for
    // the tests of the hold.
    static int Save(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType,
                    size_t nHoldBytes = kHoldBytes);

    // GetTagString's work: 1 with the text, or 0 with the refusal recorded and strText empty.
    static int RenderString(CVornTag1& self, CString& strText);

    static std::string_view NameOf(const CVornTag1& node) { return vorn::ViewOf(node.m_strName); }
    static std::string_view ValueOf(const CVornTag1& node) { return vorn::ViewOf(node.m_strValue); }
    static const CPtrArray* ChildrenOf(const CVornTag1& node) { return node.m_pItemArray; }
    static const CStringArray* AttrNamesOf(const CVornTag1& node) { return node.m_pAttrNames; }
    static const CStringArray* AttrValuesOf(const CVornTag1& node) { return node.m_pAttrValues; }
    static VORNTAG_TAGMODE ModeOf(const CVornTag1& node) { return node.m_eTagMode; }
    // The line end through the node's own operation, and through the library's.
    static char* CarigOf(CVornTag1& node) { return node.GetCarig(); }
    static char* PlainCarigOf(CVornTag1& node) { return node.CVornTag1::GetCarig(); }
    static void CallTagOut(CVornTag1& self, CVornTag1* pTag, CVornOut& out, int nDepth) {
        self.TagOut(pTag, out, nDepth);
    }
    static int CallPreEntConv(CVornTag1& self, CString& strText) {
        return self.PreEntConv(strText, CVornTag1::VORNTAG_ENT_ENCODE);
    }
};
