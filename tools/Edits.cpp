// Changing values, adding and removing elements and attributes.
#include "Edits.h"

#include <cstdio>

#include "PathLookup.h"
#include "TextConv.h"
#include "ToolError.h"
#include "Writing.h"

namespace vorntool {

namespace {

// Operands that reach the tree must be UTF-8, the tool's encoding for what people type.
const std::string& Utf8Operand(const std::string& s, const char* pszWhat) {
    if (!IsValidUtf8(s.data(), s.size()))
        throw CToolError(kExitUsage, std::string(pszWhat) + " is not valid UTF-8");
    // Hands back the argument itself, not a copy, so EditAdd can bind a reference to the operand
    // held in opt.
    return s;
}

// Text typed by the user in the system code page, or an error naming what it is.
std::string InCodePage(const std::string& strUtf8, const std::string& strWhat) {
    Utf8Operand(strUtf8, strWhat.c_str());
    std::string strSystem;
    if (FromUtf8(strUtf8, strSystem)) return strSystem;
    SLossPoint loss;
    FindFirstLoss(strUtf8, loss);
    throw CToolError(kExitMarkup, strWhat + ": " + NoSuchCharacter(loss));
}

void SetElementValue(const SSelection& sel, const std::string& strPathText,
                     const std::string& strValue) {
    // The writer puts no value on these, so a value set there would be lost without a word.
    if (sel.pNode->GetTagMode() == VORNTAG_TAGMODE_DECL)
        throw CToolError(
            kExitMarkup,
            strPathText + ": a declaration has no value (set an attribute: PATH@NAME)");
    if (sel.pNode->GetItemCount() > 0)
        throw CToolError(kExitMarkup,
                         strPathText + ": an element with child elements has no value");
    sel.pParent->SetItemValue(sel.strName.c_str(), sel.nOccurrence, strValue.c_str());
}

// Moves the children from position nAt on behind the last one, so that the child added last
// ends at nAt. The library appends only; a child moves as a copy of its subtree.
void MoveBehind(const CDocument& doc, CVornTag1& parent, unsigned int nAt, unsigned int nCount) {
    // Each round copies the child now at nAt to the end and deletes the original, which brings the
    // next one to nAt. With children A B C, a new N and nAt 1, the order goes from A B C N to A C
    // N B to A N B C. When nAt equals nCount nothing moves.
    for (unsigned int i = nAt; i < nCount; ++i) {
        CVornTag1* pSource = parent.Item(nAt);
        if (!pSource) throw std::bad_alloc();
        const CString strName = parent.GetItemName(nAt);
        CVornTag1* pCopy = parent.AddItem(strName.GetString(), pSource->GetTagMode());
        if (!pCopy) throw std::bad_alloc();
        pCopy->TagCopy(pSource, 1);
        // Forgotten before the deletion, while its subtree can still be walked; the copy gets no
        // place, so TagOffsetOf gives npos for a moved child.
        doc.ForgetSubtree(pSource);
        parent.DeleteItem(nAt);
    }
}

}  // namespace

void EditSet(const CDocument& doc, const std::string& strPath, const std::string& strValue,
             bool bCreate) {
    const STagPath path = ParseTagPath(Utf8Operand(strPath, "PATH"));
    Utf8Operand(strValue, "VALUE");
    const SSelection sel = SelectPath(doc.Root(), path, strPath, bCreate);
    const std::string strSystem = InCodePage(strValue, "VALUE");
    if (!sel.bAttribute) {
        if (bCreate)
            throw CToolError(kExitUsage,
                             strPath + ": --create adds attributes (add elements with 'add')");
        return SetElementValue(sel, strPath, strSystem);
    }
    // The attribute is judged by itself here, so a fixed element name fills the argument where
    // EditAdd passes the real one.
    CheckWritable("VALUE", "a", &sel.strAttribute, &strSystem);
    sel.pNode->AddAttr(sel.strAttribute.c_str(), strSystem.c_str());
}

// The operands are checked before the first change, so an add refused by one of these checks
// leaves the tree as it was.
void EditAdd(const CDocument& doc, const SOptions& opt, bool bLossy) {
    const std::string& strPath = Utf8Operand(opt.operands[1], "PATH");
    const std::string strName = InCodePage(opt.operands[2], "NAME");
    CVornTag1* pParent = &doc.Root();
    // Stays unfilled when PATH is "/"; the test of sel.pParent further down is there for that case
    // and skips the check for an old value.
    SSelection sel;
    if (strPath != "/") {
        const STagPath path = ParseTagPath(strPath);
        if (path.bAttribute)
            throw CToolError(kExitUsage, strPath + ": add needs an element, not an attribute");
        sel = SelectPath(doc.Root(), path, strPath);
        pParent = sel.pNode;
    }
    // The root is let through whatever its tag mode, so "/" is not refused here.
    if (pParent->GetTagMode() == VORNTAG_TAGMODE_DECL && pParent != &doc.Root())
        throw CToolError(kExitMarkup, strPath + ": a declaration has no child elements");
    if (strName.empty()) throw CToolError(kExitUsage, "NAME is empty");
    CheckWritable("NAME", strName, nullptr, nullptr);
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const std::string& strAttr : opt.attrs) {
        // Only the first = divides: a=b=c gives the name a and the value b=c.
        const size_t nEq = strAttr.find('=');
        attrs.emplace_back(InCodePage(strAttr.substr(0, nEq), "--attr " + strAttr),
                           InCodePage(strAttr.substr(nEq + 1), "--attr " + strAttr));
        CheckWritable("--attr " + strAttr, strName, &attrs.back().first, &attrs.back().second);
    }
    const std::string strValue =
        opt.operands.size() > 3 ? InCodePage(opt.operands[3], "VALUE") : std::string();
    const unsigned int nCount = pParent->GetItemCount();
    // Positions count from 0 and the count itself is allowed: with 3 children, 3 means behind the
    // last and 4 is refused.
    if (opt.bAt && opt.nAt > nCount)
        throw CToolError(kExitMarkup, "--at " + std::to_string(opt.nAt) + ": " + strPath + " has " +
                                          std::to_string(nCount) + " children");
    // An element with children writes no value: its own would be lost.
    if (nCount == 0 && sel.pParent) {
        const CString strOld = sel.pParent->GetItemValue(sel.strName.c_str(), sel.nOccurrence);
        if (!strOld.IsEmpty()) {
            const std::string strShown = Quote(ToUtf8(strOld.GetString()));
            if (!bLossy)
                throw CToolError(kExitMarkup,
                                 strPath + ": would lose the value " + strShown +
                                     ": an element with child elements has no value (--lossy "
                                     "drops it)");
            fprintf(stderr, "vorntag: %s: dropped the value %s\n", strPath.c_str(),
                    strShown.c_str());
            sel.pParent->ClearItemValue(sel.strName.c_str(), sel.nOccurrence);
        }
    }
    // Places are fixed before AddItem, or the new node could take the offset of a tag that belongs
    // to another.
    doc.KeepPlaces();
    CVornTag1* pChild = pParent->AddItem(strName.c_str(), VORNTAG_TAGMODE_TAG);
    if (!pChild) throw std::bad_alloc();
    for (const auto& a : attrs) pChild->AddAttr(a.first.c_str(), a.second.c_str());
    // AddItem appends, so nCount, taken before it, is the new child's index. This has to come
    // before MoveBehind, which can change that index.
    if (!strValue.empty()) pParent->SetItemValue(nCount, strValue.c_str());
    if (opt.bAt) MoveBehind(doc, *pParent, opt.nAt, nCount);
}

void EditRm(const CDocument& doc, const std::string& strPath) {
    const SSelection sel =
        SelectPath(doc.Root(), ParseTagPath(Utf8Operand(strPath, "PATH")), strPath);
    if (sel.bAttribute) {
        sel.pNode->RemoveAttr(sel.strAttribute.c_str());
        return;
    }
    doc.ForgetSubtree(sel.pNode);
    sel.pParent->DeleteItem(sel.strName.c_str(), sel.nOccurrence);
}

void ApplyEdit(const CDocument& doc, const SOptions& step, bool bLossy) {
    switch (step.eCommand) {
        case ECommand::Set:
            // PATH is operand 1 and the rest follow it; no edit reads operand 0.
            return EditSet(doc, step.operands[1], step.operands[2], step.bCreate);
        case ECommand::Add:
            return EditAdd(doc, step, bLossy);
        case ECommand::Rm:
            return EditRm(doc, step.operands[1]);
        default:
            throw CToolError(kExitUsage, "an edit is set, add or rm");
    }
}

std::vector<std::string> SplitWords(const std::string& s) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: a '' b gives three words, the middle one
    // empty, while two blanks in a row add none.
    bool bInWord = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char ch = s[i];
        if (ch == ' ' || ch == '\t' || ch == '\n') {
            if (bInWord) words.push_back(word);
            word.clear();
            bInWord = false;
            continue;
        }
        bInWord = true;
        if (ch == '\'') {
            const size_t nEnd = s.find('\'', i + 1);
            if (nEnd == std::string::npos)
                throw CToolError(kExitUsage, "edit '" + s + "': a ' is not closed");
            word += s.substr(i + 1, nEnd - i - 1);
            // Left on the closing quote, so that the loop steps past it. The word goes on, and
            // ab'c d'e is the single word abc de.
            i = nEnd;
        } else if (ch == '"') {
            for (++i;; ++i) {
                if (i >= s.size())
                    throw CToolError(kExitUsage, "edit '" + s + "': a \" is not closed");
                if (s[i] == '"') break;
                // Only a double quote or a backslash loses the backslash before it inside double
                // quotes; before other characters it is kept.
                if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
                word += s[i];
            }
        } else if (ch == '\\' && i + 1 < s.size()) {
            // The character after the backslash is taken as it is, so an escaped blank does not
            // end the word. A backslash at the very end goes to the last branch and is kept.
            word += s[++i];
        } else {
            word += ch;
        }
    }
    if (bInWord) words.push_back(word);
    return words;
}

}  // namespace vorntool
