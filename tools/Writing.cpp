// The checks before a write and the write itself.
#include "Writing.h"

#include <algorithm>
#include <cstdio>

#include "Messages.h"
#include "SaveOutput.h"
#include "TextConv.h"
#include "ToolError.h"

namespace vorntool {

namespace {

// Losses shown one by one before the rest are counted in one line.
const size_t kMaxLossLines = 50;

// The node the library refused, and where in the file it stands.
struct SRefused {
    CVornTag1* pNode = nullptr;
    std::string strAttr;  // system code page; empty for an element name
    // npos means no place is known; MakeWritable then names the document's path alone.
    size_t nOffset = std::string::npos;
};

// The library's record (in English and its own words) when it would refuse to write one
// element of that name with that attribute, else "".
std::string RefusalText(const std::string& strElement, const std::string* pAttrName,
                        const std::string* pAttrValue) {
    // The trial runs on a scratch tree, so the document's own tree is neither changed nor rendered
    // here.
    CTreeHandle probe;
    CVornTag1* pChild = probe->AddItem(strElement.c_str(), VORNTAG_TAGMODE_TAG);
    if (!pChild) throw std::bad_alloc();
    // A null value stands for an empty one, which lets a caller test the attribute's name by
    // itself.
    if (pAttrName) pChild->AddAttr(pAttrName->c_str(), pAttrValue ? pAttrValue->c_str() : "");
    CString strText;
    return probe->GetTagString(strText) ? std::string() : RecordText(*probe);
}

bool Refuses(const std::string& strElement, const std::string* pAttrName,
             const std::string* pAttrValue) {
    return !RefusalText(strElement, pAttrName, pAttrValue).empty();
}

const SItem* ItemAt(const CDocument& doc, size_t nOffset) {
    const std::vector<SItem>& items = doc.Items();
    // The binary search needs the items in ascending nOffset. It finds the first item at or after
    // the offset, so the equality test below is what turns an offset between two items into null.
    const auto it = std::lower_bound(items.begin(), items.end(), nOffset,
                                     [](const SItem& item, size_t n) { return item.nOffset < n; });
    return it != items.end() && it->nOffset == nOffset ? &*it : nullptr;
}

// Where the attribute's name (or value) stands in the node's tag.
size_t AttributeOffset(const CDocument& doc, size_t nTag, const std::string& strName, bool bValue) {
    // Without a known tag, or an item starting exactly there, the given offset goes back
    // unchanged, npos included.
    const SItem* pItem = nTag == std::string::npos ? nullptr : ItemAt(doc, nTag);
    if (!pItem) return nTag;
    const std::string strWanted = ToUtf8(strName.c_str());
    for (const SAttrScan& a : ScanAttributes(doc.GetText(), *pItem)) {
        // The scanned name is in the file's encoding and strName in the system code page, so both
        // are brought to UTF-8 before they are compared.
        const std::string strHave = doc.IsSjisText() ? ToUtf8(a.strName.c_str()) : a.strName;
        if (strHave == strWanted) return bValue ? a.nValueOffset : a.nNameOffset;
    }
    return nTag;
}

// The first node, in document order, that the refusal on the root is about.
SRefused FindRefused(const CDocument& doc, ERefusal eRefusal, const std::string& strName) {
    SRefused r;
    // Each entry pairs a node with the index of its next child. The explicit stack gives a
    // preorder walk whose depth does not use up the call stack.
    std::vector<std::pair<CVornTag1*, unsigned int>> stack{{&doc.Root(), 0}};
    while (!stack.empty()) {
        auto& top = stack.back();
        if (top.second >= top.first->GetItemCount()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the child is pushed, so the walk resumes at the next sibling.
        // The push may reallocate the stack, so top must not be used after it.
        const unsigned int nPos = top.second++;
        CVornTag1* pParent = top.first;
        CVornTag1* pChild = pParent->Item(nPos);
        if (!pChild) continue;
        // An element's name is asked of its parent by position, not of the child itself.
        const CString strElement = pParent->GetItemName(nPos);
        const std::string strElementName(strElement.GetString());
        CString strValue;
        bool bFound = false;
        if (eRefusal == ERefusal::ElementName) {
            bFound = strElementName == strName && Refuses(strName, nullptr, nullptr);
        } else if (pChild->GetAttrIndex(strName.c_str()) >= 0) {
            pChild->GetAttr(strName.c_str(), strValue);
            const std::string strAttrValue(strValue.GetString());
            // The same attribute may hold a good value on one node and a bad one on another, so
            // each value gets its own trial. The element "a" stands in for the real one, which
            // keeps the real element name from affecting the result.
            bFound = eRefusal == ERefusal::AttributeValue ? Refuses("a", &strName, &strAttrValue)
                                                          : Refuses("a", &strName, nullptr);
        }
        if (bFound) {
            r.pNode = pChild;
            const size_t nTag = doc.TagOffsetOf(pChild);
            if (eRefusal == ERefusal::ElementName) {
                r.nOffset = nTag;
            } else {
                r.strAttr = strName;
                r.nOffset =
                    AttributeOffset(doc, nTag, strName, eRefusal == ERefusal::AttributeValue);
            }
            return r;
        }
        stack.push_back({pChild, 0});
    }
    return r;
}

// Until the library renders the tree: each refusal placed, and with --lossy an attribute
// whose value cannot be written dropped.
void MakeWritable(const CDocument& doc, bool bLossy) {
    CVornTag1& root = doc.Root();
    // Each pass deals with one refusal and then renders again. With two unwritable values and
    // --lossy, two passes each drop an attribute and the third render succeeds. A pass that
    // neither returns nor throws removes an attribute, so the loop comes to an end.
    for (;;) {
        CString strProbe;
        if (root.GetTagString(strProbe)) return;
        const std::string strText = RecordText(root);
        const ERefusal eRefusal = RefusalOf(root);
        const SRefused r = eRefusal == ERefusal::Other
                               ? SRefused()
                               : FindRefused(doc, eRefusal, RawNameInMessage(root));
        const std::string strWhere =
            r.nOffset == std::string::npos ? doc.GetPath() : doc.Where(r.nOffset);
        // --lossy covers attribute values only. A refused element or attribute name, any other
        // refusal, or a node that was not found still stops the write.
        if (!bLossy || !r.pNode || eRefusal != ERefusal::AttributeValue)
            throw CToolError(kExitMarkup, strWhere + ": " + strText);
        CString strValue;
        // The value is read before the attribute is removed, because the message has to show what
        // was dropped.
        r.pNode->GetAttr(r.strAttr.c_str(), strValue);
        fprintf(stderr, "vorntag: %s: dropped attribute \"%s\" = %s: %s\n", strWhere.c_str(),
                ToUtf8(r.strAttr.c_str()).c_str(), Quote(ToUtf8(strValue.GetString())).c_str(),
                strText.c_str());
        // This changes the loaded tree itself, even though doc is const.
        r.pNode->RemoveAttr(r.strAttr.c_str());
    }
}

SOutputForm FormFor(const CDocument& doc, const SOptions& opt) {
    SOutputForm form;
    form.eEncoding = opt.bTo ? opt.eTo : doc.GetEncoding();
    // The encoding tested is the one to be written, so --bom yes also fails without a requested
    // encoding when the document is Shift-JIS. With EBom::Keep, a conversion to Shift-JIS just
    // leaves the mark out.
    if (form.eEncoding == EEncoding::Sjis && opt.eBom == EBom::Yes)
        throw CToolError(kExitUsage, "Shift-JIS has no byte-order mark ('--bom yes')");
    form.bBom = form.eEncoding != EEncoding::Sjis &&
                (opt.eBom == EBom::Yes || (opt.eBom == EBom::Keep && doc.HasBom()));
    form.eEol = opt.eEol == EEol::Keep ? doc.GetEol() : opt.eEol;
    return form;
}

}  // namespace

void ReportLosses(const CDocument& doc, const std::vector<SFinding>& losses, bool bAccepted) {
    // Pending standard output goes out first, so these lines follow it when both streams share a
    // terminal.
    fflush(stdout);
    // With 53 losses, 50 are listed and the last line says "and 3 more".
    const size_t nShown = std::min(losses.size(), kMaxLossLines);
    for (size_t i = 0; i < nShown; ++i)
        fprintf(stderr, "vorntag: %s: %s %s\n", doc.Where(losses[i].nOffset).c_str(),
                bAccepted ? "dropped" : "would lose", losses[i].strWhat.c_str());
    if (losses.size() > nShown)
        fprintf(stderr, "vorntag: %s: and %zu more\n", doc.GetPath().c_str(),
                losses.size() - nShown);
}

void CheckWritable(const std::string& strWhat, const std::string& strElement,
                   const std::string* pAttrName, const std::string* pAttrValue) {
    const std::string strRefusal = RefusalText(strElement, pAttrName, pAttrValue);
    if (!strRefusal.empty()) throw CToolError(kExitMarkup, strWhat + ": " + strRefusal);
}

void WriteDocument(const CDocument& doc, const SOptions& opt, const std::string& strTarget) {
    const std::string strShown = strTarget == kStdoutName ? "standard output" : strTarget;
    CVornTag1& root = doc.Root();
    if (root.GetItemCount() == 0)
        throw CToolError(kExitMarkup,
                         strShown + ": nothing to write: the document has no elements");
    const SOutputForm form = FormFor(doc, opt);
    // Losses are judged against the output encoding, so the form must be settled first.
    const std::vector<SFinding> losses = doc.Losses(form.eEncoding);
    if (!losses.empty()) {
        ReportLosses(doc, losses, opt.bLossy);
        if (!opt.bLossy)
            throw CToolError(kExitMarkup,
                             doc.GetPath() +
                                 ": nothing written: the output would lose content (--lossy "
                                 "writes it anyway)");
    }
    // This comes after the loss check, so a write refused there leaves the tree unchanged.
    // SaveBytes is last: when any earlier step throws, the target has not been touched.
    MakeWritable(doc, opt.bLossy);
    SaveBytes(RenderTree(root, form), strTarget);
}

}  // namespace vorntool
