// UTF-16 files in big-endian order: with their mark they load as the little-endian file does,
// on the library's own class and on a derived one; the writer keeps little-endian.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TestFiles.h"

using readertest::Dump;
using readertest::Mb;

using testfiles::Utf16;

namespace {

const char16_t kSample16[] =
    u"<?xml version=\"1.0\"?>\r\n<日本 属性=\"値\">\r\n  <子>テキスト &amp; 表ヂ 𠀋</子>\r\n"
    u"  <空/>\r\n</日本>\r\n";

// A class of the caller's own, so that the load goes through the holder.
class DerivedRoot : public CVornTag1 {};

class ReaderUtf16Be : public TempDirTest {
  protected:
    // The tree that the file loads into, or "" with the error record in strError.
    std::string Load(CVornTag1* root, const std::string& strBytes, std::string& strError) {
        testfiles::WriteFile(Path("in.xml"), strBytes);
        root->SetStrType(VORNTAG_STRTYPE_UTF16);
        if (!root->Read(Path("in.xml").c_str())) {
            strError = std::string(root->GetVornErrorCode()) + " " + root->GetVornErrorMessage();
            return "";
        }
        return Dump(root);
    }
    std::string LoadBoth(const std::string& strBytes, std::string& strError) {
        TreeRoot plain;
        const std::string strPlain = Load(plain.get(), strBytes, strError);
        DerivedRoot* derived = new DerivedRoot;
        derived->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
        std::string strDerivedError;
        const std::string strDerived = Load(derived, strBytes, strDerivedError);
        derived->Release();
        EXPECT_EQ(strPlain, strDerived);
        EXPECT_EQ(strError, strDerivedError);
        return strPlain;
    }
};

}  // namespace

TEST_F(ReaderUtf16Be, MarkedFileLoadsAsTheLittleEndianFile) {
    std::string strError;
    const std::string strExpected = LoadBoth("\xFF\xFE" + Utf16(kSample16, false), strError);
    ASSERT_NE("", strExpected) << strError;
    const struct {
        const char* pszWhat;
        std::string strBytes;
    } kCases[] = {
        {"big-endian with mark", "\xFE\xFF" + Utf16(kSample16, true)},
        {"big-endian with mark, odd length", "\xFE\xFF" + Utf16(kSample16, true) + "\x00"},
        {"little-endian without mark", Utf16(kSample16, false)},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(strExpected, LoadBoth(c.strBytes, strError)) << c.pszWhat;
}

// A text long enough to be converted in pieces over the code page's tables.
TEST_F(ReaderUtf16Be, LongMarkedFileLoadsAsTheLittleEndianFile) {
    std::u16string text = u"<r>";
    for (int i = 0; i < 5000; ++i)
        text += u"<子 n=\"" + std::u16string(1, u'0' + i % 10) + u"\">値ヂ</子>\r\n";
    text += u"</r>";
    std::string strLeError, strBeError;
    const std::string strLe = LoadBoth("\xFF\xFE" + Utf16(text, false), strLeError);
    ASSERT_NE("", strLe) << strLeError;
    EXPECT_EQ(strLe, LoadBoth("\xFE\xFF" + Utf16(text, true), strBeError)) << strBeError;
}

// Without a mark nothing shows the order: the units are read as little-endian, as always, so
// the text begins with U+3C00 instead of "<" and fails before its first tag.
TEST_F(ReaderUtf16Be, UnmarkedFileIsReadAsLittleEndian) {
    std::string strError;
    EXPECT_EQ("", LoadBoth(Utf16(kSample16, true), strError));
    EXPECT_EQ("ETAG050 " + Mb("タグ開始より前にスペース以外の文字列が存在します。"), strError);
}

TEST_F(ReaderUtf16Be, WriterKeepsLittleEndianWithoutMark) {
    TreeRoot root;
    std::string strError;
    ASSERT_NE("", Load(root.get(), "\xFE\xFF" + Utf16(u"<a>値</a>", true), strError)) << strError;
    ASSERT_EQ(1, root->Write(Path("out.xml").c_str())) << root->GetVornErrorMessage();
    EXPECT_EQ(Utf16(u"<a>値</a>\r\n", false), testfiles::ReadFile(Path("out.xml")));
}
