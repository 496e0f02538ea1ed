// Editing calls decoded from the input, applied to one tree and to a plain model of it; after
// every call the name index of every node is checked and the tree must equal the model.
//
// Input: byte 0 = code page (bit 0: UTF-8, else CP932) and the root's case flag (bit 1); then
// operations, each an opcode byte followed by its arguments.
#include <unistd.h>

#include <algorithm>

#include "EditModel.h"
#include "FuzzSupport.h"

namespace {

using fuzz::Model;
using fuzz::ModelNode;

// Child and attribute names: case pairs, an empty name, a blank inside, and two CP932
// characters whose trail bytes are the letters a and A.
const char* const kNames[] = {"a", "A", "b", "B", "", "a b", "\x83\x61", "\x83\x41"};
const char* const kAttrNames[] = {"x", "X", "y", "", "\x83\x61", "\x83\x41"};
constexpr unsigned int kNameCount = sizeof(kNames) / sizeof(kNames[0]);
constexpr unsigned int kAttrNameCount = sizeof(kAttrNames) / sizeof(kAttrNames[0]);
// Keeps the per-call comparison cheap.
constexpr unsigned int kMaxNodes = 200;
// Bytes left after this many operations are ignored, which bounds the run time since the whole
// tree is compared after each one.
constexpr unsigned int kMaxOps = 256;

// Set once, before the first input runs; Write and the read-back in OpOutput share this one file,
// so each write replaces the last.
std::string g_strPath;

// The file goes first because rmdir removes only an empty folder. The results are ignored: if no
// write took place there is no file to unlink.
void RemoveFolder() {
    unlink(g_strPath.c_str());
    rmdir(g_strPath.substr(0, g_strPath.rfind('/')).c_str());
}

// A cursor over the input's bytes. Reading past the end gives zeros and empty texts instead of
// failing, so an operation cut short by the end still runs with complete arguments.
class Input {
  public:
    Input(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Done() const { return m_i >= m_n; }
    uint8_t Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
    // The length comes first, in one byte, or in two with the high byte first when nMax is above
    // 255. It is reduced to 0..nMax, then to what is left. With nMax 24 a length byte of 30 gives
    // 30 % 25 = 5; with nMax 600 the bytes 2 and 88 give 600.
    std::string Text(size_t nMax) {
        size_t n = Byte();
        if (nMax > 255) n = n * 256 + Byte();
        n %= nMax + 1;
        n = std::min(n, m_n - std::min(m_i, m_n));
        std::string s(reinterpret_cast<const char*>(m_p) + m_i, n);
        // Moves past all n bytes, even when the text is cut at a NUL below, so the bytes behind
        // the NUL are not decoded as operations.
        m_i += n;
        // The API takes C strings: the text ends at its first NUL.
        return s.substr(0, s.find('\0'));
    }
    const char* Name() { return kNames[Byte() % kNameCount]; }
    // One more than the table gives null.
    const char* AttrName() {
        // With six names the remainder runs from 0 to 6, and 6 stands for null, as for the bytes 6
        // and 13.
        unsigned int i = Byte() % (kAttrNameCount + 1);
        return i < kAttrNameCount ? kAttrNames[i] : nullptr;
    }

  private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_i = 0;
};

// Runs the same edits on the real tree and on the model. An operation edits only the node at
// m_path or what lies below it, never a node above, so the path stays valid in both trees.
class EditRun {
  public:
    EditRun(bool bUtf8, int bNoCase) : m_tree("", bNoCase), m_model(bUtf8) {
        m_root.bNoCase = bNoCase;
    }

    void Step(Input& in);
    void Check();

  private:
    // Walks down from the root at each call instead of keeping a pointer, since edits may free
    // nodes. ModelAt does the same because its nodes lie in vectors, which move their elements
    // when they grow.
    CVornTag1* Real() {
        CVornTag1* p = m_tree.get();
        for (unsigned int i : m_path) p = p->Item(i);
        return p;
    }
    ModelNode& Mod() { return ModelAt(m_path); }
    ModelNode& ModelAt(const std::vector<unsigned int>& path) {
        ModelNode* p = &m_root;
        for (unsigned int i : path) p = &p->kids[i];
        return *p;
    }
    // A path from the root chosen by the input, valid in the current tree.
    std::vector<unsigned int> PickPath(Input& in) {
        std::vector<unsigned int> path;
        // Takes up to three steps down; 0 gives the root. The walk ends early at a node without
        // children, which also keeps the remainder below from dividing by zero.
        unsigned int nSteps = in.Byte() % 4;
        ModelNode* p = &m_root;
        for (unsigned int s = 0; s < nSteps && !p->kids.empty(); ++s) {
            unsigned int i = in.Byte() % p->kids.size();
            path.push_back(i);
            p = &p->kids[i];
        }
        return path;
    }
    VNBP_TRIM_MODE Trim() { return m_tree->GetTrimMode(); }
    // What GetItemValue should return for a stored value. Trimming follows the mode in force at
    // the time of reading, so a change of mode alone can change the result.
    std::string Expected(const std::string& strStored) {
        return strStored.empty() ? strStored : VornBpTrimString(strStored.c_str(), Trim()).Str();
    }
    // The value of a parent's child as stored, seen with trimming switched off for a moment.
    std::string RawValue(CVornTag1* pParent, unsigned int i) {
        VNBP_TRIM_MODE eTrim = Trim();
        m_tree->SetTrimMode(VNBP_TRIM_NONE);
        std::string s = pParent->GetItemValue(i).Str();
        // The mode must be put back before anything else runs: Trim() reads it from the tree, and
        // both stored and expected values are worked out from it.
        m_tree->SetTrimMode(eTrim);
        return s;
    }
    void ImportCursorValue();
    ModelNode Import(CVornTag1* pParent, unsigned int i, int bNoCase);
    void AfterLoad(int r, size_t nOldChildren);
    bool Unwritable(const ModelNode& node);

    void OpChildren(unsigned int nOp, Input& in);
    void OpValues(unsigned int nOp, Input& in);
    void OpAttributes(unsigned int nOp, Input& in);
    void OpInitialize(Input& in);
    void OpCopy(Input& in);
    void OpLoad(Input& in);
    void OpOutput(unsigned int nOp, Input& in);
    void OpSettings(Input& in);

    void CompareNode(CVornTag1* pReal, const ModelNode& model);

    fuzz::Tree m_tree;
    Model m_model;
    ModelNode m_root;
    // The root's own value is not visible through the interface; after a load into the root
    // it is unknown until a copy shows it.
    bool m_bRootValueKnown = true;
    // Child positions from the root down to the node the next operation works on; empty means the
    // root.
    std::vector<unsigned int> m_path;
    // Detail text for failed checks. It is built before the operation runs, so it shows the path
    // as it was then, even if the operation moves it.
    std::string m_strLastOp;
    // VORNTAG_FUZZ_TRACE=1 prints each call, for reading a failing input.
    bool m_bTrace = getenv("VORNTAG_FUZZ_TRACE") != nullptr;
};

// The remainder by 20 picks the operation, so a byte of 35 gives 15, a load. Each branch must
// change the real tree and the model alike before returning, or Check fails on a difference that
// is not the library's.
void EditRun::Step(Input& in) {
    unsigned int nOp = in.Byte() % 20;
    m_strLastOp = "op " + std::to_string(nOp) + " at " + fuzz::PathOf(m_path);
    if (m_bTrace) fprintf(stderr, "%s\n", m_strLastOp.c_str());
    if (nOp <= 5) {
        OpChildren(nOp, in);
    } else if (nOp <= 9) {
        OpValues(nOp, in);
    } else if (nOp <= 12) {
        OpAttributes(nOp, in);
    } else if (nOp == 13) {
        OpInitialize(in);
    } else if (nOp == 14) {
        OpCopy(in);
    } else if (nOp == 15) {
        OpLoad(in);
    } else if (nOp <= 17) {
        OpOutput(nOp, in);
    } else if (nOp == 18) {
        OpSettings(in);
    } else {
        // Jumps to a node at most three levels deep; deeper ones are reached step by step through
        // operation 0.
        m_path = PickPath(in);
    }
}

void EditRun::OpChildren(unsigned int nOp, Input& in) {
    CVornTag1* pReal = Real();
    ModelNode& model = Mod();
    unsigned int nCount = static_cast<unsigned int>(model.kids.size());
    if (nOp == 0) {
        uint8_t b = in.Byte();
        if (nCount > 0) m_path.push_back(b % nCount);
    } else if (nOp == 1) {
        if (!m_path.empty()) m_path.pop_back();
    } else if (nOp == 2) {
        const char* pszName = in.Name();
        VORNTAG_TAGMODE eKind = (in.Byte() & 1) ? VORNTAG_TAGMODE_DECL : VORNTAG_TAGMODE_TAG;
        // Tested after the arguments are read, so a skipped addition uses up as many bytes as one
        // that is carried out.
        if (m_root.Count() >= kMaxNodes) return;
        CVornTag1* pNew = pReal->AddItem(pszName, eKind);
        // A new child must become the last one, at the position that equals the old count.
        FUZZ_CHECK(pNew && pReal->Item(nCount) == pNew, m_strLastOp);
        ModelNode child;
        child.strName = pszName;
        child.eKind = eKind;
        child.bNoCase = model.bNoCase;
        model.kids.push_back(std::move(child));
    } else if (nOp == 3) {
        // Lets two positions past the end through: with three children, 3 and 4 must be refused
        // with result 0 and change nothing.
        unsigned int nPos = in.Byte() % (nCount + 2);
        int nExpected = nPos < nCount ? 1 : 0;
        FUZZ_CHECK(pReal->DeleteItem(nPos) == nExpected, m_strLastOp);
        if (nExpected) model.kids.erase(model.kids.begin() + nPos);
    } else if (nOp == 4) {
        const char* pszName = in.Name();
        unsigned int nOcc = in.Byte() % 3;
        long nPos = m_model.Find(model, pszName, nOcc);
        FUZZ_CHECK(pReal->DeleteItem(pszName, nOcc) == (nPos >= 0 ? 1 : 0), m_strLastOp);
        if (nPos >= 0) model.kids.erase(model.kids.begin() + nPos);
    } else {
        // Lookups on a node without a matching child change nothing.
        unsigned int nPos = nCount + in.Byte() % 3;
        FUZZ_CHECK(pReal->Item(nPos) == nullptr && pReal->GetItemName(nPos).IsEmpty() &&
                       pReal->GetItemValue(nPos).IsEmpty(),
                   m_strLastOp);
    }
}

void EditRun::OpValues(unsigned int nOp, Input& in) {
    CVornTag1* pReal = Real();
    ModelNode& model = Mod();
    unsigned int nCount = static_cast<unsigned int>(model.kids.size());
    bool bByName = (nOp == 7 || nOp == 9);
    long nPos;
    const char* pszName = nullptr;
    unsigned int nOcc = 0;
    if (bByName) {
        pszName = in.Name();
        nOcc = in.Byte() % 3;
        nPos = m_model.Find(model, pszName, nOcc);
    } else {
        // One choice more than there are children stands for a missing one. With two children a
        // byte of 5 gives 5 % 3 = 2, which becomes -1 for the model and position 2, just past the
        // end, for the real call.
        nPos = in.Byte() % (nCount + 1);
        if (nPos >= static_cast<long>(nCount)) nPos = -1;
    }
    unsigned int nRealPos = nPos >= 0 ? static_cast<unsigned int>(nPos) : nCount;
    int nExpected = nPos >= 0 ? 1 : 0;
    int r;
    if (nOp == 6 || nOp == 7) {
        std::string strValue = in.Text(24);
        // Null when the low three bits are zero, so for one byte value in eight, and also when the
        // input has run out, as Byte then gives 0.
        const char* pszValue = (in.Byte() & 7) ? strValue.c_str() : nullptr;
        r = bByName ? pReal->SetItemValue(pszName, nOcc, pszValue)
                    : pReal->SetItemValue(nRealPos, pszValue);
        // The mode in force now decides what is stored. Expected trims again by the mode at
        // reading, so both moments matter when the mode changes in between.
        if (nPos >= 0) model.kids[nPos].strValue = Model::StoredValue(pszValue, Trim());
    } else {
        r = bByName ? pReal->ClearItemValue(pszName, nOcc) : pReal->ClearItemValue(nRealPos);
        if (nPos >= 0) model.kids[nPos].strValue.clear();
    }
    FUZZ_CHECK(r == nExpected, m_strLastOp);
}

void EditRun::OpAttributes(unsigned int nOp, Input& in) {
    CVornTag1* pReal = Real();
    ModelNode& model = Mod();
    if (nOp == 10) {
        const char* pszName = in.AttrName();
        std::string strValue = in.Text(16);
        const char* pszValue = (in.Byte() & 7) ? strValue.c_str() : nullptr;
        // The edits themselves happen inside the check, on both sides. The macro evaluates its
        // condition exactly once, and must go on doing so, or the edit would be lost or doubled.
        FUZZ_CHECK(pReal->AddAttr(pszName, pszValue) == m_model.AddAttr(model, pszName, pszValue),
                   m_strLastOp);
    } else if (nOp == 11) {
        const char* pszName = in.AttrName();
        FUZZ_CHECK(pReal->RemoveAttr(pszName) == m_model.RemoveAttr(model, pszName), m_strLastOp);
    } else {
        // One byte holds both list lengths, so they can differ: 7 gives 7 % 4 = 3 names and (7 /
        // 4) % 4 = 1 value.
        uint8_t b = in.Byte();
        std::vector<std::string> names, values;
        CStringArray realNames, realValues;
        for (unsigned int i = 0; i < b % 4u; ++i) {
            const char* psz = in.AttrName();
            names.push_back(psz ? psz : "");
            realNames.Add(CString(psz));
        }
        for (unsigned int i = 0; i < (b / 4u) % 4u; ++i) {
            values.push_back(in.Text(8));
            realValues.Add(CString(values.back().c_str()));
        }
        FUZZ_CHECK(pReal->SetAttr(realNames, realValues) == m_model.SetAttr(model, names, values),
                   m_strLastOp);
    }
}

void EditRun::OpInitialize(Input& in) {
    uint8_t b = in.Byte();
    const char* pszName = (b & 1) ? in.Name() : nullptr;
    VORNTAG_TAGMODE eKind = (b & 2) ? VORNTAG_TAGMODE_DECL : VORNTAG_TAGMODE_TAG;
    // Gives 0, 1 or 2, so a flag other than 0 and 1 is tried too; the model keeps the same number.
    int bNoCase = (b >> 2) % 3;
    Real()->Initialize(pszName, eKind, bNoCase);
    ModelNode& model = Mod();
    // A null name keeps the present one, while kind and case flag are replaced and the children
    // stay. After a rename, the next check expects the parent to list this child under its new
    // name.
    if (pszName) model.strName = pszName;
    model.eKind = eKind;
    model.bNoCase = bNoCase;
}

void EditRun::OpCopy(Input& in) {
    // The source is chosen without regard to the target, so it may be the target itself, a node
    // above it or one below it.
    std::vector<unsigned int> srcPath = PickPath(in);
    bool bWithAttributes = in.Byte() & 1;
    const ModelNode& src = ModelAt(srcPath);
    // Allows for the whole source being added to the present tree: 150 nodes and a source of 60
    // would make 210, so that copy is skipped.
    if (m_root.Count() + src.Count() > kMaxNodes) return;
    CVornTag1* pSrc = m_tree.get();
    for (unsigned int i : srcPath) pSrc = pSrc->Item(i);
    m_strLastOp += " copy from " + fuzz::PathOf(srcPath);
    Real()->TagCopy(pSrc, bWithAttributes ? 1 : 0);
    m_model.TagCopy(Mod(), src, bWithAttributes);
    // A copy into the root from another node brings a value the model knows. A copy of the root to
    // itself settles nothing. When the root is the source and its value is unknown, the model has
    // copied a stale one, so the real value is read at the target, where a parent can show it.
    if (m_path.empty()) {
        if (!srcPath.empty()) m_bRootValueKnown = true;
    } else if (srcPath.empty() && !m_bRootValueKnown) {
        ImportCursorValue();
    }
}

// Takes the current node's value from the real tree into the model, for cases the model cannot
// predict. The root has no parent to read it through, so its value is only marked as unknown.
void EditRun::ImportCursorValue() {
    if (m_path.empty()) {
        m_bRootValueKnown = false;
        return;
    }
    std::vector<unsigned int> parentPath(m_path.begin(), m_path.end() - 1);
    CVornTag1* pParent = m_tree.get();
    for (unsigned int i : parentPath) pParent = pParent->Item(i);
    Mod().strValue = RawValue(pParent, m_path.back());
}

// Builds a model node, with all below it, from what a load produced. The next check therefore does
// not judge the loaded content; it serves as the starting point for judging later edits.
ModelNode EditRun::Import(CVornTag1* pParent, unsigned int i, int bNoCase) {
    CVornTag1* pNode = pParent->Item(i);
    ModelNode node;
    node.strName = pParent->GetItemName(i).Str();
    node.strValue = RawValue(pParent, i);
    node.eKind = pNode->GetTagMode();
    node.bNoCase = bNoCase;
    // A negative count means no attribute list at all, which CompareNode tells apart from an empty
    // list.
    node.bHasAttrs = pNode->GetAttrCount() >= 0;
    for (int k = 0; k < pNode->GetAttrCount(); ++k) {
        CString strName, strValue;
        pNode->GetAttr(k, strName, strValue);
        node.attrs.push_back({strName.Str(), strValue.Str()});
    }
    for (unsigned int k = 0; k < pNode->GetItemCount(); ++k)
        node.kids.push_back(Import(pNode, k, bNoCase));
    return node;
}

// A load appends on success and leaves no child on failure; the loaded node's value may be
// set by text before a closing tag of its own name.
void EditRun::AfterLoad(int r, size_t nOldChildren) {
    CVornTag1* pReal = Real();
    ModelNode& model = Mod();
    if (r == 0) {
        fuzz::CheckErrorRecord(pReal, "failed load");
        // The older children go as well, not just those the failed load had added.
        model.kids.clear();
    } else {
        // The children that were there stay in the model, so the next check compares them.
        FUZZ_CHECK(r == 1 && pReal->GetItemCount() >= nOldChildren, m_strLastOp);
        // Only the new children are imported: with two before and five after, those at positions
        // 2, 3 and 4.
        for (unsigned int i = static_cast<unsigned int>(nOldChildren); i < pReal->GetItemCount();
             ++i)
            model.kids.push_back(Import(pReal, i, model.bNoCase));
    }
    ImportCursorValue();
}

void EditRun::OpLoad(Input& in) {
    std::string strText = in.Text(600);
    // Tested only before the load, so a text with several tags can carry 199 nodes past the limit.
    // Additions, copies and loads are then skipped until the tree shrinks.
    if (m_root.Count() >= kMaxNodes) return;
    size_t nOld = Mod().kids.size();
    AfterLoad(Real()->SetTagString(strText.c_str()), nOld);
}

namespace {

std::string TrimmedName(const std::string& s) {
    const char* const pszBlanks = " \t\r\n\v\f";
    // For " a b " the first other character is at 1 and the last at 3, giving three characters, "a
    // b"; the blank inside stays.
    const size_t b = s.find_first_not_of(pszBlanks);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(pszBlanks) - b + 1);
}

bool Holds(const std::string& s, const char* pszNeedle) {
    return s.find(pszNeedle) != std::string::npos;
}

// A name whose tags the reader would not give back as the same node: written trimmed as
// «<n>» and «</n>», or «<?n?>» for a declaration.
bool TagNameUnwritable(const std::string& strName, VORNTAG_TAGMODE eKind) {
    const std::string n = TrimmedName(strName);
    if (n.find_first_of(" >") != std::string::npos || Holds(n, "</")) return true;
    // Empty names must leave here: below, find_last_of would give npos, which equals n.size() - 1
    // for size 0, and the name would wrongly count as unwritable.
    if (eKind == VORNTAG_TAGMODE_DECL || n.empty()) return false;
    return Holds(n, "<?") || n.find_first_of("/?") == 0 || n.find_last_of("/?") == n.size() - 1;
}

// An attribute name the reader would not give back, compared as trimmed: it ends a name at a
// space or "=", and a tag at ">".
bool AttrNameUnwritable(const std::string& strName) {
    return TrimmedName(strName).find_first_of(" =>") != std::string::npos;
}

}  // namespace

// Looks at the children and all below them, but not at the node's own name, kind or attributes, so
// those never make the expected result a failure. Element values are not tested either.
bool EditRun::Unwritable(const ModelNode& node) {
    for (const ModelNode& k : node.kids) {
        if (TagNameUnwritable(k.strName, k.eKind)) return true;
        // GetAttr gives no value for an attribute without a name, so none is written.
        for (const auto& attr : k.attrs) {
            if (attr.first.empty()) continue;
            if (AttrNameUnwritable(attr.first) ||
                attr.second.find_first_of("\">") != std::string::npos)
                return true;
        }
        if (Unwritable(k)) return true;
    }
    return false;
}

void EditRun::OpOutput(unsigned int nOp, Input& in) {
    CVornTag1* pReal = Real();
    ModelNode& model = Mod();
    VORNTAG_CARIGTYPE eCarig = m_tree->GetCarigType();
    // Worked out before any call, from the model alone, so that the writer's result is compared
    // with an independent answer.
    bool bUnwritable = Unwritable(model);
    if (nOp == 16) {
        CString str;
        int r = pReal->GetTagString(str);
        FUZZ_CHECK(r == (bUnwritable ? 0 : 1), m_strLastOp);
        FUZZ_CHECK(r == 1 || str.IsEmpty(), m_strLastOp);
        FUZZ_CHECK(m_tree->GetCarigType() == eCarig, "line-end kind not restored");
        return;
    }
    VORNTAG_STRTYPE eType = m_tree->GetStrType();
    bool bTypeOk = eType >= VORNTAG_STRTYPE_MBCS && eType <= VORNTAG_STRTYPE_UTF16;
    // Unlike GetTagString above, Write must also fail for a node without children and for a string
    // type outside the valid range, which OpSettings can set.
    int nExpected = (!model.kids.empty() && !bUnwritable && bTypeOk) ? 1 : 0;
    int r = pReal->Write(g_strPath.c_str());
    FUZZ_CHECK(r == nExpected, m_strLastOp + ": " + pReal->GetVornErrorMessage());
    // Reading back adds the written children to the same node, so the tree could double: 100 nodes
    // are allowed, 101 are not. The deciding byte is used up only after a successful write.
    if (r == 0 || !(in.Byte() & 1) || m_root.Count() * 2 > kMaxNodes) return;
    m_strLastOp += " read back";
    size_t nOld = model.kids.size();
    AfterLoad(pReal->Read(g_strPath.c_str()), nOld);
}

// The model keeps no copy of these settings; they are read back from the root when needed, so a
// value the setter does not accept needs no case of its own. It also means that a string type set
// at any node must hold for the whole tree.
void EditRun::OpSettings(Input& in) {
    uint8_t b = in.Byte();
    unsigned int nValue = in.Byte() % 5;
    if (b % 3 == 0) {
        m_tree->SetTrimMode(static_cast<VNBP_TRIM_MODE>(nValue));
    } else if (b % 3 == 1) {
        static const int kTypes[] = {1, 2, 3, 0, 7};
        Real()->SetStrType(static_cast<VORNTAG_STRTYPE>(kTypes[nValue]));
    } else {
        Real()->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nValue));
    }
}

// Compares one node's counts, lookups and attributes, and its children's names, kinds and values,
// which are read through the parent. Check calls it for each node.
void EditRun::CompareNode(CVornTag1* pReal, const ModelNode& model) {
    // Built only when a check fails.
    auto at = [&](const char* pszWhat) {
        return m_strLastOp + ", node '" + fuzz::Printable(model.strName) + "': " + pszWhat;
    };
    FUZZ_CHECK(pReal->GetItemCount() == model.kids.size(), at("child count"));
    FUZZ_CHECK(pReal->GetItemMapCount() == m_model.KeyCount(model), at("key count"));
    for (const char* pszName : kNames) {
        unsigned int nNamed = 0;
        for (unsigned int occ = 0; occ < 3; ++occ) {
            long nPos = m_model.Find(model, pszName, occ);
            CVornTag1* pExpected =
                nPos >= 0 ? pReal->Item(static_cast<unsigned int>(nPos)) : nullptr;
            // Compares pointers, not names, so with several children of one name the right one
            // must be found.
            FUZZ_CHECK(pReal->Item(pszName, occ) == pExpected, at("Item by name"));
            if (nPos >= 0) ++nNamed;
        }
        // Three hits may hide further children of that name, so the total is compared only when
        // the search ran out: two children "a" give 2, while five would stop at 3.
        if (nNamed < 3)
            FUZZ_CHECK(pReal->GetItemMapArrayCount(pszName) == nNamed, at("named count"));
    }
    int nAttrs = model.bHasAttrs ? static_cast<int>(model.attrs.size()) : -1;
    FUZZ_CHECK(pReal->GetAttrCount() == nAttrs, at("attribute count"));
    for (int k = 0; k < nAttrs; ++k) {
        CString strName, strValue;
        int r = pReal->GetAttr(k, strName, strValue);
        const auto& attr = model.attrs[static_cast<size_t>(k)];
        if (attr.first.empty()) {
            // An attribute without a name still counts and keeps its position, but reading it must
            // give 0 and two empty strings.
            FUZZ_CHECK(r == 0 && strName.IsEmpty() && strValue.IsEmpty(), at("nameless attribute"));
        } else {
            FUZZ_CHECK(r == 1 && strName == attr.first.c_str() && strValue == attr.second.c_str(),
                       at("attribute") + std::to_string(k));
        }
    }
    for (const char* pszName : kAttrNames)
        FUZZ_CHECK(pReal->GetAttrIndex(pszName) == m_model.AttrIndex(model, pszName),
                   at("attribute index"));
    for (unsigned int i = 0; i < model.kids.size(); ++i) {
        const ModelNode& kid = model.kids[i];
        FUZZ_CHECK(pReal->GetItemName(i) == kid.strName.c_str(), at("name"));
        FUZZ_CHECK(pReal->Item(i)->GetTagMode() == kid.eKind, at("kind"));
        FUZZ_CHECK(pReal->GetItemValue(i) == Expected(kid.strValue).c_str(),
                   at("value '") + fuzz::Printable(pReal->GetItemValue(i).Str()) + "' expected '" +
                       fuzz::Printable(Expected(kid.strValue)) + "'");
    }
}

void EditRun::Check() {
    // Runs before the comparison, whose lookups by name rely on the index, so that a broken index
    // is reported as such.
    fuzz::CheckAllIndexes(m_tree.get());
    std::vector<std::pair<CVornTag1*, const ModelNode*>> stack{{m_tree.get(), &m_root}};
    while (!stack.empty()) {
        auto [pReal, pModel] = stack.back();
        stack.pop_back();
        CompareNode(pReal, *pModel);
        // CompareNode has just confirmed equal child counts, so each position exists on both
        // sides. The pointers into the model hold because nothing edits it during the walk.
        for (unsigned int i = 0; i < pModel->kids.size(); ++i)
            stack.push_back({pReal->Item(i), &pModel->kids[i]});
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char szDir[] = "/tmp/vorntag-fuzz-edit-XXXXXX";
    // mkdtemp writes the final name into the array, which therefore cannot be a constant. Each
    // process gets its own folder, so parallel runs do not share the file.
    if (!mkdtemp(szDir)) abort();
    g_strPath = std::string(szDir) + "/edit.tag";
    // Registered after the path is set, as the handler needs it. The string was constructed
    // earlier, so it is destroyed only after the handler has run.
    atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool bUtf8 = data[0] & 1;
    // Must come before EditRun, whose constructor creates the tree: the code page has to be set
    // before any tree exists.
    fuzz::UseCodePage(bUtf8);
    Input in(data + 1, size - 1);
    EditRun run(bUtf8, (data[0] >> 1) & 1);
    for (unsigned int n = 0; n < kMaxOps && !in.Done(); ++n) {
        run.Step(in);
        run.Check();
    }
    return 0;
}
