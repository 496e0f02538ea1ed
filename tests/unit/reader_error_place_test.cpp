// The place in the input of a load fault: line and column of the byte each fault names, the
// same for the three string types, both code pages and both kinds of tree; none where no
// place applies.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TreeKinds.h"
#include "frame/CodePage.h"

using readertest::HasError;
using readertest::Mb;

namespace {

// Refuses children called "refused", as a derived class may; loads through the virtual
// operations like any derived class.
class RefusingTag : public CVornTag1 {
  public:
    CVornTag1* AddItem(const char* pszName, VORNTAG_TAGMODE eMode) override {
        if (pszName && strcmp(pszName, "refused") == 0) return nullptr;
        return CVornTag1::AddItem(pszName, eMode);
    }
};

// Both kinds must end up with a node named "root", since the "</x>" case expects that name in its
// message. The caller owns the tree and gives it back with Release.
CVornTag1* NewPlaceTree(TreeKind eKind) {
    if (eKind == TreeKind::kPlain) return NewTree(eKind);
    CVornTag1* p = new RefusingTag;
    p->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    return p;
}

// Held as UTF-8 and passed through Mb before each comparison. Those ending in "= " are completed
// by the tag name of the case.
const char kBadTag[] = "不正なタグが存在します。";
const char kUnclosed[] = "タグが閉じられていません。タグ名 = ";
const char kMismatch[] = "対応するタグが見つかりません。タグ名 = ";
const char kBefore[] = "タグ開始より前にスペース以外の文字列が存在します。";
const char kAfter[] = "タグ終了後にスペース以外の文字列が存在します。";
const char kTooDeep[] = "タグの階層が深すぎます。タグ名 = ";
const char kNoNode[] = "タグを生成できません。タグ名 = ";
const char kNoTag[] = "タグが存在しません。";

// One faulty text and the error record it must leave. Line and column count from 1, and 0, 0
// stands for no place.
struct PlaceCase {
    std::string strText;  // UTF-8
    const char* pszCode;
    const char* pszMessage;
    // Appended without conversion, so it has to stay ASCII to read the same in both code pages.
    const char* pszName;  // behind the message
    long nLine, nColumn;
    // A plain tree accepts the name "refused" and would load that text, so the case holds only for
    // RefusingTag.
    bool bDerivedOnly;
};

std::string Deep() {
    std::string s = "\n";
    for (int i = 0; i < 1000; ++i) s += "<d>";
    return s + "\n  <e/>";
}

// Columns count characters, not bytes or UTF-16 units. In "<a>😀</b>" the tag takes columns 1 to 3
// and the emoji 4, so "</b>" is at 5. In the case with the cut-off \xE3\x81, those two bytes count
// as one character and x as another, giving 6. An unclosed element is placed at its opening tag, a
// mismatch at the closing tag.
const PlaceCase kCases[] = {
    {"\r\n  日本x<a/>", "ETAG050", kBefore, "", 2, 3, false},
    {"\t<a/>", "ETAG050", kBefore, "", 1, 1, false},
    {"<r>\n<a>日本</a>\r\n  <b", "ETAG020", kBadTag, "", 3, 3, false},
    {"<a>\r本</a", "ETAG020", kBadTag, "", 2, 2, false},
    {"<a/>\r\n\r\n 日", "ETAG060", kAfter, "", 3, 2, false},
    {"<a/></root>\n<b/>", "ETAG060", kAfter, "", 2, 1, false},
    // Text between two closing tags is no item: the next item is the closing tag.
    {"<a/></root>\r\n  x</b>", "ETAG060", kAfter, "", 2, 4, false},
    {"<a>\n\t<b>x</c>\n</a>", "ETAG040", kMismatch, "b", 2, 6, false},
    {"\n\n   </x>", "ETAG040", kMismatch, "root", 3, 4, false},
    {"<a>😀</b>", "ETAG040", kMismatch, "a", 1, 5, false},
    {"<a>\xE3\x81x</b>", "ETAG040", kMismatch, "a", 1, 6, false},
    {"\r\n\r\n  <a>\r\n <b>\r\n  <c>x</c>\r\n</b>", "ETAG030", kUnclosed, "a", 3, 3, false},
    {"<x>日本<y>", "ETAG030", kUnclosed, "y", 1, 6, false},
    {"<a>\r\n<b>\r\n</a>\n<c", "ETAG020", kBadTag, "", 4, 1, false},
    {Deep(), "ETAG070", kTooDeep, "d", 3, 3, false},
    {"<a/>\r\n <refused/>", "", kNoNode, "refused", 2, 2, true},
    {"", "ETAG010", kNoTag, "", 0, 0, false},
    {" \r\n ", "ETAG010", kNoTag, "", 0, 0, false},
};

std::string Utf16LeWithMark(const std::string& strUtf8) {
    std::u16string w;
    vorn::Utf8ToUtf16(strUtf8.data(), strUtf8.size(), w);
    // An empty text would keep a lone mark as its character.
    std::string out = strUtf8.empty() ? "" : "\xFF\xFE";
    // Low byte first, to match the mark FF FE. A character beyond 16 bits arrives as two units and
    // is written as two pairs.
    for (char16_t ch : w) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
    return out;
}

class ReaderErrorPlace : public TempDirTest, public ::testing::WithParamInterface<TreeKind> {
  protected:
    // Loads strUtf8 as string type eType into a fresh tree and checks the record.
    void Check(const PlaceCase& c, VORNTAG_STRTYPE eType) {
        // A new tree for each load, because a successful load leaves the older record standing and
        // could pass for the expected fault.
        CVornTag1* tree = NewPlaceTree(GetParam());
        tree->SetStrType(eType);
        int nResult;
        // UTF-16 goes through a file: SetTagString gets a bare pointer with no length, and ASCII
        // in UTF-16 is full of zero bytes.
        if (eType == VORNTAG_STRTYPE_UTF16) {
            std::string strPath = Path("place.xml");
            WriteBytes(strPath, Utf16LeWithMark(c.strText));
            nResult = tree->Read(strPath.c_str());
        } else if (eType == VORNTAG_STRTYPE_UTF8) {
            nResult = tree->SetTagString(c.strText.c_str());
        } else {
            nResult = tree->SetTagString(vorn::Utf8ToSystem(c.strText.c_str()).GetString());
        }
        EXPECT_EQ(0, nResult);
        EXPECT_TRUE(HasError(tree, c.pszCode, Mb(c.pszMessage) + c.pszName));
        EXPECT_EQ(c.nLine, tree->GetVornErrorInputLine());
        EXPECT_EQ(c.nColumn, tree->GetVornErrorInputColumn());
        // The checks above are EXPECT, which do not leave the function, so the tree is released
        // even when one fails.
        tree->Release();
    }
    void CheckAll() {
        for (const PlaceCase& c : kCases) {
            if (c.bDerivedOnly && GetParam() == TreeKind::kPlain) continue;
            // Cut to 40 bytes because the text from Deep runs to about 3000.
            SCOPED_TRACE(c.strText.substr(0, 40));
            for (VORNTAG_STRTYPE eType :
                 {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8, VORNTAG_STRTYPE_UTF16}) {
                SCOPED_TRACE(eType);
                Check(c, eType);
            }
        }
    }
    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function,
    // and the caller goes on.
    static void WriteBytes(const std::string& strPath, const std::string& strBytes) {
        // "wb" empties an existing file, so a shorter text written to the same path keeps no tail
        // of the previous case.
        FILE* f = fopen(strPath.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(strBytes.size(), fwrite(strBytes.data(), 1, strBytes.size(), f));
        fclose(f);
    }
};

}  // namespace

VORN_ON_BOTH_TREE_KINDS(ReaderErrorPlace);

TEST_P(ReaderErrorPlace, EachFaultInEveryStringTypeUnderCp932) {
    CheckAll();
}

TEST_P(ReaderErrorPlace, EachFaultInEveryStringTypeUnderUtf8) {
    // Set before CheckAll, since the texts and expected messages are converted to the system code
    // page inside Check.
    readertest::CodePageScope scope("UTF-8");
    CheckAll();
}

TEST_P(ReaderErrorPlace, SurvivesEveryLineEndAndUtf16Files) {
    const std::string kLf = "<r>\n  <a>\n    <b>x</c>\n  </a>\n</r>\n";
    struct FileCase {
        const char* pszEnd;
        VORNTAG_STRTYPE eType;
        bool bUtf16;
    };
    const FileCase kFiles[] = {
        {"\n", VORNTAG_STRTYPE_MBCS, false},   {"\r\n", VORNTAG_STRTYPE_MBCS, false},
        {"\r", VORNTAG_STRTYPE_MBCS, false},   {"\r\n", VORNTAG_STRTYPE_UTF8, false},
        {"\r\n", VORNTAG_STRTYPE_UTF16, true}, {"\r", VORNTAG_STRTYPE_UTF16, true},
    };
    for (const FileCase& f : kFiles) {
        std::string strText;
        // Each LF becomes the line end under test, so the line number must come out the same for
        // all three.
        for (char ch : kLf) strText += ch == '\n' ? std::string(f.pszEnd) : std::string(1, ch);
        SCOPED_TRACE(strText);
        std::string strPath = Path("lines.xml");
        WriteBytes(strPath, f.bUtf16 ? Utf16LeWithMark(strText) : strText);
        CVornTag1* tree = NewPlaceTree(GetParam());
        tree->SetStrType(f.eType);
        EXPECT_EQ(0, tree->Read(strPath.c_str()));
        EXPECT_TRUE(HasError(tree, "ETAG040", Mb(kMismatch) + "b"));
        EXPECT_EQ(3, tree->GetVornErrorInputLine());
        EXPECT_EQ(9, tree->GetVornErrorInputColumn());
        tree->Release();
    }
}

TEST_P(ReaderErrorPlace, ReadsTheLastFailureAsTheOtherFieldsDo) {
    KindRoot root(GetParam());
    ASSERT_EQ(0, root->SetTagString("<a>\n<b>"));
    EXPECT_EQ(2, root->GetVornErrorInputLine());
    EXPECT_EQ(1, root->GetVornErrorInputColumn());
    // A success leaves the record as it was.
    ASSERT_EQ(1, root->SetTagString("<c/>"));
    EXPECT_EQ(2, root->GetVornErrorInputLine());
    EXPECT_EQ(1, root->GetVornErrorInputColumn());
    // Failures that are not about the text have no place.
    EXPECT_EQ(0, root->Read(Path("missing.xml").c_str()));
    EXPECT_EQ(0, root->GetVornErrorInputLine());
    EXPECT_EQ(0, root->GetVornErrorInputColumn());
    ASSERT_EQ(0, root->SetTagString("\n\n<x></y>"));
    // 9 is none of the string types used here. The text "<a/>" itself is well formed, so the
    // failure comes from the type and has no place.
    root->SetStrType(static_cast<VORNTAG_STRTYPE>(9));
    EXPECT_EQ(0, root->SetTagString("<a/>"));
    EXPECT_EQ(0, root->GetVornErrorInputLine());
    EXPECT_EQ(0, root->GetVornErrorInputColumn());
}
