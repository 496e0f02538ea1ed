// Write's one-walk path for trees of the library's own class: the text is checked while it is
// made and held back until the file may be opened; past the hold limit the rest of the tree is
// checked alone. Also the value encoding's block-wise scan. Each against the general path.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "WriterTestUtil.h"
#include "writer/PlainRender.h"
#include "writer/TagWriter.h"

using readertest::CodePageScope;
using readertest::Mb;
using testfiles::ReadFile;
using writertest::CTwinTag;
using writertest::FieldAccess;

namespace {

CVornTag1* NewRoot() {
    CVornBaseClass* p = nullptr;
    EXPECT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &p));
    CVornTag1* root = static_cast<CVornTag1*>(p);
    root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    return root;
}

struct RootGuard {
    CVornTag1* p;
    ~RootGuard() { p->Release(); }
};

CVornTag1* Leaf(CVornTag1* parent, const char* pszName, const std::string& strValue) {
    CVornTag1* node = parent->AddItem(pszName, VORNTAG_TAGMODE_TAG);
    FieldAccess::Value(node) = CString(strValue);
    return node;
}

// Records of a few hundred bytes each: lines that end in double-byte text (where the file
// sink must convert alone), entities, attributes, nesting.
void BuildRecords(CVornTag1* root, int nRecords) {
    for (int i = 0; i < nRecords; ++i) {
        CVornTag1* record = root->AddItem("record", VORNTAG_TAGMODE_TAG);
        record->AddAttr("id", std::to_string(i).c_str());
        record->AddAttr("kind", i % 3 ? "a&b" : "\x83\x52");
        Leaf(record, "name", "\x8F\xAC\x97\xD1 \x97\x7A");
        // Characters left open, of each code page's longest kind.
        const char* const apszNotes[] = {"x < y & 'z'", "\x81", "\x81\x30\x81", "\x8F\xA1",
                                         "\xE6\x97"};
        Leaf(record, "note", apszNotes[i % 5]);
        CVornTag1* inner = record->AddItem("inner", VORNTAG_TAGMODE_TAG);
        Leaf(inner, "v", std::string(static_cast<size_t>(i % 40), 'q') + "\"");
    }
}

// What the general path writes: the separate check, then TagOut line by line.
struct Outcome {
    int nResult = -1;
    bool bExists = false;
    std::string strText;
    std::string strError;
};

class WriterSpeedPaths : public TempDirTest {
  protected:
    Outcome General(CVornTag1* root, VORNTAG_STRTYPE eType) {
        const std::string strPath = Path("general.xml");
        unlink(strPath.c_str());
        FieldAccess::ClearError(root);
        Outcome o;
        o.nResult = CVornTagWriter::CheckOutput(*root) &&
                    CVornTagWriter::Save(*root, strPath.c_str(), eType, false);
        o.bExists = std::filesystem::exists(strPath);
        if (o.bExists) o.strText = ReadFile(strPath);
        o.strError = root->HasVornError() ? root->GetVornErrorMessage() : "";
        return o;
    }

    // The one-walk path with a given hold limit; counts the calls to open.
    Outcome Held(CVornTag1* root, VORNTAG_STRTYPE eType, size_t nHold, int* pnOpens = nullptr) {
        const std::string strPath = Path("held.xml");
        unlink(strPath.c_str());
        Outcome o;
        const CString* pUnwritable = nullptr;
        int nOpens = 0;
        {
            CVornOutFile out;
            const auto open = [&]() -> CVornOutFile* {
                ++nOpens;
                return out.OpenOutFile(strPath.c_str(), eType) ? &out : nullptr;
            };
            o.nResult =
                CVornPlainRender::ToCheckedFile(*root, -1, eType, open, &pUnwritable, nHold);
            out.CloseOutFile();
        }
        if (pnOpens) *pnOpens = nOpens;
        if (o.nResult == CVornPlainRender::kUnwritable) o.strError = pUnwritable->GetString();
        o.bExists = std::filesystem::exists(strPath);
        if (o.bExists) o.strText = ReadFile(strPath);
        return o;
    }
};

TEST_F(WriterSpeedPaths, HeldTextGivesTheGeneralPathsBytesAtAnyLimit) {
    // GB18030 and EUC-JP have characters that a line end may leave open over more bytes.
    for (const char* pszCodePage : {"CP932", "GB18030", "EUC-JP"}) {
        CodePageScope codePage(pszCodePage);
        RootGuard root{NewRoot()};
        BuildRecords(root.p, 3000);
        for (int nType = 1; nType <= 3; ++nType) {
            const VORNTAG_STRTYPE eType = static_cast<VORNTAG_STRTYPE>(nType);
            const Outcome general = General(root.p, eType);
            ASSERT_EQ(1, general.nResult);
            // A hold inside the first line, one in the middle, one past the end.
            for (size_t nHold :
                 {size_t(1), size_t(100), size_t(200000), CVornPlainRender::kHoldBytes}) {
                SCOPED_TRACE(std::string(pszCodePage) + " type " + std::to_string(nType) +
                             " hold " + std::to_string(nHold));
                int nOpens = 0;
                const Outcome held = Held(root.p, eType, nHold, &nOpens);
                EXPECT_EQ(CVornPlainRender::kRendered, held.nResult);
                EXPECT_EQ(1, nOpens);
                EXPECT_TRUE(held.strText == general.strText);
            }
            root.p->SetStrType(eType);
            const std::string strPath = Path("write.xml");
            ASSERT_EQ(1, root.p->Write(strPath.c_str()));
            EXPECT_TRUE(ReadFile(strPath) == general.strText);
        }
    }
}

// A value that cannot be written, or a node of another class, is found before the file is
// opened wherever it stands: in the held text or in the rest checked alone.
TEST_F(WriterSpeedPaths, RefusalsPastTheHoldLimitOpenNothing) {
    RootGuard root{NewRoot()};
    BuildRecords(root.p, 2000);
    CVornTag1* last = root.p->Item(root.p->GetItemCount() - 1);
    CVornTag1* deep = last->Item(2u)->Item(0u);
    deep->AddAttr("fine", "ok");
    deep->AddAttr("bad", "a>b");
    Leaf(root.p, "after", "v")->AddAttr("later", "\"");
    const Outcome general = General(root.p, VORNTAG_STRTYPE_UTF8);
    ASSERT_EQ(0, general.nResult);
    EXPECT_FALSE(general.bExists);
    EXPECT_EQ(Mb("属性値に出力できない文字があります。属性名 = ") + "bad", general.strError);
    for (size_t nHold : {size_t(1), size_t(5000), size_t(1) << 30}) {
        SCOPED_TRACE("hold " + std::to_string(nHold));
        int nOpens = 0;
        const Outcome held = Held(root.p, VORNTAG_STRTYPE_UTF8, nHold, &nOpens);
        EXPECT_EQ(CVornPlainRender::kUnwritable, held.nResult);
        EXPECT_EQ("bad", held.strError);
        EXPECT_EQ(0, nOpens);
        EXPECT_FALSE(held.bExists);
    }
    // Through Write, an existing file stays as it was.
    const std::string strPath = Path("old.xml");
    { std::ofstream(strPath) << "old"; }
    FieldAccess::ClearError(root.p);
    EXPECT_EQ(0, root.p->Write(strPath.c_str()));
    EXPECT_EQ(general.strError, root.p->GetVornErrorMessage());
    EXPECT_EQ("old", ReadFile(strPath));
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(m_strDir),
                                std::filesystem::directory_iterator()));
}

TEST_F(WriterSpeedPaths, NodeOfAnotherClassPastTheHoldLimitTakesTheGeneralPath) {
    RootGuard root{NewRoot()};
    BuildRecords(root.p, 2000);
    CVornTag1* twin = new CTwinTag;
    twin->Initialize("twin", VORNTAG_TAGMODE_TAG, 0);
    twin->AddItem("under", VORNTAG_TAGMODE_TAG)->AddAttr("k", "v");
    std::vector<void*>& children = FieldAccess::Items(root.p->Item(1990u))->Data();
    void* const pSaved = children[1];
    children[1] = twin;
    const Outcome general = General(root.p, VORNTAG_STRTYPE_UTF16);
    ASSERT_EQ(1, general.nResult);
    for (size_t nHold : {size_t(1), size_t(5000), CVornPlainRender::kHoldBytes}) {
        int nOpens = 0;
        EXPECT_EQ(CVornPlainRender::kNotPlain,
                  Held(root.p, VORNTAG_STRTYPE_UTF16, nHold, &nOpens).nResult);
        EXPECT_EQ(0, nOpens);
    }
    root.p->SetStrType(VORNTAG_STRTYPE_UTF16);
    const std::string strPath = Path("write.xml");
    EXPECT_EQ(1, root.p->Write(strPath.c_str()));
    EXPECT_TRUE(ReadFile(strPath) == general.strText);
    children[1] = pSaved;
    twin->Release();
}

// The value scan takes 16 bytes at a time: each byte it stops at, at each place in and around a
// block, in values of lengths around block multiples; a zero byte after blanks under each trim.
TEST_F(WriterSpeedPaths, ValueEncodingAtEveryPlaceOfABlock) {
    const std::string strStops = std::string("&<>'\"") + '\0';
    for (VNBP_TRIM_MODE eTrim : {VNBP_TRIM_NONE, VNBP_TRIM_RIGHT, VNBP_TRIM_BOTH}) {
        RootGuard root{NewRoot()};
        root.p->SetTrimMode(VNBP_TRIM_NONE);
        for (size_t nLength : {15u, 16u, 17u, 31u, 32u, 33u, 48u, 70u, 4100u}) {
            for (size_t nAt = 0; nAt < std::min<size_t>(nLength, 40); ++nAt) {
                for (char ch : strStops) {
                    std::string v(nLength, 'a');
                    for (size_t i = 0; i < nLength; i += 3) v[i] = static_cast<char>(0x81 + i % 60);
                    v[nAt] = ch;
                    if (ch == '\0' && nAt >= 2) v[nAt - 1] = v[nAt - 2] = ' ';
                    if (nAt + 17 < nLength) v[nAt + 17] = '&';
                    Leaf(root.p, "v", v);
                }
            }
        }
        root.p->SetTrimMode(eTrim);
        CString strFast;
        ASSERT_EQ(1, root.p->GetTagString(strFast));
        CVornOutString out;
        root.p->SetCarigType(VORNTAG_CARIGTYPE_NONE);
        CVornTagWriter::Render(*root.p, out);
        CString strGeneral;
        out.GetString(strGeneral);
        EXPECT_TRUE(strFast.Str() == strGeneral.Str()) << "trim " << eTrim;
        root.p->SetCarigType(VORNTAG_CARIGTYPE_CRLF);
        const Outcome general = General(root.p, VORNTAG_STRTYPE_MBCS);
        const std::string strPath = Path("write.xml");
        ASSERT_EQ(1, root.p->Write(strPath.c_str()));
        EXPECT_TRUE(ReadFile(strPath) == general.strText) << "trim " << eTrim;
    }
}

}  // namespace
