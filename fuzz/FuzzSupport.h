// Helpers shared by the fuzz targets: a tree owned by one input, checks that abort on the first
// broken property, and a structural comparison of two trees. Every walk over a tree keeps its
// own stack, so a deep input cannot overflow the thread's.
#pragma once

#include <vorntag/VornTag.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tree/TagTree.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* pszFile, int nLine, const char* pszWhat,
                              const std::string& strDetail) {
    fprintf(stderr, "%s:%d: property failed: %s\n%s\n", pszFile, nLine, pszWhat, strDetail.c_str());
    abort();
}

#define FUZZ_CHECK(cond, detail)                                        \
    do {                                                                \
        if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, #cond, (detail)); \
    } while (0)

// A root node that lives for one input.
class Tree {
  public:
    explicit Tree(const char* pszName = "", int bNoCase = 0) {
        CVornBaseClass* p = nullptr;
        if (!VornTagCreateInstance(CIDTAG_TAG, &p)) abort();
        m_p = static_cast<CVornTag1*>(p);
        m_p->Initialize(pszName, VORNTAG_TAGMODE_TAG, bNoCase);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { m_p->Release(); }
    CVornTag1* operator->() const { return m_p; }
    CVornTag1* get() const { return m_p; }

  private:
    CVornTag1* m_p = nullptr;
};

// Switches the system code page only when it changes: each switch reopens the converters.
inline void UseCodePage(bool bUtf8) {
    const char* pszWanted = bUtf8 ? "UTF-8" : "CP932";
    if (strcmp(VornGetSystemCodePage(), pszWanted) != 0 && !VornSetSystemCodePage(pszWanted))
        abort();
}

inline std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Calls fn(node, depth) for root and every node below it, depth first; the root has depth 0.
template <typename Fn>
void ForEachNode(CVornTag1* pRoot, Fn fn) {
    std::vector<std::pair<CVornTag1*, unsigned int>> stack{{pRoot, 0}};
    while (!stack.empty()) {
        auto [pNode, nDepth] = stack.back();
        stack.pop_back();
        fn(pNode, nDepth);
        for (unsigned int i = pNode->GetItemCount(); i-- > 0;)
            stack.push_back({pNode->Item(i), nDepth + 1});
    }
}

inline void CheckAllIndexes(CVornTag1* pRoot) {
    ForEachNode(pRoot, [](CVornTag1* pNode, unsigned int nDepth) {
        FUZZ_CHECK(CVornTagTree::CheckIndex(*pNode) == 1,
                   "node at depth " + std::to_string(nDepth));
    });
}

inline unsigned int CountNodes(CVornTag1* pRoot) {
    unsigned int n = 0;
    ForEachNode(pRoot, [&n](CVornTag1*, unsigned int) { ++n; });
    return n;
}

// The error codes a load may record; "" for the messages that carry none.
inline bool IsLoadErrorCode(const char* pszCode) {
    static const char* const kCodes[] = {"",        "ETAG010", "ETAG020", "ETAG030",
                                         "ETAG040", "ETAG050", "ETAG060", "ETAG070"};
    for (const char* p : kCodes) {
        if (strcmp(p, pszCode) == 0) return true;
    }
    return false;
}

// A failed operation leaves a complete record with the library's source.
inline void CheckErrorRecord(CVornTag1* pTree, const char* pszWhat) {
    FUZZ_CHECK(pTree->HasVornError() == 1, pszWhat);
    FUZZ_CHECK(strcmp(pTree->GetVornErrorSource(), "VornTAG") == 0, pszWhat);
    FUZZ_CHECK(pTree->GetVornErrorMessage()[0] != '\0', pszWhat);
    FUZZ_CHECK(pTree->GetVornErrorFile()[0] != '\0', pszWhat);
    FUZZ_CHECK(pTree->GetVornErrorLine() > 0, pszWhat);
}

inline std::string PathOf(const std::vector<unsigned int>& path) {
    std::string s = "/";
    for (unsigned int i : path) s += std::to_string(i) + "/";
    return s;
}

// The differences between the children of two trees in what the written form carries: names,
// tag kinds, structure, attributes in order, and the values of leaves (an element with
// children writes no value, so only leaf values can come back). Empty when they agree.
inline std::string DiffChildren(CVornTag1* pA, CVornTag1* pB) {
    struct Level {
        CVornTag1* pA;
        CVornTag1* pB;
        std::vector<unsigned int> path;
    };
    std::vector<Level> stack{{pA, pB, {}}};
    while (!stack.empty()) {
        Level lv = std::move(stack.back());
        stack.pop_back();
        unsigned int n = lv.pA->GetItemCount();
        if (n != lv.pB->GetItemCount())
            return "child count " + std::to_string(n) + " vs " +
                   std::to_string(lv.pB->GetItemCount()) + " at " + PathOf(lv.path);
        for (unsigned int i = 0; i < n; ++i) {
            CVornTag1* a = lv.pA->Item(i);
            CVornTag1* b = lv.pB->Item(i);
            std::vector<unsigned int> path = lv.path;
            path.push_back(i);
            std::string where = " at " + PathOf(path);
            if (lv.pA->GetItemName(i) != lv.pB->GetItemName(i))
                return "name '" + Printable(lv.pA->GetItemName(i).Str()) + "' vs '" +
                       Printable(lv.pB->GetItemName(i).Str()) + "'" + where;
            if (a->GetTagMode() != b->GetTagMode()) return "tag kind" + where;
            if (a->GetItemCount() == 0 && b->GetItemCount() == 0 &&
                lv.pA->GetItemValue(i) != lv.pB->GetItemValue(i))
                return "value '" + Printable(lv.pA->GetItemValue(i).Str()) + "' vs '" +
                       Printable(lv.pB->GetItemValue(i).Str()) + "'" + where;
            // The written form cannot tell "no attribute list" from "an empty one".
            int nAttrs = a->GetAttrCount() < 0 ? 0 : a->GetAttrCount();
            int nAttrsB = b->GetAttrCount() < 0 ? 0 : b->GetAttrCount();
            if (nAttrs != nAttrsB)
                return "attribute count " + std::to_string(nAttrs) + " vs " +
                       std::to_string(nAttrsB) + where;
            for (int k = 0; k < nAttrs; ++k) {
                CString na, va, nb, vb;
                a->GetAttr(k, na, va);
                b->GetAttr(k, nb, vb);
                if (na != nb || va != vb)
                    return "attribute " + std::to_string(k) + " '" + Printable(na.Str()) + "'='" +
                           Printable(va.Str()) + "' vs '" + Printable(nb.Str()) + "'='" +
                           Printable(vb.Str()) + "'" + where;
            }
            stack.push_back({a, b, std::move(path)});
        }
    }
    return std::string();
}

}  // namespace fuzz
