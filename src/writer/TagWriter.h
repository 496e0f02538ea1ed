// The serializer behind CVornTag1::TagOut and the checks that Write and GetTagString make
// before any output.
#pragma once

#include <string>
#include <vector>

#include <vorntag/VornOut.h>
#include <vorntag/VornTag1.h>

class CVornTagWriter {
  public:
    // Nesting beyond which a tree whose root is of a class derived from CVornTag1 is not
    // written: such a root may replace TagOut, so each level costs a stack frame. It is the
    // reader's own limit, so nothing deeper could be read back anyway.
    static const unsigned int kMaxDerivedDepth = 1000;

    CVornTagWriter(CVornTag1& self, CVornOut& out) : m_self(self), m_out(out) {}

    // TagOut's work: the children of pTag, recursively, as markup lines into the sink.
    void TagOut(CVornTag1* pTag, int nDepth);

    // 1 when the tree below self can be written and read back; otherwise the reason is
    // recorded on self and the result is 0. *pbPlain tells whether self and every node below
    // it are of the library's own class, so that no operation of theirs can have been replaced.
    static int CheckOutput(CVornTag1& self, bool* pbPlain = nullptr);

    // Write's work after its argument checks; bPlain as CheckOutput gave it.
    static int Save(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType, bool bPlain);
    // What SavePlain gives when it meets a node of another class, before anything was opened
    // or reported.
    static constexpr int kNotAllPlain = -1;
    // Write's work after its argument checks for a root of the library's own class:
    // CheckOutput's checks and Save in one walk over the tree where it can be.
    static int SavePlain(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType);

    // GetTagString's rendering (line ends already switched off by the caller).
    static void Render(CVornTag1& self, CVornOut& out) { self.TagOut(&self, out, 0); }

    // The node fields that the plain-tree renderer reads (this class is the node's friend).
    static const std::string& NameOf(const CVornTag1& node) { return node.m_strName.Str(); }
    static const std::string& ValueOf(const CVornTag1& node) { return node.m_strValue.Str(); }
    static const std::vector<void*>* ChildrenOf(const CVornTag1& node) {
        return node.m_pItemArray ? &node.m_pItemArray->Data() : nullptr;
    }
    static const CStringArray* AttrNamesOf(const CVornTag1& node) { return node.m_pAttrNames; }
    static const CStringArray* AttrValuesOf(const CVornTag1& node) { return node.m_pAttrValues; }
    static VORNTAG_TAGMODE ModeOf(const CVornTag1& node) { return node.m_eTagMode; }
    static char* CarigOf(CVornTag1& node) { return node.CVornTag1::GetCarig(); }

  private:
    // What the closing tag of a child needs once its children are written.
    struct Closing {
        CString strName;
        bool bDecl = false;
        bool bHasChildren = false;
    };
    struct Frame {
        CVornTag1* pTag;
        int nLevel;
        const char* pszCarig;
        unsigned int nNext;
        bool bChildOpen;
        Closing close;
    };

    static int LevelOf(int nDepth, const char* pszCarig);
    void TagOutLoop(CVornTag1* pTag, int nDepth);
    void TagOutLevel(CVornTag1* pTag, int nDepth);
    CVornTag1* StartChild(CVornTag1& parent, unsigned int i, int nLevel, const char* pszCarig,
                          Closing& close);
    void CloseChild(const Closing& close, int nLevel, const char* pszCarig);
    void Pad(int nLevel);

    CVornTag1& m_self;
    CVornOut& m_out;
    std::string m_strLine;
    std::string m_strAttrs;
    CString m_strAttrName;
    CString m_strAttrValue;
};
