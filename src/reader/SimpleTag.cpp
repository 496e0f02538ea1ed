// The common tag in one pass: what FormOf and the attribute scan would find, for a tag of the
// simple shape only, so that the two can never disagree on it.
#include <cstdint>

#include "frame/Blanks.h"
#include "frame/ByteFind.h"
#include "reader/TagReader.h"
#include "tree/TagAttrMerge.h"

namespace {

// Bytes of a name in a simple tag: anything but the blanks and the bytes that carry meaning
// in a tag. A name holding one of these takes the general way, whose rules cover it.
struct NameBytes {
    bool ab[256];
    constexpr NameBytes() : ab() {
        for (int i = 0; i < 256; ++i) ab[i] = true;
        for (unsigned char ch : {' ', '\t', '\r', '\n', '\v', '\f', '<', '>', '/', '?', '"', '='})
            ab[ch] = false;
    }
};
constexpr NameBytes kNameBytes;

inline bool IsNameByte(char ch) {
    return kNameBytes.ab[static_cast<unsigned char>(ch)];
}

const char* SkipName(const char* p) {
    while (IsNameByte(*p)) ++p;
    return p;
}

const char* SkipBlanks(const char* p) {
    while (vorn::IsBlank(*p)) ++p;
    return p;
}

}  // namespace

bool CVornTagReader::ReadSimpleTag(std::string_view item, TagForm& form,
                                   std::vector<vorn::AttrSpan>& attrs) {
    attrs.clear();
    const char* const pBegin = item.data();
    const size_t n = item.size();
    if (n < 3 || pBegin[0] != '<' || pBegin[n - 1] != '>') return false;
    const char* const pClose = pBegin + n - 1;
    form = TagForm{false, false, false, std::string_view()};
    if (pBegin[1] == '/') {
        // "</name>": the name as TagCut leaves it, with its "/".
        const char* p = SkipName(pBegin + 2);
        if (p == pBegin + 2 || p != pClose) return false;
        form.bClosing = true;
        form.name = std::string_view(pBegin + 1, static_cast<size_t>(p - pBegin - 1));
        return true;
    }
    const char* p = SkipName(pBegin + 1);
    if (p == pBegin + 1) return false;
    form.name = std::string_view(pBegin + 1, static_cast<size_t>(p - pBegin - 1));
    // The first space starts the attributes (no other blank does); each is name="value".
    if (*p == ' ') {
        p = SkipBlanks(p + 1);
        while (IsNameByte(*p)) {
            const char* pName = p;
            p = SkipName(p);
            if (p[0] != '=' || p[1] != '"') {
                attrs.clear();
                return false;
            }
            const char* pValue = p + 2;
            const char* pQuote = vorn::FindByte(pValue, pClose, '"');
            if (!pQuote) {
                attrs.clear();
                return false;
            }
            attrs.push_back(
                vorn::AttrSpan{std::string_view(pName, static_cast<size_t>(p - pName)),
                               std::string_view(pValue, static_cast<size_t>(pQuote - pValue))});
            p = SkipBlanks(pQuote + 1);
        }
    }
    if (*p == '/' && p + 1 == pClose) {
        form.bEmpty = true;
        ++p;
    }
    if (p != pClose) {
        attrs.clear();
        return false;
    }
    return true;
}
