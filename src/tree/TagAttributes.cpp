// Attributes of a node: two parallel lists of names and values, in the order first added.
#include <vorntag/VornTag1.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frame/ArrayAccess.h"
#include "frame/ByteFind.h"
#include "tree/AttrIndex.h"
#include "tree/ItemKeys.h"
#include "tree/LoadedText.h"
#include "tree/PlainNode.h"
#include "tree/TagAttrBlock.h"
#include "tree/TagAttrMerge.h"
#include "tree/TagTree.h"

namespace {

bool SameName(const CString& strStored, const char* pszName, int bNoCase) {
    return (bNoCase ? strStored.CompareNoCase(pszName) : strStored.Compare(pszName)) == 0;
}

int FindName(const CStringArray& names, const char* pszName, int bNoCase) {
    for (int i = 0; i < names.GetSize(); ++i) {
        if (SameName(names[i], pszName, bNoCase)) return i;
    }
    return -1;
}

std::string KeyForm(const char* pszName, int bNoCase) {
    return CVornAttrIndex::KeyForm(pszName, bNoCase);
}

void DropIndex(CVornAttrIndex** ppIndex) noexcept {
    delete *ppIndex;
    *ppIndex = nullptr;
}

// The name index of a long list that shares the node's attribute allocation, made or made
// again when it does not follow the list; null for a short list, for lists made apart, and
// when there is no memory for it (the list is then looked through). Only a node of the
// library's own class has one: a derived class may change its lists in place.
CVornAttrIndex* ListIndex(CVornTag1& node, int bNoCase) {
    if (CVornTagTree::AttrNames(node)->GetSize() <= CVornAttrIndex::kFromCount ||
        !vorn::IsPlainNode(node))
        return nullptr;
    // Loaded lists move to where they can keep an index.
    CVornAttrIndex** ppIndex = CVornTagTree::AttrIndexSlot(node, true);
    if (!ppIndex) return nullptr;
    const CStringArray& names = *CVornTagTree::AttrNames(node);
    if (*ppIndex && (*ppIndex)->Follows(names, bNoCase)) return *ppIndex;
    DropIndex(ppIndex);
    try {
        *ppIndex = new CVornAttrIndex(names, bNoCase);
    } catch (const std::bad_alloc&) {
    }
    return *ppIndex;
}

// Keeps the index, if any, in step with a change of the list.
template <typename Change>
void FollowChange(CVornTag1& node, Change change) noexcept {
    CVornAttrIndex** ppIndex = CVornTagTree::AttrIndexSlot(node);
    if (ppIndex && *ppIndex && !change(**ppIndex)) DropIndex(ppIndex);
}

// Appends one pair; if the value cannot be appended the name goes again, so the lists keep
// one length.
void AppendPair(CStringArray& names, CStringArray& values, CString&& strName, CString&& strValue) {
    names.Add(std::move(strName));
    try {
        values.Add(std::move(strValue));
    } catch (...) {
        names.RemoveAt(names.GetSize() - 1);
        throw;
    }
}

// The pairs to add, as MergeAttrs and FillFreshAttrs take them: each name and value as the
// string that AddAttr would store from its const char* arguments.
class CArrayPairs {
  public:
    CArrayPairs(const CStringArray& names, const CStringArray& values)
        : m_names(names),
          m_values(values),
          m_nCount(names.GetSize() < values.GetSize() ? names.GetSize() : values.GetSize()) {}
    int Count() const { return m_nCount; }
    bool NameEmpty(int i) const { return m_names[i].IsEmpty(); }
    CString Name(int i) const { return CString(m_names[i].GetString()); }
    CString Value(int i) const { return CString(m_values[i].GetString()); }

  private:
    const CStringArray& m_names;
    const CStringArray& m_values;
    int m_nCount;
};

class CSpanPairs {
  public:
    CSpanPairs(const vorn::AttrSpan* attrs, int n, vorn::CLoadedText& text)
        : m_attrs(attrs), m_text(text), m_nCount(n) {}
    int Count() const { return m_nCount; }
    bool NameEmpty(int i) const { return m_attrs[i].name.empty(); }
    CString Name(int i) const { return m_text.Name(m_attrs[i].name); }
    CString Value(int i) const { return m_text.Value(m_attrs[i].value); }

  private:
    const vorn::AttrSpan* m_attrs;
    vorn::CLoadedText& m_text;
    int m_nCount;
};

template <typename Pairs>
int MergePairs(CStringArray& names, CStringArray& values, int bNoCase, const Pairs& add,
               bool bSkipEmptyNames) {
    const int nAdd = add.Count();
    const bool bScan = names.GetSize() + nAdd <= vorn::kAttrScanLimit;
    std::unordered_map<std::string, int> index;
    if (!bScan) {
        index.reserve(static_cast<size_t>(names.GetSize() + nAdd));
        // emplace keeps the first of equal names, the one a scan would find.
        for (int i = 0; i < names.GetSize(); ++i) index.emplace(KeyForm(names[i], bNoCase), i);
    }
    int nApplied = 0;
    for (int i = 0; i < nAdd; ++i) {
        if (bSkipEmptyNames && add.NameEmpty(i)) continue;
        CString strName = add.Name(i);
        int nFound;
        if (bScan) {
            nFound = FindName(names, strName, bNoCase);
        } else {
            auto inserted = index.emplace(KeyForm(strName, bNoCase), names.GetSize());
            nFound = inserted.second ? -1 : inserted.first->second;
        }
        if (nFound >= 0) {
            values[nFound] = add.Value(i);
        } else {
            AppendPair(names, values, std::move(strName), add.Value(i));
        }
        ++nApplied;
    }
    return nApplied;
}

// MergePairs into empty lists with room for every pair, names compared exactly: a name holds
// no NUL here, so byte equality is the comparison. A few names are looked through in turn; many
// go through a flat table of list positions, so a tag with thousands of attributes costs no
// allocation per attribute.
class CExactNames {
  public:
    CExactNames(const CStringArray& names, size_t nMax) : m_names(names) {
        if (nMax <= static_cast<size_t>(vorn::kAttrScanLimit)) return;
        size_t nSlots = 32;
        while (nSlots < 2 * nMax) nSlots <<= 1;
        m_slots.assign(nSlots, 0);
    }
    // The list position of name, or the list's size after noting that name goes there.
    size_t FindOrPlace(std::string_view name) {
        if (m_slots.empty()) {
            size_t k = 0;
            while (k < Size() && !vorn::SameBytes(vorn::ViewOf(m_names.GetData()[k]), name)) ++k;
            return k;
        }
        const size_t nMask = m_slots.size() - 1;
        size_t i = CVornItemKeys::Hash(name.data(), name.size()) & nMask;
        for (; m_slots[i] != 0; i = (i + 1) & nMask) {
            const size_t k = m_slots[i] - 1;
            if (vorn::SameBytes(vorn::ViewOf(m_names.GetData()[k]), name)) return k;
        }
        m_slots[i] = static_cast<uint32_t>(Size() + 1);
        return Size();
    }

  private:
    size_t Size() const { return static_cast<size_t>(m_names.GetSize()); }
    const CStringArray& m_names;
    std::vector<uint32_t> m_slots;  // list position + 1; 0 = free
};

int AppendExact(CStringArray& names, CStringArray& values, const vorn::AttrSpan* attrs, size_t n,
                vorn::CLoadedText& text) {
    CExactNames found(names, n);
    int nApplied = 0;
    for (size_t i = 0; i < n; ++i) {
        const vorn::AttrSpan& attr = attrs[i];
        if (attr.name.empty()) continue;
        const size_t k = found.FindOrPlace(attr.name);
        if (k < static_cast<size_t>(names.GetSize())) {
            values.GetData()[k] = text.Value(attr.value);
        } else {
            names.Add(text.Name(attr.name));
            values.Add(text.Value(attr.value));
        }
        ++nApplied;
    }
    return nApplied;
}

// Up to this many attributes a tag's names are told apart by the load's table of names; past
// it, by a table of the tag's own, so that names the load does not share cost no quadratic
// walk.
constexpr size_t kByLoadTable = 64;

// AppendExact for a tag of a few attributes, into the room lent to both lists. A name the
// load shares is found again by its slot in the load's table, which notes where the name last
// stood in a tag; one the load does not share, by its bytes.
__attribute__((always_inline)) inline int AppendFew(CStringArray& names, CStringArray& values,
                                                    const vorn::AttrSpan* attrs, size_t n,
                                                    vorn::CLoadedText& text) {
    CString* const pNames = vorn::CArrayAccess::Elements(names);
    CString* const pValues = vorn::CArrayAccess::Elements(values);
    const uint32_t nTag = text.NextTag();
    size_t nCount = 0;
    size_t nUnnamed = 0;
    try {
        for (const vorn::AttrSpan* pAttr = attrs; pAttr != attrs + n; ++pAttr) {
            const vorn::AttrSpan& attr = *pAttr;
            if (attr.name.empty()) {
                ++nUnnamed;
                continue;
            }
            vorn::CLoadedText::Slot* const pSlot = text.SlotOf(attr.name);
            size_t k;
            if (pSlot) {
                k = pSlot->nTag == nTag ? pSlot->nPos : nCount;
            } else {
                k = 0;
                while (k < nCount && !vorn::SameBytes(vorn::ViewOf(pNames[k]), attr.name)) ++k;
            }
            if (k < nCount) {
                pValues[k] = text.Value(attr.value);
                continue;
            }
            // The value first: the name, which cannot fail, then counts the pair.
            text.PlaceValue(pValues + nCount, attr.value);
            if (pSlot) {
                vorn::CStringAccess::CopyUnsharedAt(pNames + nCount, pSlot->str);
                pSlot->nTag = nTag;
                pSlot->nPos = static_cast<uint32_t>(nCount);
            } else {
                vorn::CStringAccess::CopyUnsharedAt(pNames + nCount, text.LooseName());
            }
            ++nCount;
        }
    } catch (...) {
        vorn::CArrayAccess::SetCount(names, nCount);
        vorn::CArrayAccess::SetCount(values, nCount);
        throw;
    }
    vorn::CArrayAccess::SetCount(names, nCount);
    vorn::CArrayAccess::SetCount(values, nCount);
    return static_cast<int>(n - nUnnamed);
}

// FillFreshAttrs of a tag that AppendFew does not take, apart so that the common tag's path
// keeps a small frame.
__attribute__((noinline)) int FillOthers(CStringArray& names, CStringArray& values, int bNoCase,
                                         const vorn::AttrSpan* attrs, size_t n,
                                         vorn::CLoadedText& text) {
    if (bNoCase)
        return MergePairs(names, values, bNoCase, CSpanPairs(attrs, static_cast<int>(n), text),
                          true);
    return AppendExact(names, values, attrs, n, text);
}

bool IsPair(const CStringArray* pNames, const CStringArray* pValues, int nIndex) {
    return pNames && pValues && nIndex >= 0 && nIndex < pNames->GetSize() &&
           nIndex < pValues->GetSize();
}

}  // namespace

namespace vorn {

int MergeAttrs(CStringArray& names, CStringArray& values, int bNoCase, const CStringArray& addNames,
               const CStringArray& addValues, bool bSkipEmptyNames) {
    return MergePairs(names, values, bNoCase, CArrayPairs(addNames, addValues), bSkipEmptyNames);
}

size_t CountNamed(const AttrSpan* attrs, size_t n) {
    size_t nNamed = 0;
    for (size_t i = 0; i < n; ++i) nNamed += attrs[i].name.empty() ? 0 : 1;
    return nNamed;
}

int FillFreshAttrs(CStringArray& names, CStringArray& values, int bNoCase, const AttrSpan* attrs,
                   size_t n, CLoadedText& text) {
    if (!bNoCase && n <= kByLoadTable && names.IsEmpty() && values.IsEmpty() &&
        vorn::CArrayAccess::IsLent(names) && vorn::CArrayAccess::IsLent(values))
        return AppendFew(names, values, attrs, n, text);
    return FillOthers(names, values, bNoCase, attrs, n, text);
}

}  // namespace vorn

void CVornTagTree::SetLoadedAttrs(CVornTag1& node, const vorn::AttrSpan* attrs, size_t n,
                                  size_t nNamed, vorn::CLoadedText& text) {
    // The common tag: its lists made here and filled in the same frame.
    vorn::AttrLists* pLists;
    if (!node.m_bNoCase && n <= kByLoadTable &&
        (pLists = vorn::TakeTextLists(text.Arena(), nNamed)) != nullptr) {
        SetAttrLists(node, pLists);
        AppendFew(pLists->names, pLists->values, attrs, n, text);
        return;
    }
    MakeAttrBlock(node, nNamed, &text.Arena());
    vorn::FillFreshAttrs(*node.m_pAttrNames, *node.m_pAttrValues, node.m_bNoCase, attrs, n, text);
}

int CVornTag1::GetAttrCount() {
    if (!m_pAttrNames || !m_pAttrValues) return -1;
    return m_pAttrNames->GetSize();
}

int CVornTag1::GetAttrIndex(const char* pszName) {
    if (GetAttrCount() == -1 || !pszName || !m_pAttrNames) return -1;
    if (CVornAttrIndex* pIndex = ListIndex(*this, m_bNoCase)) {
        int nIndex = pIndex->Find(*m_pAttrNames, pszName);
        if (nIndex < 0 || SameName((*m_pAttrNames)[nIndex], pszName, m_bNoCase)) return nIndex;
        // A name changed in place behind the index: look through the list this time.
        DropIndex(CVornTagTree::AttrIndexSlot(*this));
    }
    return FindName(*m_pAttrNames, pszName, m_bNoCase);
}

int CVornTag1::GetAttr(int nIndex, CString& strName, CString& strValue) {
    strName.Empty();
    strValue.Empty();
    if (nIndex < 0 || nIndex >= GetAttrCount() || !IsPair(m_pAttrNames, m_pAttrValues, nIndex))
        return 0;
    strName = (*m_pAttrNames)[nIndex];
    if (strName.IsEmpty()) return 0;
    strValue = (*m_pAttrValues)[nIndex];
    return 1;
}

// The lookup comes before value is emptied: name may point into value.
int CVornTag1::GetAttr(const char* pszName, CString& strValue) {
    int nIndex = GetAttrIndex(pszName);
    strValue.Empty();
    if (!IsPair(m_pAttrNames, m_pAttrValues, nIndex)) return 0;
    strValue = (*m_pAttrValues)[nIndex];
    return 1;
}

int CVornTag1::AddAttr(const char* pszName, const char* pszValue) {
    if (!pszName) return 0;
    // Copies first: either argument may point into the lists, which may move as they grow.
    CString strName(pszName);
    CString strValue(pszValue);
    // New lists share one allocation, where a long list keeps its name index.
    if (!m_pAttrNames && !m_pAttrValues) CVornTagTree::MakeAttrBlock(*this, 2);
    if (!m_pAttrNames) m_pAttrNames = new CStringArray;
    if (!m_pAttrValues) m_pAttrValues = new CStringArray;
    int nIndex = GetAttrIndex(strName);
    if (IsPair(m_pAttrNames, m_pAttrValues, nIndex)) {
        (*m_pAttrValues)[nIndex] = std::move(strValue);
    } else {
        AppendPair(*m_pAttrNames, *m_pAttrValues, std::move(strName), std::move(strValue));
        FollowChange(*this,
                     [this](CVornAttrIndex& index) { return index.Appended(*m_pAttrNames); });
    }
    return 1;
}

int CVornTag1::SetAttr(CStringArray& names, CStringArray& values) {
    const int nCount = names.GetSize();
    if (nCount == 0 || values.GetSize() == 0 || nCount != values.GetSize()) return 0;
    if (typeid(*this) != typeid(CVornTag1)) {
        // A derived class may have its own AddAttr: every pair goes through it.
        for (int i = 0; i < nCount; ++i) {
            if (!names[i].IsEmpty()) AddAttr(names[i], values[i]);
        }
        return 1;
    }
    // The node's AddAttr is this class's own: merge into copies in linear time and swap them
    // in, so that running out of memory leaves the attributes as they were.
    CStringArray newNames;
    CStringArray newValues;
    if (m_pAttrNames && m_pAttrValues) {
        newNames = *m_pAttrNames;
        newValues = *m_pAttrValues;
    }
    if (vorn::MergeAttrs(newNames, newValues, m_bNoCase, names, values, true) == 0) return 1;
    // Into new lists of one allocation (where a long list keeps its name index), made while
    // the old ones stand: moving the strings in cannot fail.
    CStringArray* pNames = m_pAttrNames;
    CStringArray* pValues = m_pAttrValues;
    bool bBlock = m_bAttrBlock;
    m_pAttrNames = m_pAttrValues = nullptr;
    m_bAttrBlock = false;
    try {
        CVornTagTree::MakeAttrBlock(*this, static_cast<size_t>(newNames.GetSize()));
    } catch (...) {
        m_pAttrNames = pNames;
        m_pAttrValues = pValues;
        m_bAttrBlock = bBlock;
        throw;
    }
    for (CString& str : newNames) m_pAttrNames->Add(std::move(str));
    for (CString& str : newValues) m_pAttrValues->Add(std::move(str));
    // The old lists go the way they were made.
    std::swap(pNames, m_pAttrNames);
    std::swap(pValues, m_pAttrValues);
    std::swap(bBlock, m_bAttrBlock);
    CVornTagTree::FreeAttrLists(*this);
    m_pAttrNames = pNames;
    m_pAttrValues = pValues;
    m_bAttrBlock = bBlock;
    return 1;
}

int CVornTag1::RemoveAttr(const char* pszName) {
    int nIndex = GetAttrIndex(pszName);
    if (!IsPair(m_pAttrNames, m_pAttrValues, nIndex)) return 0;
    FollowChange(*this, [this, nIndex](CVornAttrIndex& index) {
        return index.Removing(*m_pAttrNames, m_bNoCase, nIndex);
    });
    m_pAttrNames->RemoveAt(nIndex);
    m_pAttrValues->RemoveAt(nIndex);
    return 1;
}
