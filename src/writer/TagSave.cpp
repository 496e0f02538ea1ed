// Write and GetTagString: the tree's children as markup in a file or a string.
#include <algorithm>
#include <typeinfo>
#include <vector>

#include "tree/TagTree.h"
#include "writer/ByteScan.h"
#include "writer/PlainRender.h"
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
    const std::string& s = strValue.Str();
    return vorn::scan::AnyIn(s.data(), s.size(), vorn::scan::HasUnwritable());
}

bool IsPlain(const CVornTag1& node) {
    return typeid(node) == typeid(CVornTag1);
}

// Opens the sink on the file the target chose, and checks that it is that file.
bool OpenThrough(CVornSaveTarget& target, CVornSaveSink& out, const CString& strPath,
                 VORNTAG_STRTYPE eType) {
    return target.Prepare(strPath) && out.OpenOn(target, eType) && target.IsOurs(out.GetHandle());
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
    if (IsPlain(*this)) {
        const int nResult = CVornTagWriter::SavePlain(*this, strPath, eType);
        // A node of another class below: the general path, from the start.
        if (nResult != CVornTagWriter::kNotAllPlain) return nResult;
    }
    bool bPlain = false;
    if (!CVornTagWriter::CheckOutput(*this, &bPlain)) return 0;
    return CVornTagWriter::Save(*this, strPath, eType, bPlain);
}

int CVornTag1::GetTagString(CString& strText) {
    if (IsPlain(*this)) {
        // One walk checks and renders.
        std::string text;
        const CString* pUnwritable = nullptr;
        int nResult;
        {
            CCarigTypeScope noLineEnds(*this, VORNTAG_CARIGTYPE_NONE);
            nResult = CVornPlainRender::ToString(*this, text, &pUnwritable);
        }
        if (nResult == CVornPlainRender::kRendered) {
            strText.Str().swap(text);
            return 1;
        }
        if (nResult == CVornPlainRender::kUnwritable) {
            VORN_REPORT_NAME(*this, "属性値に出力できない文字があります。属性名 = ", nullptr,
                             pUnwritable->GetString());
            strText.Empty();
            return 0;
        }
        // A node of another class below: the general path, from the start.
    }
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

// Runs one save; a file error on the way (opening aside) is recorded on the tree and gives 0.
template <typename Body>
int ReportingFileErrors(CVornTag1& self, Body body) {
    try {
        return body();
    } catch (const CFileException& e) {
        VORN_REPORT_RAW(self, e.GetMessage().GetString());
        return 0;
    }
}

int CVornTagWriter::Save(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType,
                         bool bPlain) {
    // Declared before the sink, so the sink has closed the temporary file when it is removed.
    CVornSaveTarget target;
    return ReportingFileErrors(self, [&] {
        CVornSaveSink out;
        if (!OpenThrough(target, out, strPath, eType)) {
            VORN_REPORT(self, "出力先ファイルがオープンできません。", nullptr);
            return 0;
        }
        if (bPlain)
            CVornPlainRender::ToFile(self, -1, out);
        else
            self.TagOut(&self, out, -1);
        out.CloseOutFile();
        target.Commit();
        return 1;
    });
}

int CVornTagWriter::SavePlain(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType) {
    CVornSaveTarget target;
    return ReportingFileErrors(self, [&] {
        CVornSaveSink out;
        const auto open = [&]() -> CVornOutFile* {
            return OpenThrough(target, out, strPath, eType) ? &out : nullptr;
        };
        const CString* pUnwritable = nullptr;
        switch (CVornPlainRender::ToCheckedFile(self, -1, eType, open, &pUnwritable)) {
            case CVornPlainRender::kRendered:
                break;
            case CVornPlainRender::kUnwritable:
                VORN_REPORT_NAME(self, "属性値に出力できない文字があります。属性名 = ", nullptr,
                                 pUnwritable->GetString());
                return 0;
            case CVornPlainRender::kNotOpened:
                VORN_REPORT(self, "出力先ファイルがオープンできません。", nullptr);
                return 0;
            default:
                return kNotAllPlain;
        }
        out.CloseOutFile();
        target.Commit();
        return 1;
    });
}

namespace {

// The attributes of one node, through its own operations unless it is of the library's class.
class CAttrReader {
  public:
    // The name of the first attribute of node whose value cannot be written, or null.
    const CString* FindBad(CVornTag1& node, bool bPlain, const CStringArray* pNames,
                           const CStringArray* pValues) {
        if (bPlain) {
            if (!pNames || !pValues) return nullptr;
            const int n = std::min(pNames->GetSize(), pValues->GetSize());
            const CStringArray::Vector& names = pNames->Data();
            const CStringArray::Vector& values = pValues->Data();
            for (int j = 0; j < n; ++j) {
                // An attribute without a name is written with an empty value.
                if (!names[j].IsEmpty() && CannotBeWritten(values[j])) return &names[j];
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

// A node of the library's own class is read from its fields, which is what its operations
// would return; any other node through its operations, in the order the serializer calls them.
int CVornTagWriter::CheckOutput(CVornTag1& self, bool* pbPlain) {
    const bool bLimitDepth = !IsPlain(self);
    bool bAllPlain = !bLimitDepth;
    struct Level {
        CVornTag1* pNode;
        size_t nNext;
        bool bPlain;
    };
    std::vector<Level> stack;
    stack.push_back(Level{&self, 0, !bLimitDepth});
    CAttrReader attrs;
    while (!stack.empty()) {
        Level& top = stack.back();
        CVornTag1* pParent = top.pNode;
        CVornTag1* pChild;
        if (top.bPlain) {
            const std::vector<void*>* pChildren = ChildrenOf(*pParent);
            if (!pChildren || top.nNext >= pChildren->size()) {
                stack.pop_back();
                continue;
            }
            pChild = static_cast<CVornTag1*>((*pChildren)[top.nNext++]);
        } else {
            if (top.nNext >= pParent->GetItemCount()) {
                stack.pop_back();
                continue;
            }
            pChild = pParent->Item(static_cast<unsigned int>(top.nNext++));
        }
        if (!pChild) continue;
        const bool bPlain = IsPlain(*pChild);
        bAllPlain = bAllPlain && bPlain;
        if (const CString* pName =
                attrs.FindBad(*pChild, bPlain, pChild->m_pAttrNames, pChild->m_pAttrValues)) {
            VORN_REPORT_NAME(self, "属性値に出力できない文字があります。属性名 = ", nullptr,
                             pName->GetString());
            return 0;
        }
        if (bLimitDepth && stack.size() > kMaxDerivedDepth) {
            VORN_REPORT_NAME(self, "タグの階層が深すぎます。タグ名 = ", nullptr,
                             pParent->m_strName.GetString());
            return 0;
        }
        // A leaf of the library's class has nothing below it to visit.
        const std::vector<void*>* pGrand = bPlain ? ChildrenOf(*pChild) : nullptr;
        if (bPlain && (!pGrand || pGrand->empty())) continue;
        stack.push_back(Level{pChild, 0, bPlain});
    }
    if (pbPlain) *pbPlain = bAllPlain;
    return 1;
}
