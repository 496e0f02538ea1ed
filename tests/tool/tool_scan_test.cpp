// The tool's own reading of the text for places: items cut by the reader's rules, attributes
// split as the reader splits them, and lines and columns counted as the library counts them.
#include <gtest/gtest.h>

#include "MarkupScan.h"
#include "TextPlaces.h"

using namespace vorntool;

namespace {

std::string Kinds(const std::string& strText) {
    std::string s;
    for (const SItem& item : ScanItems(strText)) {
        const char* const names[] = {"S", "E", "D", "C", "T", "X"};
        s += names[static_cast<int>(item.eKind)];
        s += strText.substr(item.nOffset, item.nLength) + "|";
    }
    return s;
}

}  // namespace

TEST(ToolScan, ItemsFollowTheReadersCuttingRules) {
    EXPECT_EQ("S<a>|Tx|C</a>|", Kinds("  \r\n<a>x</a>\r\n"));
    EXPECT_EQ("S<a>|S<b>|Tx|C</b>|C</a>|", Kinds("<a><b>x</b></a>"));
    // Text before an empty tag and after a closing tag is skipped by the reader.
    EXPECT_EQ("S<a>|Xx|E<b/>|T|C</a>|", Kinds("<a>x<b/></a>"));
    EXPECT_EQ("S<a>|S<b>|Ty|C</b>|Xz|C</a>|", Kinds("<a><b>y</b>z</a>"));
    EXPECT_EQ("D<?xml v=\"1\"?>|X\n|E<r/>|", Kinds("<?xml v=\"1\"?>\n<r/>"));
    // A ">" in a value ends the tag, as it does for the reader.
    EXPECT_EQ("S<a x=\"1>|", Kinds("<a x=\"1>\"/>"));
    const std::vector<SItem> items = ScanItems("<r>\n  <a/>\n</r>");
    ASSERT_EQ(5u, items.size());  // <r>, the blanks skipped, <a/>, the text "\n", </r>
    EXPECT_EQ(1u, items[0].nDepth);
    EXPECT_EQ(EItemKind::Empty, items[2].eKind);
    EXPECT_EQ(2u, items[2].nDepth);
    EXPECT_EQ(EItemKind::Close, items[4].eKind);
    EXPECT_EQ(1u, items[4].nDepth);
}

TEST(ToolScan, AttributesAsTheReaderSplitsThem) {
    const std::string s = "<a x=\"1\" y=2  z='3' w = \"4\" v=\"5>";
    const SItem item{EItemKind::Start, 0, s.size(), 1};
    const std::vector<SAttrScan> attrs = ScanAttributes(s, item);
    ASSERT_EQ(5u, attrs.size());
    EXPECT_EQ("x", attrs[0].strName);
    EXPECT_EQ("1", attrs[0].strValue);
    EXPECT_TRUE(attrs[0].bQuoted);
    EXPECT_EQ(6u, attrs[0].nValueOffset);
    EXPECT_EQ("2", attrs[1].strValue);
    EXPECT_FALSE(attrs[1].bQuoted);
    EXPECT_EQ("z", attrs[2].strName);
    EXPECT_EQ("'3'", attrs[2].strValue);
    EXPECT_EQ("w", attrs[3].strName);
    EXPECT_EQ("4", attrs[3].strValue);
    EXPECT_TRUE(attrs[4].bUnclosed);
    EXPECT_EQ("a", ItemName(s, item));
    const std::string d = "<?xml version=\"1.0\"?>";
    EXPECT_EQ("xml", ItemName(d, SItem{EItemKind::Decl, 0, d.size(), 1}));
}

TEST(ToolScan, LinesEndAtLfCrLfAndLoneCrAndColumnsCountCharacters) {
    const std::string u = "a\nb\r\nc\rd日本x\xE6\x97y";
    const CTextPlaces places(u, false);
    const struct {
        size_t nOffset;
        size_t nLine, nColumn;
    } cases[] = {
        {0, 1, 1}, {2, 2, 1}, {5, 3, 1}, {7, 4, 1}, {8, 4, 2}, {14, 4, 4}, {15, 4, 5}, {17, 4, 6},
    };
    for (const auto& c : cases) {
        const STextPlace p = places.At(c.nOffset);
        EXPECT_EQ(c.nLine, p.nLine) << c.nOffset;
        EXPECT_EQ(c.nColumn, p.nColumn) << c.nOffset;
    }
    // Shift-JIS: a double-byte character is one column, also when its trail byte is '\'.
    const std::string s = "\x83\x5c\xb6x\x81";
    const CTextPlaces sjis(s, true);
    EXPECT_EQ(2u, sjis.At(2).nColumn);
    EXPECT_EQ(3u, sjis.At(3).nColumn);
    EXPECT_EQ(4u, sjis.At(4).nColumn);
    EXPECT_EQ("1:5", sjis.Format(5));
}
