// TagOut: the children of a node as indented markup, one line per start tag, leaf element or
// end tag. A root of the library's own class is walked in a loop with its own stack, so a tree
// of any depth is written; a root of a derived class recurses through its TagOut slot, which
// it may have replaced.
#include <climits>
#include <cstdlib>
#include <typeinfo>

#include "writer/TagWriter.h"

void CVornTag1::TagOut(CVornTag1* pTag, CVornOut& out, int nDepth) {
    CVornTagWriter(*this, out).TagOut(pTag, nDepth);
}

void CVornTagWriter::TagOut(CVornTag1* pTag, int nDepth) {
    if (!pTag) return;
    if (typeid(m_self) == typeid(CVornTag1))
        TagOutLoop(pTag, nDepth);
    else
        TagOutLevel(pTag, nDepth);
}

int CVornTagWriter::LevelOf(int nDepth, const char* pszCarig) {
    if (!pszCarig || nDepth == INT_MAX) return nDepth;
    return nDepth + 1;
}

// Runs exactly as TagOutLevel would with each recursion through the slot, which on this class
// is TagOut itself: a frame stands for one call.
void CVornTagWriter::TagOutLoop(CVornTag1* pTag, int nDepth) {
    std::vector<Frame> stack;
    const char* pszCarig = m_self.GetCarig();
    stack.push_back(Frame{pTag, LevelOf(nDepth, pszCarig), pszCarig, 0, false, Closing()});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.bChildOpen) {
            CloseChild(f.close, f.nLevel, f.pszCarig);
            f.bChildOpen = false;
            ++f.nNext;
        }
        if (f.nNext >= f.pTag->GetItemCount()) {
            stack.pop_back();
            continue;
        }
        CVornTag1* pChild = StartChild(*f.pTag, f.nNext, f.nLevel, f.pszCarig, f.close);
        if (!pChild) {
            ++f.nNext;
            continue;
        }
        f.bChildOpen = true;
        const int nLevel = f.nLevel;
        pszCarig = m_self.GetCarig();
        stack.push_back(Frame{pChild, LevelOf(nLevel, pszCarig), pszCarig, 0, false, Closing()});
    }
}

void CVornTagWriter::TagOutLevel(CVornTag1* pTag, int nDepth) {
    const char* pszCarig = m_self.GetCarig();
    const int nLevel = LevelOf(nDepth, pszCarig);
    Closing close;
    for (unsigned int i = 0; i < pTag->GetItemCount(); ++i) {
        CVornTag1* pChild = StartChild(*pTag, i, nLevel, pszCarig, close);
        if (!pChild) continue;
        m_self.TagOut(pChild, m_out, nLevel);
        CloseChild(close, nLevel, pszCarig);
    }
}

// Emits the start-tag line of child i: indentation, the tag, then the line end (element with
// children, declaration) or the encoded value (leaf). Returns the child, or null when the node
// gives none for that position.
CVornTag1* CVornTagWriter::StartChild(CVornTag1& parent, unsigned int i, int nLevel,
                                      const char* pszCarig, Closing& close) {
    close.strName = parent.GetItemName(i);
    close.strName.Trim();
    CString strValue = parent.GetItemValue(i);
    m_self.PreEntConv(strValue, CVornTag1::VORNTAG_ENT_ENCODE);
    CVornTag1* pChild = parent.Item(i);
    if (!pChild) return nullptr;

    m_strAttrs.clear();
    const int nAttrs = pChild->GetAttrCount();
    for (int j = 0; j < nAttrs; ++j) {
        pChild->GetAttr(j, m_strAttrName, m_strAttrValue);
        m_strAttrs += ' ';
        m_strAttrs += m_strAttrName.Str();
        m_strAttrs += "=\"";
        m_strAttrs += m_strAttrValue.Str();
        m_strAttrs += '"';
    }
    close.bDecl = pChild->GetTagMode() == VORNTAG_TAGMODE_DECL;
    close.bHasChildren = pChild->GetItemCount() > 0;

    Pad(nLevel);
    m_strLine += close.bDecl ? "<?" : "<";
    m_strLine += close.strName.Str();
    m_strLine += m_strAttrs;
    m_strLine += close.bDecl ? "?>" : ">";
    if (close.bHasChildren || close.bDecl) {
        if (pszCarig) m_strLine += pszCarig;
    } else {
        m_strLine += strValue.Str();
    }
    m_out.SetString(m_strLine.c_str());
    return pChild;
}

// The closing tag: indented on its own line after children, else right behind the value.
void CVornTagWriter::CloseChild(const Closing& close, int nLevel, const char* pszCarig) {
    if (close.bDecl) return;
    if (close.bHasChildren)
        Pad(nLevel);
    else
        m_strLine.clear();
    m_strLine += "</";
    m_strLine += close.strName.Str();
    m_strLine += '>';
    if (pszCarig) m_strLine += pszCarig;
    m_out.SetString(m_strLine.c_str());
}

// Starts the line with what "%*s" of an empty string gives for width nLevel * 4: a negative
// width pads to the left-justified side, so it yields as many blanks as a positive one.
void CVornTagWriter::Pad(int nLevel) {
    const long long nWidth = std::llabs(static_cast<long long>(nLevel) * 4);
    m_strLine.assign(static_cast<size_t>(nWidth), ' ');
}
