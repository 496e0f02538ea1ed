// A plain model of a tag tree for the editing target: what each editing call should do to
// names, kinds, values, attributes and children, written from the library's documented
// behaviour without its code, so that the two can be compared after every call.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <vorntag/VornTag.h>

namespace fuzz {

struct ModelNode {
    std::string strName;
    std::string strValue;  // as stored: trimmed and decoded by SetItemValue, raw from TagCopy
    VORNTAG_TAGMODE eKind = VORNTAG_TAGMODE_TAG;
    int bNoCase = 0;
    bool bHasAttrs = false;  // the attribute lists exist (GetAttrCount is then >= 0)
    std::vector<std::pair<std::string, std::string>> attrs;
    std::vector<ModelNode> kids;

    unsigned int Count() const {
        unsigned int n = 1;
        for (const ModelNode& k : kids) n += k.Count();
        return n;
    }
};

// The key form of a name: ASCII letters folded when bNoCase is set; in CP932 a double-byte
// character is stepped over whole, so its trail byte is never folded.
inline std::string KeyForm(const std::string& s, int bNoCase, bool bUtf8) {
    if (!bNoCase) return s;
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (!bUtf8 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))) {
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    }
    return out;
}

// One left-to-right pass over the five entities.
inline std::string DecodeEntities(const std::string& s) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool bFound = false;
        if (s[i] == '&') {
            for (const auto& e : kEntities) {
                size_t n = strlen(e.first);
                if (s.compare(i, n, e.first) == 0) {
                    out += e.second;
                    i += n;
                    bFound = true;
                    break;
                }
            }
        }
        if (!bFound) out += s[i++];
    }
    return out;
}

class Model {
  public:
    explicit Model(bool bUtf8) : m_bUtf8(bUtf8) {}

    bool Utf8() const { return m_bUtf8; }

    // The position of the nOccurrence-th child whose key matches pszName, or -1.
    long Find(const ModelNode& parent, const char* pszName, unsigned int nOccurrence) const {
        std::string strKey = KeyForm(pszName ? pszName : "", parent.bNoCase, m_bUtf8);
        for (size_t i = 0; i < parent.kids.size(); ++i) {
            if (KeyForm(parent.kids[i].strName, parent.bNoCase, m_bUtf8) != strKey) continue;
            if (nOccurrence-- == 0) return static_cast<long>(i);
        }
        return -1;
    }

    unsigned int KeyCount(const ModelNode& parent) const {
        std::vector<std::string> keys;
        for (const ModelNode& k : parent.kids) {
            std::string strKey = KeyForm(k.strName, parent.bNoCase, m_bUtf8);
            bool bSeen = false;
            for (const std::string& s : keys) bSeen = bSeen || s == strKey;
            if (!bSeen) keys.push_back(strKey);
        }
        return static_cast<unsigned int>(keys.size());
    }

    long AttrIndex(const ModelNode& node, const char* pszName) const {
        if (!pszName || !node.bHasAttrs) return -1;
        std::string strKey = KeyForm(pszName, node.bNoCase, m_bUtf8);
        for (size_t i = 0; i < node.attrs.size(); ++i) {
            if (KeyForm(node.attrs[i].first, node.bNoCase, m_bUtf8) == strKey)
                return static_cast<long>(i);
        }
        return -1;
    }

    int AddAttr(ModelNode& node, const char* pszName, const char* pszValue) const {
        if (!pszName) return 0;
        node.bHasAttrs = true;
        long i = AttrIndex(node, pszName);
        std::string strValue = pszValue ? pszValue : "";
        if (i < 0) {
            node.attrs.push_back({pszName, strValue});
        } else {
            node.attrs[static_cast<size_t>(i)].second = strValue;
        }
        return 1;
    }

    int SetAttr(ModelNode& node, const std::vector<std::string>& names,
                const std::vector<std::string>& values) const {
        if (names.empty() || values.empty() || names.size() != values.size()) return 0;
        for (size_t i = 0; i < names.size(); ++i) {
            if (!names[i].empty()) AddAttr(node, names[i].c_str(), values[i].c_str());
        }
        return 1;
    }

    int RemoveAttr(ModelNode& node, const char* pszName) const {
        long i = AttrIndex(node, pszName);
        if (i < 0) return 0;
        node.attrs.erase(node.attrs.begin() + i);
        return 1;
    }

    static std::string StoredValue(const char* pszValue, VNBP_TRIM_MODE eTrim) {
        std::string s = pszValue ? pszValue : "";
        if (s.empty()) return s;
        return DecodeEntities(VornBpTrimString(s.c_str(), eTrim).Str());
    }

    // dest becomes a copy of src as src stood before the call.
    void TagCopy(ModelNode& dest, const ModelNode& src, bool bWithAttributes) const {
        ModelNode snapshot = src;
        dest.strName = snapshot.strName;
        dest.strValue = snapshot.strValue;
        for (const ModelNode& child : snapshot.kids) {
            ModelNode copy;
            copy.strName = child.strName;
            copy.eKind = child.eKind;
            copy.bNoCase = dest.bNoCase;
            TagCopy(copy, child, bWithAttributes);
            dest.kids.push_back(std::move(copy));
        }
        if (bWithAttributes && snapshot.bHasAttrs) {
            for (const auto& attr : snapshot.attrs) {
                // GetAttr gives an empty value for an attribute without a name.
                AddAttr(dest, attr.first.c_str(), attr.first.empty() ? "" : attr.second.c_str());
            }
        }
    }

  private:
    bool m_bUtf8;
};

}  // namespace fuzz
