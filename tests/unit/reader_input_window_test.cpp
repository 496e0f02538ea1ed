// A load that gives its own text back behind the reader: the line and column of every fault,
// the message and the tree are those of a load that keeps its text whole, wherever the fault
// and the steps fall; the count of lines and characters in steps agrees with one pass.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "TestTree.h"
#include "frame/CodePage.h"
#include "frame/PageBuffer.h"
#include "frame/UtfCore.h"
#include "reader/InputPlace.h"
#include "reader/InputWindow.h"

using readertest::CodePageScope;
using readertest::Dump;
using readertest::Mb;

namespace {

// Steps this far apart in the loads below, whose buffers give pages back from
// kGiveBackFrom on; their texts are long enough for that.
const size_t kStep = 64 * 1024;
const size_t kGiveBackFrom = 1024 * 1024;
const size_t kLong = kGiveBackFrom + 3 * kStep;

// The place by the rule, in one pass from the start: lines end at LF, CR LF and a lone CR,
// and a column counts the characters of the code page from the start of the line.
void PlaceByRule(const std::string& s, size_t nOffset, long& nLine, long& nColumn) {
    size_t nLine0 = 0;
    nLine = 1;
    for (size_t i = 0; i < nOffset; ++i) {
        const bool bEnd = s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'));
        if (bEnd) {
            ++nLine;
            nLine0 = i + 1;
        }
    }
    const bool bUtf8 = vorn::SystemCodePageIsUtf8();
    const char* p = s.data() + nLine0;
    const char* const pEnd = s.data() + nOffset;
    nColumn = 1;
    while (p < pEnd) {
        if (bUtf8) {
            char32_t cp;
            p += vorn::utf::DecodeUtf8(reinterpret_cast<const unsigned char*>(p),
                                       static_cast<size_t>(pEnd - p), cp);
        } else {
            p += vorn::CharLength(p, pEnd);
        }
        ++nColumn;
    }
}

// Texts of the bytes that make places hard: line ends of each kind, lead and trail bytes of
// both code pages, ill-formed UTF-8 and long ASCII runs. Lineless: one line of them, where the
// characters are counted 16 and 64 bytes at a time, with more of the bytes that make that
// hard: runs of lead bytes, NUL behind a lead byte, the edges of well-formed UTF-8.
std::string RandomText(std::mt19937& rng, size_t n, bool bLineless = false) {
    static const char* const kPieces[] = {"a",
                                          "<",
                                          " ",
                                          "\n",
                                          "\r",
                                          "\r\n",
                                          "\x82\xA0",
                                          "\x82",
                                          "\x81<",
                                          "\xE3\x81",
                                          "\xE6\x97\xA5",
                                          "\xF0\x9F\x98\x80",
                                          "\xC0",
                                          "\xED\xA0",
                                          "abcdefghijklmnopqrstuvwxyz0123456789"};
    static const std::string kLineless[] = {
        "a",
        "<",
        "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz",
        "\x82\xA0",
        "\x82",
        "\x81<",
        "\x93\xFA\x96\x7B\x8C\xEA",
        "\xE0\xE0\xE0",
        std::string("\x82\0", 2),
        std::string("\0", 1),
        "\xE3\x81",
        "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80",
        "\xC0",
        "\xC0\x80",
        "\xC1\xBF",
        "\xC2\x80",
        "\xED\xA0",
        "\xED\x9F\xBF",
        "\xE0\xA0\x80",
        "\xE0\x9F\x80",
        "\xF0\x90\x80\x80",
        "\xF0\x8F\x80\x80",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xEF\xBF\xBD",
        "\x80",
        "\xBF",
        "\xF5",
        "\xFF"};
    std::string s;
    if (bLineless) {
        std::uniform_int_distribution<size_t> pick(0, sizeof kLineless / sizeof *kLineless - 1);
        while (s.size() < n) s += kLineless[pick(rng)];
    } else {
        std::uniform_int_distribution<size_t> pick(0, sizeof kPieces / sizeof *kPieces - 1);
        while (s.size() < n) s += kPieces[pick(rng)];
    }
    s.resize(n);
    return s;
}

void CheckCountInSteps(unsigned nSeed, bool bLineless) {
    std::mt19937 rng(nSeed);
    for (int nText = 0; nText < 40; ++nText) {
        // Short steps, longer ones, and a text with steps far longer than a line.
        const bool bLong = nText == 0 && !bLineless;
        std::string s = RandomText(rng, 1 + rng() % 3000, bLineless);
        // Some of a few long lines.
        if (bLineless && nText % 2)
            s += "\r\n" + RandomText(rng, 200, true) + "\r" + RandomText(rng, 300, true);
        if (bLong) {
            // Runs of line ends too, which fill the counts of a block.
            s = std::string(20000, '\n') + RandomText(rng, 60000) + std::string(20000, '\r') + s;
            for (int i = 0; i < 20000; ++i) s += "\r\n";
        }
        vorn::CPlaceCounter count(s.data(), s.size());
        size_t nAt = 0;
        while (nAt < s.size()) {
            nAt += rng() % (bLong ? 40000 : nText % 2 ? 40 : 400);
            if (nAt >= s.size()) break;
            count.Advance(nAt);
            // Places at and behind the step; the bytes before it may be gone.
            for (int k = 0; k < 3; ++k) {
                const size_t nOffset = nAt + rng() % (s.size() - nAt);
                long nLine, nColumn, nLineRule, nColumnRule;
                count.PlaceOf(nOffset, nLine, nColumn);
                PlaceByRule(s, nOffset, nLineRule, nColumnRule);
                ASSERT_EQ(nLineRule, nLine) << nSeed << " " << nAt << " " << nOffset;
                ASSERT_EQ(nColumnRule, nColumn) << nSeed << " " << nAt << " " << nOffset;
                vorn::FindInputPlace(s.c_str(), nOffset, nLine, nColumn);
                ASSERT_EQ(nLineRule, nLine);
                ASSERT_EQ(nColumnRule, nColumn);
            }
        }
    }
}

TEST(ReaderInputWindow, CountsInStepsAsInOnePass) {
    for (bool bLineless : {false, true}) {
        for (unsigned nSeed = 1; nSeed <= 25; ++nSeed) CheckCountInSteps(nSeed, bLineless);
        CodePageScope scope("UTF-8");
        for (unsigned nSeed = 1; nSeed <= 25; ++nSeed) CheckCountInSteps(nSeed, bLineless);
    }
    // Code pages whose lead bytes are one range, three, or none.
    for (const char* pszCodePage : {"CP936", "EUC-JP", "ISO-8859-1"}) {
        CodePageScope scope(pszCodePage);
        SCOPED_TRACE(pszCodePage);
        for (unsigned nSeed = 1; nSeed <= 5; ++nSeed) CheckCountInSteps(nSeed, true);
    }
}

// Every place at and behind every pair of steps in short texts of the hard cases: a CR at
// the end of one step and its LF at the start of the next, a lone CR at the end of the text,
// a character of two, three or four bytes that a step cuts, ill-formed UTF-8, a lead byte
// before a "<", a line that runs across both steps; in each code page.
TEST(ReaderInputWindow, PlacesBehindEachPairOfStepsInHardTexts) {
    const char* const kTexts[] = {
        "ab\r\ncd\r\n\r\nef",
        "a\r\rb\n\rc\r",
        "\r\n\r",
        "\x82\xA0\x82\xA0\r\n\x82\xA0x\x82",
        "\xE6\x97\xA5\xE6\x97\xA5\r\n\xF0\x9F\x98\x80z\xE6\x97",
        "\xE3\x81\xC0"
        "a\xED\xA0\x80"
        "b\xF0\x9F\r\x98",
        "\x81<\x82\n\x81",
        "one long line: \x82\xA0 \xE6\x97\xA5 abcdefghijklmnopqrstuvwxyz \x82\xA0\xE6\x97\xA5",
    };
    for (const char* pszCodePage : {"CP932", "UTF-8"}) {
        CodePageScope scope(pszCodePage);
        for (const char* pszText : kTexts) {
            const std::string s = pszText;
            for (size_t nFirst = 0; nFirst <= s.size(); ++nFirst) {
                for (size_t nSecond = nFirst; nSecond <= s.size(); ++nSecond) {
                    vorn::CPlaceCounter count(s.data(), s.size());
                    count.Advance(nFirst);
                    count.Advance(nSecond);
                    for (size_t nOffset = nSecond; nOffset <= s.size(); ++nOffset) {
                        long nLine, nColumn, nLineRule, nColumnRule;
                        count.PlaceOf(nOffset, nLine, nColumn);
                        PlaceByRule(s, nOffset, nLineRule, nColumnRule);
                        ASSERT_EQ(nLineRule, nLine)
                            << pszCodePage << " text " << pszText << " steps " << nFirst << " "
                            << nSecond << " at " << nOffset;
                        ASSERT_EQ(nColumnRule, nColumn)
                            << pszCodePage << " text " << pszText << " steps " << nFirst << " "
                            << nSecond << " at " << nOffset;
                    }
                }
            }
        }
    }
}

// The line ends of p[0..n) by the rule, byte by byte.
size_t LineEndsByRule(const char* p, size_t n, size_t nAvail) {
    size_t nCount = 0;
    for (size_t i = 0; i < n; ++i)
        nCount += p[i] == '\n' || (p[i] == '\r' && (i + 1 == nAvail || p[i + 1] != '\n'));
    return nCount;
}

// Each way the machine can count line ends agrees with the rule: a CR and its LF split
// across the vectors and rounds of the count, a CR whose LF lies behind the counted bytes
// (at the end of the text or not), bytes one bit away from a line end, and runs of line ends
// long enough to fill the byte lanes of the sums.
TEST(ReaderInputWindow, LineEndsCountedInVectorsAsByTheRule) {
    std::vector<std::string> texts;
    for (size_t nAt : {0, 1, 15, 16, 31, 32, 63, 64, 127, 128, 255, 300}) {
        for (const char* pszEnd : {"\r\n", "\r", "\n", "\r\r\n", "\n\r", "\r\n\r"}) {
            std::string s(nAt, 'a');
            s += pszEnd;
            s.append(400 - s.size(), 'b');
            texts.push_back(s);
        }
    }
    std::string strNear(600, '\x8A');
    for (size_t i = 1; i < strNear.size(); i += 7) strNear[i] = "\x8D\x0B\x09\x1A\x0C"[i % 5];
    texts.push_back(strNear);
    texts.push_back(std::string(70000, '\n'));
    texts.push_back(std::string(70000, '\r'));
    std::string strPairs, strMixed;
    for (int i = 0; i < 35000; ++i) strPairs += "\r\n";
    for (int i = 0; i < 20000; ++i) strMixed += "\r\r\n\n";
    texts.push_back(strPairs);
    texts.push_back(strMixed);
    std::mt19937 rng(7);
    for (int k = 0; k < 200; ++k) texts.push_back(RandomText(rng, 1 + rng() % 1500));

    const bool bWide = vorn::place::LineEndsCountedWide();
    for (const std::string& s : texts) {
        // Counted up to each byte near the vector bounds, and up to the end of the text;
        // from bytes of each alignment.
        std::vector<size_t> ends = {s.size(), s.size() - 1};
        for (size_t n : {1, 16, 17, 32, 33, 64, 65, 128, 129, 256, 257, 383, 384, 385})
            if (n < s.size()) ends.push_back(n);
        for (size_t nFrom : {0, 1, 3}) {
            if (nFrom >= s.size()) continue;
            const char* p = s.data() + nFrom;
            const size_t nAvail = s.size() - nFrom;
            for (size_t nEnd : ends) {
                if (nEnd <= nFrom) continue;
                const size_t n = nEnd - nFrom;
                const size_t nRule = LineEndsByRule(p, n, nAvail);
                SCOPED_TRACE(::testing::Message() << "text of " << s.size() << " bytes from "
                                                  << nFrom << ", " << n << " counted");
                ASSERT_EQ(nRule, vorn::place::CountLineEnds(p, n, nAvail)) << "wide " << bWide;
                ASSERT_EQ(nRule, vorn::place::CountLineEndsNarrow(p, n, nAvail));
            }
        }
    }
}

// The loaded node's own text, which no public call gives.
class ValueProbe : public CVornTag1 {
  public:
    static const CString& Stored(CVornTag1& node) { return node.*(&ValueProbe::m_strValue); }
};

// What a load gave: its result, the record of its failure and the tree.
struct Outcome {
    int nResult;
    std::string strCode, strMessage;
    long nLine, nColumn;
    std::string strTree, strValue;
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.nResult == b.nResult && a.strCode == b.strCode && a.strMessage == b.strMessage &&
           a.nLine == b.nLine && a.nColumn == b.nColumn && a.strTree == b.strTree &&
           a.strValue == b.strValue;
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << o.nResult << " " << o.strCode << " line " << o.nLine << " column " << o.nColumn
              << " tree of " << o.strTree.size() << " bytes, value '" << o.strValue.substr(0, 20)
              << "'";
}

Outcome OutcomeOf(CVornTag1* tree, int nResult) {
    Outcome o{nResult, "", "", 0, 0, "", ""};
    if (nResult == 0) {
        o.strCode = tree->GetVornErrorCode();
        o.strMessage = tree->GetVornErrorMessage();
        o.nLine = tree->GetVornErrorInputLine();
        o.nColumn = tree->GetVornErrorInputColumn();
    }
    o.strTree = Dump(tree);
    o.strValue = ValueProbe::Stored(*tree).Str();
    return o;
}

// Records of filler, in the system code page, with each kind of line end.
std::string Records(size_t nBytes) {
    const std::string strRecord =
        Mb("<rec id=\"7\" 名=\"値\">\r\n  <n>名前 &amp; x</n>\n  <e/>\r  <t "
           "k=\"v\">ab</t>\r\n</rec>\n");
    std::string s;
    while (s.size() + strRecord.size() <= nBytes) s += strRecord;
    return s;
}

// s, padded with blanks (which stand between items and belong to none) so that the next
// item starts at byte nAt.
std::string PadTo(std::string s, size_t nAt) {
    if (s.size() < nAt) s.append(nAt - s.size(), ' ');
    return s;
}

class ReaderInputWindowLoad : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        vorn::CInputWindow::SetStepForTests(kStep);
        vorn::CPageBuffer::SetGiveBackFromForTests(kGiveBackFrom);
    }
    void TearDown() override {
        vorn::CInputWindow::SetStepForTests(0);
        vorn::CPageBuffer::SetGiveBackFromForTests(0);
        TempDirTest::TearDown();
    }
    // Loads the system code page text through Read, which gives its text back behind the
    // reader, and through SetTagString of the caller's string, which keeps it; both must give
    // the same. bGivesBack: the Read gives something back before it ends. bConverted: also
    // as UTF-8 and UTF-16 files, converted into a buffer of the load's own.
    void CheckAgainstWholeText(const std::string& strText, bool bGivesBack = true,
                               bool bConverted = true) {
        const std::string strPath = Path("doc.xml");
        testfiles::WriteFile(strPath, strText);
        const std::string strCopy = strText;
        TreeRoot whole("root");
        const Outcome expected = OutcomeOf(whole.get(), whole->SetTagString(strText.c_str()));
        EXPECT_TRUE(strCopy == strText);
        {
            TreeRoot tree("root");
            const size_t nBefore = vorn::PageBytesGivenBack();
            const Outcome got = OutcomeOf(tree.get(), tree->Read(strPath.c_str()));
            EXPECT_EQ(expected, got) << "a file read as string type 1";
            if (bGivesBack) {
                EXPECT_LT(nBefore, vorn::PageBytesGivenBack());
            }
        }
        if (!bConverted) return;
        std::string strUtf8;
        vorn::MbToUtf8(strText.data(), strText.size(), strUtf8);
        const struct {
            VORNTAG_STRTYPE eType;
            std::string strBytes;
        } kFiles[] = {
            {VORNTAG_STRTYPE_UTF8, strUtf8},
            {VORNTAG_STRTYPE_UTF16, "\xFF\xFE" + Utf16Le(strUtf8)},
        };
        for (const auto& f : kFiles) {
            testfiles::WriteFile(strPath, f.strBytes);
            TreeRoot tree("root");
            tree->SetStrType(f.eType);
            const Outcome got = OutcomeOf(tree.get(), tree->Read(strPath.c_str()));
            EXPECT_EQ(expected, got) << "a file read as string type " << f.eType;
        }
        // A caller's UTF-8 string: converted (or not) into the load's own buffer, never
        // changed itself.
        const std::string strUtf8Copy = strUtf8;
        TreeRoot tree("root");
        tree->SetStrType(VORNTAG_STRTYPE_UTF8);
        const Outcome got = OutcomeOf(tree.get(), tree->SetTagString(strUtf8.c_str()));
        EXPECT_EQ(expected, got) << "a string taken as string type 2";
        EXPECT_TRUE(strUtf8Copy == strUtf8);
        EXPECT_TRUE(expected.nResult == 1 || expected.nLine > 0) << "a case without a place";
    }
    static std::string Utf16Le(const std::string& strUtf8) {
        std::u16string w;
        vorn::Utf8ToUtf16(strUtf8.data(), strUtf8.size(), w);
        return testfiles::Utf16(w, false);
    }
};

// The faults that name a place behind the steps or far into the text: the opener of an
// element still open at the end, a closing tag that does not match, a tag without its end,
// text after the last tag; each with the step falling just before, on or after bytes that
// make the count hard (a character of two bytes, CR LF, a lead byte before a "<").
TEST_F(ReaderInputWindowLoad, FaultsBehindAndAcrossTheStepsKeepTheirPlaces) {
    const struct {
        const char* pszBefore;  // UTF-8, on the line where the step falls
        const char* pszAt;      // the item the step falls on
    } kBoundaries[] = {
        {"\r\n  日本語", "<x/>"},    {"\r\n", "<x/>"}, {"\r", "<mid>"},
        {"\n  本", "<mid k=\"v\">"}, {"  ", "</rec>"},
    };
    // The text behind the boundary, up to the end: names the fault.
    const char* const kEnds[] = {
        "",                              // "root", and "mid" where it opened: unclosed
        "\r\n<b>\r\n  <c>日本</c>\r\n",  // "b": unclosed
        "<a>日本</b>",                   // mismatch
        "\r\n  <a>\r\n<b",               // a tag without its end
        "</root>\r\n  日",               // text after the last tag
    };
    for (int nDelta : {-1, 0, 1, 3}) {
        for (const auto& b : kBoundaries) {
            const std::string strHead =
                "\r\n<root>\r\n  <outer 名=\"1\">\r\n" + Records(kStep - 300);
            const std::string strBefore = Mb(b.pszBefore);
            // The item lands on the first step, or just before it.
            std::string strText = PadTo(strHead, kStep + nDelta - strBefore.size()) + strBefore +
                                  b.pszAt + Records(kLong);
            const bool bOpensMid = std::string(b.pszAt).rfind("<mid", 0) == 0;
            // A closing tag that fails before the first step gives nothing back.
            const bool bGivesBack = nDelta >= 0 || std::string(b.pszAt) != "</rec>";
            for (const char* pszEnd : kEnds) {
                SCOPED_TRACE(std::string(b.pszAt) + " " + std::to_string(nDelta) + " " + pszEnd);
                CheckAgainstWholeText(strText + Mb(pszEnd), bGivesBack, nDelta == 0);
                // Only the outer elements open: "mid" closed again.
                if (bOpensMid)
                    CheckAgainstWholeText(strText + "</mid></outer>" + Mb(pszEnd), true,
                                          nDelta == 0);
            }
        }
    }
}

// One line of many steps: the column is counted across all of them.
TEST_F(ReaderInputWindowLoad, ColumnsOfOneLongLine) {
    std::string strText = Mb("<root><outer>");
    const std::string strItem = Mb("<a k=\"日本\">日本語 x</a><e/>");
    while (strText.size() < kLong) strText += strItem;
    for (const char* pszEnd : {"</b>", "<a>x</b>", "<c", "</outer>", "</outer></root> x"}) {
        SCOPED_TRACE(pszEnd);
        CheckAgainstWholeText(strText + pszEnd);
    }
}

TEST_F(ReaderInputWindowLoad, LeadByteBeforeTheStepAndSuccesses) {
    std::string strText = PadTo("<root>" + Records(kStep - 10), kStep - 2) + "\n\x82";
    strText += "<x/>\x82" + Records(kLong);
    CheckAgainstWholeText(strText + "<a>y</b>");
    {
        CodePageScope scope("UTF-8");
        std::string strUtf8 = PadTo("<root>" + Records(kStep - 10), kStep - 3) + "\n\xE3\x81";
        strUtf8 += "<x/>" + Records(kLong);
        CheckAgainstWholeText(strUtf8 + "<a>y</b>");
        CheckAgainstWholeText(strUtf8 + "</root>");
    }
    // Loads that succeed, one with the loaded node's own text, which stands before its
    // closing tag and is kept whole however long it is.
    CheckAgainstWholeText(strText + "</root>");
    std::string strOwnText = Records(kLong) + " own " + std::string(3 * kStep, 'v');
    CheckAgainstWholeText(strOwnText + " text </root>");
    // A text shorter than a step gives nothing back.
    CheckAgainstWholeText("<root>" + Records(kStep / 2) + "<a>y</b>", false);
}

}  // namespace
