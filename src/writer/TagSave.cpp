// Write and GetTagString: the tree's children as markup in a file or a string.
#include <algorithm>
#include <typeinfo>
#include <vector>

#include "tree/TagTree.h"
#include "writer/SaveTarget.h"
#include "writer/TagWriter.h"

namespace {

// Sets the tree's line-end kind for the life of the guard and puts the old one back on every
// way out.
class CCarigTypeScope {
  public:
    CCarigTypeScope(CVornTag1& node, VORNTAG_CARIGTYPE eType)
        : m_node(node), m_eSaved(node.GetCarigType()) {
        m_node.SetCarigType(eType);
    }
    CCarigTypeScope(const CCarigTypeScope&) = delete;
    CCarigTypeScope& operator=(const CCarigTypeScope&) = delete;
    ~CCarigTypeScope() {
        try {
            m_node.SetCarigType(m_eSaved);
        } catch (...) {
            // Only a derived class could throw here; a destructor cannot pass it on.
        }
    }

  private:
    CVornTag1& m_node;
    VORNTAG_CARIGTYPE m_eSaved;
};

// An attribute value that would end its quotes or its tag early when read back.
bool CannotBeWritten(const CString& strValue) {
    return strValue.Str().find_first_of("\">") != std::string::npos;
}

}  // namespace

int CVornTag1::Write(const char* pszPath) {
    if (GetItemCount() == 0) {
        VORN_REPORT(*this, "タグが生成されていません。", nullptr);
        return 0;
    }
    const CString strPath(pszPath);
    if (strPath.IsEmpty()) {
        VORN_REPORT(*this, "出力先ファイルパスがありません。", nullptr);
        return 0;
    }
    const VORNTAG_STRTYPE eType = GetStrType();
    if (eType != VORNTAG_STRTYPE_MBCS && eType != VORNTAG_STRTYPE_UTF8 &&
        eType != VORNTAG_STRTYPE_UTF16) {
        VORN_REPORT(*this, "文字コード種別が不正です。", nullptr);
        return 0;
    }
    if (!CVornTagWriter::CheckOutput(*this)) return 0;
    return CVornTagWriter::Save(*this, strPath, eType);
}

int CVornTag1::GetTagString(CString& strText) {
    if (!CVornTagWriter::CheckOutput(*this)) {
        strText.Empty();
        return 0;
    }
    CCarigTypeScope noLineEnds(*this, VORNTAG_CARIGTYPE_NONE);
    CVornOutString out;
    CVornTagWriter::Render(*this, out);
    out.GetString(strText);
    return 1;
}

int CVornTagWriter::Save(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType) {
    // Declared before the sink, so the sink has closed the temporary file when it is removed.
    CVornSaveTarget target;
    try {
        CVornOutFile out;
        if (!target.Prepare(strPath) || !out.OpenOutFile(target.GetOpenPath(), eType) ||
            !target.IsOurs(out.GetHandle())) {
            VORN_REPORT(self, "出力先ファイルがオープンできません。", nullptr);
            return 0;
        }
        self.TagOut(&self, out, -1);
        out.CloseOutFile();
        target.Commit();
    } catch (const CFileException& e) {
        VORN_REPORT_RAW(self, e.GetMessage().GetString());
        return 0;
    }
    return 1;
}

namespace {

// The attributes of one node, through its own operations unless it is of the library's class.
class CAttrReader {
  public:
    // The name of the first attribute of node whose value cannot be written, or null.
    const CString* FindBad(CVornTag1& node, const CStringArray* pNames,
                           const CStringArray* pValues) {
        if (typeid(node) == typeid(CVornTag1)) {
            if (!pNames || !pValues) return nullptr;
            const int n = std::min(pNames->GetSize(), pValues->GetSize());
            for (int j = 0; j < n; ++j) {
                // An attribute without a name is written with an empty value.
                if (!pNames->GetAt(j).IsEmpty() && CannotBeWritten(pValues->GetAt(j)))
                    return &pNames->GetAt(j);
            }
            return nullptr;
        }
        const int n = node.GetAttrCount();
        for (int j = 0; j < n; ++j) {
            node.GetAttr(j, m_strName, m_strValue);
            if (CannotBeWritten(m_strValue)) return &m_strName;
        }
        return nullptr;
    }

  private:
    CString m_strName;
    CString m_strValue;
};

}  // namespace

int CVornTagWriter::CheckOutput(CVornTag1& self) {
    const bool bLimitDepth = typeid(self) != typeid(CVornTag1);
    struct Level {
        CVornTag1* pNode;
        unsigned int nNext;
    };
    std::vector<Level> stack;
    stack.push_back(Level{&self, 0});
    CAttrReader attrs;
    while (!stack.empty()) {
        Level& top = stack.back();
        CVornTag1* pParent = top.pNode;
        if (top.nNext >= pParent->GetItemCount()) {
            stack.pop_back();
            continue;
        }
        CVornTag1* pChild = pParent->Item(top.nNext++);
        if (!pChild) continue;
        if (const CString* pName =
                attrs.FindBad(*pChild, pChild->m_pAttrNames, pChild->m_pAttrValues)) {
            VORN_REPORT_NAME(self, "属性値に出力できない文字があります。属性名 = ", nullptr,
                             pName->GetString());
            return 0;
        }
        if (bLimitDepth && stack.size() > kMaxDerivedDepth) {
            VORN_REPORT_NAME(self, "タグの階層が深すぎます。タグ名 = ", nullptr,
                             pParent->m_strName.GetString());
            return 0;
        }
        stack.push_back(Level{pChild, 0});
    }
    return 1;
}
