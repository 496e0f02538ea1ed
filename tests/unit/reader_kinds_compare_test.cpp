// A tree of the library's own class loads through the nodes' fields, a tree of a derived class
// through its virtual operations: both must give the same trees (every stored field of every
// node) and the same error records (file, line and place in the input too), from SetTagString
// and from Read in every string type, under every trim mode.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "TreeKinds.h"
#include "frame/CodePage.h"
#include "reader/TagReader.h"

using readertest::Dump;

namespace {

struct Outcome {
    int nResult = -1;
    std::string strTree, strStored, strRootValue, strSource, strCode, strMessage, strFile;
    long nLine = 0, nInputLine = 0, nInputColumn = 0;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.nResult << " [" << o.strStored.substr(0, 300) << "] '" << o.strRootValue << "' "
        << o.strCode << " " << o.strFile << ":" << o.nLine << " at " << o.nInputLine << ":"
        << o.nInputColumn;
}

bool operator==(const Outcome& a, const Outcome& b) {
    return a.nResult == b.nResult && a.strTree == b.strTree && a.strStored == b.strStored &&
           a.strRootValue == b.strRootValue && a.strSource == b.strSource &&
           a.strCode == b.strCode && a.strMessage == b.strMessage && a.strFile == b.strFile &&
           a.nLine == b.nLine && a.nInputLine == b.nInputLine && a.nInputColumn == b.nInputColumn;
}

struct LoadSetup {
    const char* pszRoot;
    int bNoCase;
    VNBP_TRIM_MODE eTrim;
};

// Loads with load() into a fresh tree (plain or derived) that already has one child.
template <typename Load>
Outcome LoadInto(bool bDerived, const LoadSetup& setup, VORNTAG_STRTYPE eType, Load load) {
    CVornTag1* tree =
        NewTree(bDerived ? TreeKind::kDerived : TreeKind::kPlain, setup.pszRoot, setup.bNoCase);
    tree->SetTrimMode(setup.eTrim);
    tree->SetStrType(eType);
    tree->AddItem("old", VORNTAG_TAGMODE_TAG);
    Outcome o;
    o.nResult = load(tree);
    o.strTree = Dump(tree);
    o.strStored = StoredTree(tree);
    o.strRootValue = DerivedTag::StoredValue(*tree).Str();
    o.strSource = tree->GetVornErrorSource();
    o.strCode = tree->GetVornErrorCode();
    o.strMessage = tree->GetVornErrorMessage();
    o.strFile = tree->GetVornErrorFile();
    o.nLine = tree->GetVornErrorLine();
    o.nInputLine = tree->GetVornErrorInputLine();
    o.nInputColumn = tree->GetVornErrorInputColumn();
    tree->Release();
    return o;
}

std::string Nested(int nDepth) {
    std::string s;
    for (int i = 0; i < nDepth; ++i) s += "<d>";
    s += "v";
    for (int i = 0; i < nDepth; ++i) s += "</d>";
    return s;
}

std::string ManyAttrs() {
    std::string s = "<m";
    for (int i = 0; i < 40; ++i)
        s += " k" + std::to_string(i % 25) + "=\"v" + std::to_string(i) + "\"";
    return s + " K3=\"up\" =\"none\"/>";
}

// Tags in the common shape with more attributes than a tag commonly has, names repeated and
// differing in case, each followed by tags with fewer.
std::string ManyCommonAttrs() {
    std::string s = "<r>";
    for (int n : {17, 40, 3, 16, 33, 0}) {
        std::string tag = "<m";
        for (int i = 0; i < n; ++i)
            tag += " " + std::string(i % 7 == 6 ? "K" : "k") + std::to_string(i % 20) + "=\"v" +
                   std::to_string(i) + "\"";
        s += tag + ">x</m>" + tag + "/>";
    }
    return s + "</r>";
}

// Markup, valid and not, in UTF-8; the system code page is CP932 unless a test says otherwise.
std::vector<std::string> Documents() {
    std::vector<std::string> docs = {
        "<r><></><></><></></r>",
        "<r><></><></><></><></><></><></><></><></><></><></></r>",
        "<a><b/>x</a>",
        "<a>x<b/>y</a>",
        "<a></a>",
        "<a>  x &amp; y  </a>",
        "<r><a>x \t</a><b>\vy</b><c>&amp;z</c><d>z&lt;</d><e>z</e></r>",
        "<a>&lt;b&gt; &amp;lt; &lt &#60; &quot;&apos;</a>",
        "<a>\t x>y \v</a>",
        "<a>\r\n  <b>1</b>\r\n  <c/>\r\n</a>\r\n",
        "<a>\r\n x \r\n</a>\r\n<b>\r\n</b>\r\n<c>\rx\r</c>\n<d> \r\n\r\n</d>",
        "<r>\r\n  <a k=\"v\r\n\">1\r\n</a>\r\n</r>\r\n</x>",
        "<r>\r\n  <a>\r\n  <b>\r\n</a>\r\n</r>",
        "<?xml version=\"1.0\"?>\r\n<r/>",
        "<a><?p q=\"1\"?></a>",
        "<a x=\"1\" y='2' z=3><b q=\"&amp;\"/></a>",
        "<a x=1  y=2/>",
        "<a x y=\"1\" x=\"2\"/>",
        "<a x = \"1\"/>",
        "<a x=\"1>",
        "<a x=\"1\" X=\"2\" x=\"3\"/>",
        "<a =\"1\" b=\"\"/>",
        "<a\tx=\"1\"/>",
        "<a <?x>",
        "<a </b>",
        "<a<?x?>",
        "<?/x/>",
        "<?a?/>",
        "<?a/ />",
        "<?a<?b/>",
        "<a/ >",
        "<>",
        "</ >",
        "<a/>x</>",
        "<a/></root>",
        "<a/></root><b/>",
        "<a/>v</root>",
        "<a/>v</root>\t",
        "<a/>v</x><",
        "<a/> </root>\r\n",
        "</root>",
        "</x>",
        "<a/><A/><a/>",
        "<a></A>",
        "<a><b></a>",
        "<a><b></b>",
        "<!-- c --><a/>",
        "<a><b>x</b>y</a>",
        "<日本 属性=\"値\">テキスト</日本>",
        "<a>x</b><c",
        "<a></b> junk",
        "<a><b>",
        "",
        " \r\n ",
        "x<a/>",
        "\t<a/>",
        "<a/>\t",
        "<a/>tail",
        "<a/>tail<b/>",
        "<a",
        "<a>x</a",
        "<a/><",
        "<a x='>'>",
        Nested(1000),
        Nested(1001),
        ManyAttrs(),
        ManyCommonAttrs(),
    };
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += "<r id=\"" + std::to_string(i) + "\" k=\"日本語の値\"><n>名前 &amp; " +
               std::to_string(i) + "</n><e/></r>\r\n";
    docs.push_back("<top>" + big + "</top>");
    return docs;
}

const LoadSetup kSetups[] = {
    {"root", 0, VNBP_TRIM_BOTH},
    {"a", 1, VNBP_TRIM_LEFT},
    {"", 0, VNBP_TRIM_NONE},
    {"root", 1, VNBP_TRIM_RIGHT},
};

class ReaderKindsCompare : public ::testing::Test {
  protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/vorntag-kinds-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szTemplate));
        m_strPath = std::string(szTemplate) + "/doc.xml";
        m_strDir = szTemplate;
    }
    void TearDown() override {
        remove(m_strPath.c_str());
        remove(m_strDir.c_str());
    }
    void WriteFile(const std::string& strBytes) {
        FILE* f = fopen(m_strPath.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(strBytes.size(), fwrite(strBytes.data(), 1, strBytes.size(), f));
        fclose(f);
    }
    // The document in the bytes of a file of string type eType.
    static std::string FileBytes(const std::string& strUtf8, VORNTAG_STRTYPE eType) {
        if (eType == VORNTAG_STRTYPE_UTF8) return strUtf8;
        if (eType == VORNTAG_STRTYPE_MBCS) return vorn::Utf8ToSystem(strUtf8.c_str()).Str();
        std::u16string w;
        vorn::Utf8ToUtf16(strUtf8.data(), strUtf8.size(), w);
        std::string out;
        for (char16_t ch : w) {
            out += static_cast<char>(ch & 0xFF);
            out += static_cast<char>(ch >> 8);
        }
        return out;
    }
    void ExpectSameRead(const std::string& strBytes, VORNTAG_STRTYPE eType,
                        const LoadSetup& setup) {
        WriteFile(strBytes);
        auto read = [&](CVornTag1* t) { return t->Read(m_strPath.c_str()); };
        EXPECT_EQ(LoadInto(true, setup, eType, read), LoadInto(false, setup, eType, read));
    }

    std::string m_strPath, m_strDir;
};

const VORNTAG_STRTYPE kTypes[] = {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8,
                                  VORNTAG_STRTYPE_UTF16};

}  // namespace

TEST_F(ReaderKindsCompare, SetTagStringGivesTheSameTreesAndErrors) {
    for (const std::string& doc : Documents()) {
        SCOPED_TRACE(doc.substr(0, 80));
        for (const LoadSetup& setup : kSetups) {
            for (VORNTAG_STRTYPE eType : kTypes) {
                // Type 3 takes the multibyte form, as GetTagString gives it.
                std::string text =
                    FileBytes(doc, eType == VORNTAG_STRTYPE_UTF8 ? eType : VORNTAG_STRTYPE_MBCS);
                auto load = [&](CVornTag1* t) { return t->SetTagString(text.c_str()); };
                Outcome plain = LoadInto(false, setup, eType, load);
                EXPECT_EQ(LoadInto(true, setup, eType, load), plain) << eType;
            }
        }
    }
}

TEST_F(ReaderKindsCompare, ReadGivesTheSameTreesAndErrors) {
    for (const std::string& doc : Documents()) {
        SCOPED_TRACE(doc.substr(0, 80));
        for (VORNTAG_STRTYPE eType : kTypes)
            for (const LoadSetup& setup : kSetups)
                ExpectSameRead(FileBytes(doc, eType), eType, setup);
    }
}

TEST_F(ReaderKindsCompare, ReadOfMarksNulsAndOddBytes) {
    const LoadSetup& setup = kSetups[0];
    const std::string kBytes[] = {
        "\xEF\xBB\xBF<a>x</a>",          "\xEF\xBB\xBF",
        std::string("<a/>\0<b/>", 9),    std::string("\xFF\xFE<\0a\0/\0>\0", 10),
        std::string("\xFF\xFE", 2),      std::string("<\0a\0/\0>\0\0\0<\0b\0/\0>\0", 18),
        std::string("<\0a\0/\0>\0 ", 9), "<a>\x82\xA0\xFF\xED\xA0\x80\xF0\x9F\x98\x80</a>",
    };
    for (const std::string& bytes : kBytes) {
        SCOPED_TRACE(bytes);
        for (VORNTAG_STRTYPE eType : kTypes) ExpectSameRead(bytes, eType, setup);
    }
}

TEST_F(ReaderKindsCompare, InTheUtf8CodePage) {
    readertest::CodePageScope scope("UTF-8");
    for (const std::string& doc :
         {std::string("<日本 属性=\"値\">テキスト</日本>"), std::string("<a>\xFF\xC3</a>"),
          std::string("\xE3\x81<a/>"), std::string("\xEF\xBB\xBF<a>\xE3\x81\x82</a>")}) {
        SCOPED_TRACE(doc);
        for (VORNTAG_STRTYPE eType : kTypes)
            ExpectSameRead(FileBytes(doc, eType), eType, kSetups[0]);
        auto load = [&](CVornTag1* t) { return t->SetTagString(doc.c_str()); };
        EXPECT_EQ(LoadInto(true, kSetups[0], VORNTAG_STRTYPE_UTF8, load),
                  LoadInto(false, kSetups[0], VORNTAG_STRTYPE_UTF8, load));
    }
}

// The pieces a file is read in, for one test.
struct ReadPieceScope {
    explicit ReadPieceScope(size_t nBytes) { CVornTagReader::SetReadPieceForTests(nBytes); }
    ~ReadPieceScope() { CVornTagReader::SetReadPieceForTests(0); }
};

const size_t kPieces[] = {1, 2, 3, 5, 16};

// A file is read in pieces: its text still ends at its first NUL wherever that stands, in the
// first piece, on a piece's edge (inside a UTF-16 unit too) or far behind.
TEST_F(ReaderKindsCompare, AFileEndsAtItsFirstNulInAnyPiece) {
    const std::string doc = "<top><r i=\"1\">値 1</r>\n<r i=\"2\">値 2 &amp; 😀</r></top>";
    for (size_t nPiece : kPieces) {
        ReadPieceScope pieces(nPiece);
        for (VORNTAG_STRTYPE eType : kTypes) {
            const std::string bytes = FileBytes(doc, eType);
            const size_t nUnit = eType == VORNTAG_STRTYPE_UTF16 ? 2 : 1;
            const size_t nUnits = bytes.size() / nUnit;
            for (size_t nAt = 0; nAt <= nUnits + 1; ++nAt) {
                SCOPED_TRACE("piece " + std::to_string(nPiece) + ", type " + std::to_string(eType) +
                             ", NUL at unit " + std::to_string(nAt));
                std::string file = bytes;
                // Text behind the NUL that would not parse; past the end, no NUL.
                if (nAt <= nUnits)
                    file.insert(nAt * nUnit, std::string(nUnit, '\0') + FileBytes("<", eType));
                ExpectSameRead(file, eType, kSetups[0]);
                CVornTag1* tree = NewTree(TreeKind::kPlain, "", 0);
                tree->SetStrType(eType);
                EXPECT_EQ(nAt >= nUnits ? 1 : 0, tree->Read(m_strPath.c_str()));
                tree->Release();
            }
        }
    }
}

// Under the UTF-8 code page a UTF-8 file is checked piece by piece as it is read: a sequence
// across the edge of two pieces is whole, a fault next to an edge is found.
TEST_F(ReaderKindsCompare, AUtf8FileIsCheckedAcrossItsPieces) {
    readertest::CodePageScope scope("UTF-8");
    const std::string doc = "<top><r a=\"日本\">語 😀 x</r><s>é😀日</s></top>";
    const std::string kFaults[] = {"", "\xFF", "\xE3\x81", "\x80", "\xF0\x9F\x98", "\xED\xA0\x80"};
    for (size_t nPiece : kPieces) {
        ReadPieceScope pieces(nPiece);
        for (const std::string& fault : kFaults) {
            for (size_t nAt = 0; nAt <= doc.size(); nAt += fault.empty() ? doc.size() : 1) {
                SCOPED_TRACE("piece " + std::to_string(nPiece) + ", fault of " +
                             std::to_string(fault.size()) + " at " + std::to_string(nAt));
                std::string file = doc;
                file.insert(nAt, fault);
                ExpectSameRead(file, VORNTAG_STRTYPE_UTF8, kSetups[0]);
            }
        }
    }
}
