// A plain tree loads by a direct way, a tree of a derived class through its virtual
// operations: both must give the same trees and the same error records (file and line too),
// from SetTagString and from Read in every string type. Also the piecewise conversions of
// loading against one conversion of the whole text.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "encoding/TextConvert.h"
#include "frame/CodePage.h"

using readertest::Dump;

namespace {

// Overrides nothing: its loads take the virtual way.
class DerivedTag : public CVornTag1 {
  public:
    // Naming the member through DerivedTag lets this class form the pointer to member. The pointer
    // then applies to any CVornTag1, so the root value of a plain tree is read without a cast.
    static const CString& Value(CVornTag1& node) { return node.*(&DerivedTag::m_strValue); }
};

// What one load leaves behind, copied into plain strings so that it can be compared after the tree
// is released.
struct Outcome {
    int nResult = -1;
    std::string strTree, strRootValue, strSource, strCode, strMessage, strFile;
    long nLine = 0;
};

// gtest finds this by argument lookup and prints both sides of a failed EXPECT_EQ with it. Source
// and message are compared but not printed.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.nResult << " [" << o.strTree << "] '" << o.strRootValue << "' " << o.strCode << " "
        << o.strFile << ":" << o.nLine;
}

// A field added to Outcome must be added here too, or a difference in it goes unnoticed.
bool operator==(const Outcome& a, const Outcome& b) {
    return a.nResult == b.nResult && a.strTree == b.strTree && a.strRootValue == b.strRootValue &&
           a.strSource == b.strSource && a.strCode == b.strCode && a.strMessage == b.strMessage &&
           a.strFile == b.strFile && a.nLine == b.nLine;
}

struct LoadSetup {
    const char* pszRoot;
    int bNoCase;
    VNBP_TRIM_MODE eTrim;
};

// Loads with load() into a fresh tree (plain or derived) that already has one child.
template <typename Load>
Outcome LoadInto(bool bDerived, const LoadSetup& setup, VORNTAG_STRTYPE eType, Load load) {
    CVornTag1* tree = nullptr;
    if (bDerived) {
        // The derived tree is made with new, the plain one by the library's factory. Both end with
        // the same Release call below.
        tree = new DerivedTag;
    } else {
        CVornBaseClass* p = nullptr;
        VornTagCreateInstance(CIDTAG_TAG, &p);
        tree = static_cast<CVornTag1*>(p);
    }
    tree->Initialize(setup.pszRoot, VORNTAG_TAGMODE_TAG, setup.bNoCase);
    tree->SetTrimMode(setup.eTrim);
    tree->SetStrType(eType);
    // The earlier child shows in the dump what a load, successful or failed, does with children
    // already there.
    tree->AddItem("old", VORNTAG_TAGMODE_TAG);
    Outcome o;
    o.nResult = load(tree);
    o.strTree = Dump(tree);
    o.strRootValue = DerivedTag::Value(*tree).Str();
    // The error record is read from the tree itself, so all of it must be copied before Release.
    o.strSource = tree->GetVornErrorSource();
    o.strCode = tree->GetVornErrorCode();
    o.strMessage = tree->GetVornErrorMessage();
    o.strFile = tree->GetVornErrorFile();
    o.nLine = tree->GetVornErrorLine();
    tree->Release();
    return o;
}

// Nested(2) gives <d><d>v</d></d>, and a depth of 0 gives just v.
std::string Nested(int nDepth) {
    std::string s;
    for (int i = 0; i < nDepth; ++i) s += "<d>";
    s += "v";
    for (int i = 0; i < nDepth; ++i) s += "</d>";
    return s;
}

// Forty attributes share 25 names: k0 to k14 come twice, so k3 is "v3" and later "v28". K3 then
// differs from it only in case, and the last attribute has no name.
std::string ManyAttrs() {
    std::string s = "<m";
    for (int i = 0; i < 40; ++i)
        s += " k" + std::to_string(i % 25) + "=\"v" + std::to_string(i) + "\"";
    return s + " K3=\"up\" =\"none\"/>";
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
        "<a>&lt;b&gt; &amp;lt; &lt &#60; &quot;&apos;</a>",
        "<a>\t x>y \v</a>",
        "<a>\r\n  <b>1</b>\r\n  <c/>\r\n</a>\r\n",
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
    };
    // 3000 records make nearly 200,000 bytes of UTF-8, with multibyte characters in both
    // attributes and text, so a load has to cope with far more than one short buffer.
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += "<r id=\"" + std::to_string(i) + "\" k=\"日本語の値\"><n>名前 &amp; " +
               std::to_string(i) + "</n><e/></r>\r\n";
    docs.push_back("<top>" + big + "</top>");
    return docs;
}

// Root name, case handling and trimming change together, so these are three samples and not every
// combination. The Read tests use only the first.
const LoadSetup kSetups[] = {
    {"root", 0, VNBP_TRIM_BOTH},
    {"a", 1, VNBP_TRIM_LEFT},
    {"", 0, VNBP_TRIM_NONE},
};

class ReaderPerfPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal. Each test gets a directory of its own.
        char szTemplate[] = "/tmp/vorntag-paths-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szTemplate));
        m_strPath = std::string(szTemplate) + "/doc.xml";
        m_strDir = szTemplate;
    }
    void TearDown() override {
        // The file goes first, because remove fails on a directory that is not empty.
        remove(m_strPath.c_str());
        remove(m_strDir.c_str());
    }
    // A failed ASSERT leaves only this function, and the calling test goes on. The bytes are
    // written by count, so NULs inside them reach the file.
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
        // Low byte first and no byte order mark: '<' becomes 3C 00, and 日 (U+65E5) becomes E5 65.
        for (char16_t ch : w) {
            out += static_cast<char>(ch & 0xFF);
            out += static_cast<char>(ch >> 8);
        }
        return out;
    }
    // Both trees read the same file under the same path, so only the way of loading can make the
    // outcomes differ.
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

TEST_F(ReaderPerfPaths, SetTagStringGivesTheSameTreesAndErrors) {
    for (const std::string& doc : Documents()) {
        SCOPED_TRACE(doc.substr(0, 80));
        for (const LoadSetup& setup : kSetups) {
            for (VORNTAG_STRTYPE eType : kTypes) {
                // Type 3 takes the multibyte form, as GetTagString gives it.
                std::string text =
                    FileBytes(doc, eType == VORNTAG_STRTYPE_UTF8 ? eType : VORNTAG_STRTYPE_MBCS);
                // The lambda holds text by reference and runs once for each tree, so text must
                // outlive both loads. c_str() ends at the first NUL, and the documents contain
                // none.
                auto load = [&](CVornTag1* t) { return t->SetTagString(text.c_str()); };
                Outcome plain = LoadInto(false, setup, eType, load);
                EXPECT_EQ(LoadInto(true, setup, eType, load), plain) << eType;
            }
        }
    }
}

TEST_F(ReaderPerfPaths, ReadGivesTheSameTreesAndErrors) {
    for (const std::string& doc : Documents()) {
        SCOPED_TRACE(doc.substr(0, 80));
        for (VORNTAG_STRTYPE eType : kTypes)
            ExpectSameRead(FileBytes(doc, eType), eType, kSetups[0]);
    }
}

TEST_F(ReaderPerfPaths, ReadOfMarksNulsAndOddBytes) {
    const LoadSetup& setup = kSetups[0];
    // Strings with NULs need an explicit length, since the constructor would otherwise stop at the
    // first one: "<a/>", a NUL and "<b/>" make 4 + 1 + 4 = 9. The UTF-16 sample of 9 bytes ends in
    // half a unit.
    const std::string kBytes[] = {
        "\xEF\xBB\xBF<a>x</a>",          "\xEF\xBB\xBF",
        std::string("<a/>\0<b/>", 9),    std::string("\xFF\xFE<\0a\0/\0>\0", 10),
        std::string("\xFF\xFE", 2),      std::string("<\0a\0/\0>\0\0\0<\0b\0/\0>\0", 18),
        std::string("<\0a\0/\0>\0 ", 9), "<a>\x82\xA0\xFF\xED\xA0\x80\xF0\x9F\x98\x80</a>",
    };
    for (const std::string& bytes : kBytes) {
        SCOPED_TRACE(bytes);
        // Each sample is read as all three types, including those its bytes do not suit, because
        // the two ways must agree on wrong input as well.
        for (VORNTAG_STRTYPE eType : kTypes) ExpectSameRead(bytes, eType, setup);
    }
}

TEST_F(ReaderPerfPaths, InTheUtf8CodePage) {
    // The scope comes before the loop so that FileBytes and the loads both work under this code
    // page.
    readertest::CodePageScope scope("UTF-8");
    for (const std::string& doc :
         {std::string("<日本 属性=\"値\">テキスト</日本>"), std::string("<a>\xFF\xC3</a>"),
          std::string("\xE3\x81<a/>"), std::string("\xEF\xBB\xBF<a>\xE3\x81\x82</a>")}) {
        SCOPED_TRACE(doc);
        for (VORNTAG_STRTYPE eType : kTypes)
            ExpectSameRead(FileBytes(doc, eType), eType, kSetups[0]);
        // Here the raw bytes go in directly, so the ill-formed samples also reach SetTagString and
        // not only Read.
        auto load = [&](CVornTag1* t) { return t->SetTagString(doc.c_str()); };
        EXPECT_EQ(LoadInto(true, kSetups[0], VORNTAG_STRTYPE_UTF8, load),
                  LoadInto(false, kSetups[0], VORNTAG_STRTYPE_UTF8, load));
    }
}

namespace {

// Random text over the pieces that matter at piece ends: ASCII, multibyte characters,
// ill-formed bytes, surrogates, and runs without ASCII longer than a piece.
std::u16string RandomUtf16(std::mt19937& rng, size_t nUnits) {
    // The result can exceed nUnits, since one step may add over 70,000 units. Half of the steps
    // add a single ASCII character.
    std::u16string w;
    while (w.size() < nUnits) {
        switch (rng() % 8) {
            case 0:
                w.append(70000 + rng() % 100, u'日');
                break;
            case 1:
                // The range is D800 to DFFF, so two such steps in a row can also happen to form a
                // valid pair.
                w += static_cast<char16_t>(0xD800 + rng() % 0x800);  // a lone surrogate
                break;
            case 2:
                w += u"\U0001F600";
                break;
            case 3:
                // The highest value is 0x80 + 0xD77F = D7FF, just below the surrogates, so this
                // case adds only whole characters.
                w += static_cast<char16_t>(0x80 + rng() % 0xD780);
                break;
            default:
                w += static_cast<char16_t>(0x20 + rng() % 0x60);
        }
    }
    return w;
}

// nBytes is only a rough size: an ASCII unit becomes one byte, but 日 becomes three. The
// overwriting always hits the first byte, then moves on by 1 to 5000, and spares the last byte.
std::string RandomUtf8(std::mt19937& rng, size_t nBytes) {
    std::string s;
    std::u16string w = RandomUtf16(rng, nBytes / 2);
    vorn::Utf16ToUtf8(w.data(), w.size(), s);
    // Ill-formed bytes, some just before an ASCII byte.
    for (size_t i = 0; i + 1 < s.size(); i += 1 + rng() % 5000)
        s[i] = static_cast<char>(0x80 + rng() % 0x80);
    return s;
}

void ExpectPiecewiseAsWhole(std::mt19937& rng) {
    for (int nRound = 0; nRound < 3; ++nRound) {
        std::u16string w = RandomUtf16(rng, 300000);
        std::string strWhole;
        // Converting everything in one call gives the reference that the piecewise result must
        // equal byte for byte.
        vorn::Utf16ToMb(w.data(), w.size(), strWhole);
        vorn::OwnedText<char> text = vorn::Utf16TextToMb(w.data(), w.size());
        ASSERT_EQ(strWhole, std::string(text.pText.get(), text.nLength));
        // The terminator lies just past nLength and is not counted in it.
        EXPECT_EQ('\0', text.pText[text.nLength]);

        std::string s = RandomUtf8(rng, 400000);
        std::u16string wide;
        vorn::Utf8ToUtf16(s.data(), s.size(), wide);
        // UTF-8 has its reference made in two whole steps through UTF-16. strWhole is used again,
        // so the comparison relies on Utf16ToMb replacing its old contents.
        vorn::Utf16ToMb(wide.data(), wide.size(), strWhole);
        text = vorn::Utf8TextToMb(s.data(), s.size());
        ASSERT_EQ(strWhole, std::string(text.pText.get(), text.nLength));
    }
    // Empty input must still give a buffer holding the terminator, not a null pointer.
    vorn::OwnedText<char> empty = vorn::Utf8TextToMb("", 0);
    EXPECT_EQ(0u, empty.nLength);
    EXPECT_EQ('\0', empty.pText[0]);
}

}  // namespace

TEST(ReaderPerfConvert, PiecesConvertAsTheWholeText) {
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced. The
    // second call carries on with the same generator and therefore tests different texts in the
    // UTF-8 code page.
    std::mt19937 rng(7);
    ExpectPiecewiseAsWhole(rng);
    readertest::CodePageScope scope("UTF-8");
    ExpectPiecewiseAsWhole(rng);
}
