/*
 * Generates the XML body of a benchmark document in one of several shapes, each found by name in a
 * table of function pointers. A shape function opens a root element, appends elements through the
 * CDocWriter until a size or count limit is met, and closes the root. Content comes from one
 * CRandom passed through the helpers, so adding, dropping or reordering a draw can change whatever
 * is generated after it. Attribute values go out unencoded, so the helpers fill them with text
 * free of markup characters, while element values may hold some.
 */
#include "DocShapes.h"

#include <cstdio>

#include "DocWriter.h"
#include "Random.h"
#include "Words.h"

namespace {

// A run of Japanese words, sometimes with punctuation; never blank at either end, so that the
// library's trimming leaves it as it is and every parser builds the same tree.
std::string JapaneseText(CRandom& rnd, unsigned nMinWords, unsigned nMaxWords) {
    std::string text;
    unsigned nWords = static_cast<unsigned>(rnd.Between(nMinWords, nMaxWords));
    for (unsigned i = 0; i < nWords; ++i) {
        text += rnd.Pick(kWords);
        if (i + 1 < nWords && rnd.Chance(12)) text += "、";
    }
    text += "。";
    return text;
}

// The format must take exactly one unsigned long long: "%06llu" with 42 gives "000042". The result
// is cut at 31 characters, since the buffer also holds the terminator.
std::string Number(const char* pszFormat, unsigned long long n) {
    char buf[32];
    snprintf(buf, sizeof buf, pszFormat, n);
    return buf;
}

std::string Date(CRandom& rnd) {
    char buf[16];
    // Days stop at 28 so that the date exists in every month, February included.
    snprintf(buf, sizeof buf, "20%02u-%02u-%02u", static_cast<unsigned>(rnd.Between(10, 25)),
             static_cast<unsigned>(rnd.Between(1, 12)), static_cast<unsigned>(rnd.Between(1, 28)));
    return buf;
}

void OneRecord(CDocWriter& doc, CRandom& rnd, uint64_t nId) {
    CAttrText attrs;
    attrs.Add("id", Number("%06llu", nId))
        .Add("kind", rnd.Pick(kKinds))
        .Add("status", rnd.Pick(kStates))
        .Add("updated", Date(rnd));
    doc.Open("record", attrs);

    const NamePair& surname = rnd.Pick(kSurnames);
    const NamePair& given = rnd.Pick(kGivenNames);
    // The object is reused for the next start tag; without Clear the id, kind and other attributes
    // of the record would appear again on name.
    attrs.Clear();
    attrs.Add("kana", std::string(surname.pszKana) + " " + given.pszKana);
    doc.Leaf("name", attrs, std::string(surname.pszKanji) + " " + given.pszKanji);
    doc.Leaf("city", rnd.Pick(kCities));
    doc.Leaf("age", std::to_string(rnd.Between(18, 90)));
    doc.Leaf("email", Number("user%llu@example.jp", nId));
    attrs.Clear();
    attrs.Add("unit", "点");
    // Whole part 0 to 99 and one decimal: 87 and 5 give "87.5".
    doc.Leaf("score", attrs, Number("%llu.", rnd.Below(100)) + std::to_string(rnd.Below(10)));
    doc.Leaf("note", JapaneseText(rnd, 2, 8));
    if (rnd.Chance(30)) {
        doc.Open("tags");
        for (uint64_t n = rnd.Between(1, 3); n > 0; --n) doc.Leaf("tag", rnd.Pick(kTags));
        doc.Close("tags");
    }
    doc.Close("record");
}

void Records(CDocWriter& doc, CRandom& rnd, const ShapeParams& params) {
    doc.Open("records", CAttrText().Add("source", "generator").Add("version", "1"));
    // The size is tested only before a record, so the text can pass the target by up to one record
    // plus the closing tag.
    for (uint64_t nId = 1; doc.Size() < params.nTargetBytes; ++nId) OneRecord(doc, rnd, nId);
    doc.Close("records");
}

std::string AttrValue(CRandom& rnd) {
    switch (rnd.Below(4)) {
        case 0:
            return std::to_string(rnd.Below(100000));
        case 1:
            return rnd.Pick(kWords);
        case 2:
            return rnd.Pick(kKinds);
        default:
            return Number("v%llu", rnd.Below(1000)) + "_" + rnd.Pick(kTags);
    }
}

void Attrs(CDocWriter& doc, CRandom& rnd, const ShapeParams& params) {
    doc.Open("entries");
    const size_t nNames = sizeof kAttrNames / sizeof kAttrNames[0];
    CAttrText attrs;
    for (uint64_t nId = 1; doc.Size() < params.nTargetBytes; ++nId) {
        attrs.Clear();
        attrs.Add("id", nId);
        size_t nCount = rnd.Between(8, nNames);
        size_t nFirst = rnd.Below(nNames);
        // Takes consecutive names from a random start and wraps round: start 30 with 8 names uses
        // indexes 30, 31 and 0 to 5. As nCount never exceeds nNames, no name comes twice in one
        // tag, which XML forbids.
        for (size_t i = 0; i < nCount; ++i)
            attrs.Add(kAttrNames[(nFirst + i) % nNames], AttrValue(rnd));
        doc.Leaf("entry", attrs, rnd.Pick(kWords));
    }
    doc.Close("entries");
}

// 1 to 8 KB of mixed text in which about one byte in six belongs to an entity when written.
std::string LongText(CRandom& rnd) {
    std::string text = rnd.Pick(kWords);
    size_t nTarget = rnd.Between(1024, 8192);
    while (text.size() < nTarget) {
        switch (rnd.Below(3)) {
            case 0:
                text += rnd.Pick(kMarkupBits);
                break;
            case 1:
                text += rnd.Pick(kAsciiBits);
                break;
            default:
                text += JapaneseText(rnd, 1, 4);
        }
        text += ' ';
    }
    // A blank follows each piece added above; this last word keeps the value from ending in one,
    // which trimming would remove.
    text += "終わり";
    return text;
}

void Text(CDocWriter& doc, CRandom& rnd, const ShapeParams& params) {
    doc.Open("texts");
    for (uint64_t nId = 1; doc.Size() < params.nTargetBytes; ++nId) {
        doc.Open("doc", CAttrText().Add("id", nId).Add("lang", "ja"));
        doc.Leaf("title", JapaneseText(rnd, 2, 5));
        doc.Leaf("body", LongText(rnd));
        doc.Close("doc");
    }
    doc.Close("texts");
}

void Wide(CDocWriter& doc, CRandom& rnd, const ShapeParams& params) {
    doc.Open("wide");
    CAttrText attrs;
    for (unsigned n = 0; n < params.nWideChildren; ++n) {
        attrs.Clear();
        attrs.Add("n", n);
        doc.Leaf("item", attrs, std::string(rnd.Pick(kWords)) + std::to_string(n));
    }
    doc.Close("wide");
}

void OneChain(CDocWriter& doc, CRandom& rnd, unsigned nLevels, uint64_t nChain) {
    // The root is level 1, so the chain's links take levels 2 .. nLevels-1 and its leaf nLevels.
    for (unsigned nLevel = 2; nLevel < nLevels; ++nLevel)
        doc.Open("c", CAttrText().Add("d", nLevel));
    doc.Leaf("v", std::string("末端") + std::to_string(nChain) + rnd.Pick(kWords));
    // Closes as many links as were opened: with nLevels 5, links open at levels 2, 3 and 4, the
    // leaf sits at 5, and three closes follow.
    for (unsigned nLevel = nLevels - 1; nLevel >= 2; --nLevel) doc.Close("c");
}

void Deep(CDocWriter& doc, CRandom& rnd, const ShapeParams& params) {
    doc.Open("deep");
    uint64_t nChain = 0;
    do OneChain(doc, rnd, params.nDeepLevels, nChain++);
    while (doc.Size() < params.nTargetBytes);
    doc.Close("deep");
}

const size_t kMiB = 1024 * 1024;

// The third field is the size used when the command line gives none; 0 suits Wide, which never
// reads nTargetBytes.
const ShapeInfo kShapes[] = {
    {"records", "records with attributes and short Japanese text under one root", 64 * kMiB,
     Records},
    {"attrs", "leaf elements with 8 to 32 attributes each", 16 * kMiB, Attrs},
    {"text", "long values (1 to 8 KB) full of entities", 16 * kMiB, Text},
    {"wide", "one parent with 200,000 children (size follows from the count)", 0, Wide},
    {"deep", "chains 900 levels deep", 16 * kMiB, Deep},
};

}  // namespace

// The table is static, so the pointer stays valid for the whole run; its length is known only
// through nCount.
const ShapeInfo* ShapeList(size_t& nCount) {
    nCount = sizeof kShapes / sizeof kShapes[0];
    return kShapes;
}

const ShapeInfo* FindShape(const std::string& name) {
    for (const ShapeInfo& shape : kShapes)
        if (name == shape.pszName) return &shape;
    return nullptr;
}
