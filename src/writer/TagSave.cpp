// Write and GetTagString: the tree's children as markup in a file or a string.
#include <string>

#include "frame/Messages.h"
#include "tree/PlainNode.h"
#include "tree/TagTree.h"
#include "writer/ByteSink.h"
#include "writer/SaveTarget.h"
#include "writer/TagRender.h"
#include "writer/TagWriter.h"

using vorn::render::CFieldAccess;
using vorn::render::CTagRender;
using vorn::render::CVirtualAccess;
using vorn::render::Refusal;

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

// The record of a refusal: one text for each thing a tree may hold that cannot be written.
int ReportRefusal(CVornTag1& self, const Refusal& refusal) {
    const char* pszName = refusal.strName.GetString();
    switch (refusal.eWhat) {
        case Refusal::kTagName:
            VORN_REPORT_NAME(self, vorn::msg::kBadTagName, nullptr, pszName);
            break;
        case Refusal::kAttrName:
            VORN_REPORT_NAME(self, vorn::msg::kBadAttrName, nullptr, pszName);
            break;
        case Refusal::kAttrValue:
            VORN_REPORT_NAME(self, vorn::msg::kBadAttrValue, nullptr, pszName);
            break;
        case Refusal::kDepth:
            VORN_REPORT_NAME(self, vorn::msg::kTooDeep, nullptr, pszName);
            break;
        case Refusal::kNone:
            break;
    }
    return 0;
}

// The checks alone, through the nodes' own operations: for a root of a derived class, whose
// TagOut may write as it goes.
bool CheckThroughOperations(CVornTag1& self, Refusal& refusal) {
    CVirtualAccess access(self, false);
    CVornByteSink sink(CVornByteSink::ETarget::kDiscard);
    CTagRender<CVirtualAccess> walk(access, sink, nullptr, &refusal);
    walk.Start(self, 0);
    return walk.Walk();
}

// Opens the sink on the file the target chose, and checks that it is that file.
bool OpenThrough(CVornSaveTarget& target, CVornSaveSink& out, const CString& strPath,
                 VORNTAG_STRTYPE eType) {
    return target.Prepare(strPath) && out.OpenOn(target, eType) && target.IsOurs(out.GetHandle());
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

// Renders a tree of the library's own class into the held sink, checking it on the way; past
// the hold the rest of the tree is checked alone. False when something was refused: no file
// has been touched then.
bool RenderHeld(CTagRender<CFieldAccess>& render, CVornByteSink& sink, size_t nHoldBytes,
                Refusal& refusal) {
    render.HoldAt(nHoldBytes);
    if (!render.Walk()) return false;
    if (render.Done()) return true;
    CTagRender<CFieldAccess> rest(render);
    CVornByteSink nothing(CVornByteSink::ETarget::kDiscard);
    rest.Redirect(nothing, &refusal);
    rest.HoldAt(0);
    if (!rest.Walk()) return false;
    // Checked: the rest goes out as it is made.
    render.Redirect(sink, nullptr);
    render.HoldAt(0);
    return true;
}

}  // namespace

int CVornTag1::Write(const char* pszPath) {
    if (GetItemCount() == 0) {
        VORN_REPORT(*this, vorn::msg::kNothingToWrite, nullptr);
        return 0;
    }
    const CString strPath(pszPath);
    if (strPath.IsEmpty()) {
        VORN_REPORT(*this, vorn::msg::kNoOutPath, nullptr);
        return 0;
    }
    const VORNTAG_STRTYPE eType = GetStrType();
    if (!CVornTagTree::IsValidStrType(eType)) {
        VORN_REPORT(*this, vorn::msg::kBadStrType, nullptr);
        return 0;
    }
    return CVornTagWriter::Save(*this, strPath, eType);
}

int CVornTag1::GetTagString(CString& strText) {
    return CVornTagWriter::RenderString(*this, strText);
}

int CVornTagWriter::RenderString(CVornTag1& self, CString& strText) {
    Refusal refusal;
    if (vorn::IsPlainNode(self)) {
        // One walk checks and renders.
        CString text;
        bool bWritten;
        {
            CCarigTypeScope noLineEnds(self, VORNTAG_CARIGTYPE_NONE);
            CVornByteSink sink(CVornByteSink::ETarget::kCollect);
            CFieldAccess access;
            CTagRender<CFieldAccess> render(access, sink, PlainCarigOf(self), &refusal);
            render.Start(self, 0);
            bWritten = render.Walk();
            if (bWritten) sink.TakeText(text);
        }
        if (!bWritten) {
            strText.Empty();
            return ReportRefusal(self, refusal);
        }
        strText = std::move(text);
        return 1;
    }
    if (!CheckThroughOperations(self, refusal)) {
        strText.Empty();
        return ReportRefusal(self, refusal);
    }
    CCarigTypeScope noLineEnds(self, VORNTAG_CARIGTYPE_NONE);
    CVornOutString out;
    CallTagOut(self, &self, out, 0);
    out.GetString(strText);
    return 1;
}

int CVornTagWriter::Save(CVornTag1& self, const CString& strPath, VORNTAG_STRTYPE eType,
                         size_t nHoldBytes) {
    const bool bPlain = vorn::IsPlainNode(self);
    Refusal refusal;
    if (!bPlain && !CheckThroughOperations(self, refusal)) return ReportRefusal(self, refusal);
    // Declared before the sink, so the sink has closed the temporary file when it is removed.
    CVornSaveTarget target;
    return ReportingFileErrors(self, [&] {
        CVornSaveSink out;
        CVornByteSink sink(CVornByteSink::ETarget::kFile, nullptr, eType != VORNTAG_STRTYPE_MBCS);
        CFieldAccess access;
        CTagRender<CFieldAccess> render(access, sink, PlainCarigOf(self), &refusal);
        if (bPlain) {
            render.Start(self, -1);
            if (!RenderHeld(render, sink, nHoldBytes, refusal)) return ReportRefusal(self, refusal);
        }
        if (!OpenThrough(target, out, strPath, eType)) {
            VORN_REPORT(self, vorn::msg::kNoOutOpen, nullptr);
            return 0;
        }
        if (bPlain) {
            sink.Release(out);
            render.Walk();
            sink.Flush();
        } else {
            CallTagOut(self, &self, out, -1);
        }
        out.CloseOutFile();
        target.Commit();
        return 1;
    });
}
