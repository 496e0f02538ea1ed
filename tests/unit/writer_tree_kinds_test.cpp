// The two ways the writer reaches a tree give the same result: a tree of the library's own
// class is read from the node fields, rendered into one buffer, checked while it is made and
// converted in large runs; the same tree under a root of a derived class that overrides
// nothing goes through the nodes' operations and the sink line by line. Same bytes, results
// and errors over a table of trees, every encoding, every line-end kind and code pages with
// and without conversion tables; Write's hold before the file is opened at any limit; the
// value encoding's block-wise scan.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ReaderTestUtil.h"
#include "tree/TagTree.h"
#include "writer/TagWriter.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "WriterTestUtil.h"

using readertest::CodePageScope;
using readertest::Mb;

using testfiles::ReadFile;
using writertest::ETreeKind;
using writertest::FieldAccess;
using writertest::NewRoot;

namespace {

CString Bytes(const char* p, size_t n) {
    return CString(std::string(p, n));
}

void SetRawValue(CVornTag1* node, const CString& strValue) {
    FieldAccess::Value(node) = strValue;
}

// Replaces the node's attributes with these lists as they are.
void SetRawAttrs(CVornTag1* node, const std::vector<CString>& names,
                 const std::vector<CString>& values) {
    CStringArray*& pNames = FieldAccess::Names(node);
    CStringArray*& pValues = FieldAccess::Values(node);
    if (!pNames) pNames = new CStringArray;
    if (!pValues) pValues = new CStringArray;
    pNames->RemoveAll();
    pValues->RemoveAll();
    for (const CString& s : names) pNames->Add(s);
    for (const CString& s : values) pValues->Add(s);
}

CVornTag1* Leaf(CVornTag1* parent, const char* pszName, const CString& strValue) {
    CVornTag1* node = parent->AddItem(pszName, VORNTAG_TAGMODE_TAG);
    SetRawValue(node, strValue);
    return node;
}

// The usual shapes: declarations (one with children), attributes, entities, names
// with blanks around them, an element with children that holds a value of its own.
void BuildShapes(CVornTag1* root) {
    root->AddItem("xml", VORNTAG_TAGMODE_DECL)->AddAttr("version", "1.0");
    CVornTag1* doc = root->AddItem("doc", VORNTAG_TAGMODE_TAG);
    doc->AddAttr("id", "7");
    doc->AddAttr("note", "<&'");
    Leaf(doc, "title", "A&B <C> 'D' \"E\" &amp;");
    Leaf(doc, " \tspaced\r\n", "v");
    CVornTag1* items = doc->AddItem("items", VORNTAG_TAGMODE_TAG);
    SetRawValue(items, "hidden");
    Leaf(items, "item", "")->AddAttr("n", "");
    CVornTag1* decl = items->AddItem("pi", VORNTAG_TAGMODE_DECL);
    decl->AddAttr("a", "1");
    Leaf(decl, "under", "u");
    items->AddItem("pi2", VORNTAG_TAGMODE_DECL);
    CVornTag1* deep = doc;
    for (int i = 0; i < 40; ++i) deep = deep->AddItem("d", VORNTAG_TAGMODE_TAG);
    Leaf(deep, "bottom", "deep");
    root->AddItem("", VORNTAG_TAGMODE_TAG);
}

// Blanks around values, under each trim mode set before writing.
void BuildBlanks(CVornTag1* root) {
    const char* apszValues[] = {"  v  ", "\t\r\n v \f\v", "   ", " a&b ", "x", " \xe3 "};
    for (const char* psz : apszValues) Leaf(root, "b", psz);
}

// Zero bytes end a line where the sink receives it as a C string: in an attribute value; a
// value is read as a C string before its trimming, so one ends the value there.
void BuildZeroBytes(CVornTag1* root) {
    Leaf(root, "v1", Bytes("ab \0cd", 6));
    Leaf(root, "v2", Bytes("  \0x", 4));
    Leaf(root, "v3", Bytes("\0", 1));
    Leaf(root, "v4", Bytes("&<\0>", 4));
    CVornTag1* values = Leaf(root, "b", "after");
    SetRawAttrs(values, {"k1", "k2"}, {Bytes("o\0ne", 4), "2"});
    CVornTag1* parent = root->AddItem("p", VORNTAG_TAGMODE_TAG);
    SetRawAttrs(parent, {"k1", "k2"}, {"1", Bytes("t\0wo", 4)});
    Leaf(parent, "c", "x");
    CVornTag1* decl = root->AddItem("d", VORNTAG_TAGMODE_DECL);
    SetRawAttrs(decl, {"k"}, {Bytes("\0", 1)});
    Leaf(decl, "under", "u");
}

// A zero byte in a name: the name would not come back, so the tree is refused.
void BuildZeroInTagName(CVornTag1* root) {
    Leaf(root, "a", "before");
    CVornTagTree::Rename(*Leaf(root, "n", "value"), "na\0me", 5);
}
void BuildZeroInDeclName(CVornTag1* root) {
    CVornTag1* decl = root->AddItem("d", VORNTAG_TAGMODE_DECL);
    CVornTagTree::Rename(*decl, " de\0cl ", 7);
}
void BuildZeroInAttrName(CVornTag1* root) {
    SetRawAttrs(Leaf(root, "a", "after"), {"k1", Bytes("k\0two", 5), "k3"}, {"1", "2", "3"});
}

// Attribute lists of different lengths and empty names, as GetAttr gives them.
void BuildOddAttrs(CVornTag1* root) {
    SetRawAttrs(Leaf(root, "more_names", "1"), {"a", "b", "c"}, {"1"});
    SetRawAttrs(Leaf(root, "more_values", "2"), {"a"}, {"1", "2", "3"});
    SetRawAttrs(Leaf(root, "empty_name", "3"), {"", "b"}, {"lost", "2"});
    SetRawAttrs(Leaf(root, "no_values", "4"), {"a"}, {});
    FieldAccess::Names(Leaf(root, "names_only", "5")) = new CStringArray;
}

// Text whose last bytes leave a character open where a line ends, so that the file sink may
// not convert it together with what follows; broken and double-byte text in names and values.
void BuildMultibyte(CVornTag1* root) {
    Leaf(root, "lead", "\x81");
    Leaf(root, "lead2", "ab\x82");
    Leaf(root, "word", "\x95\x5C\x8E\xA6");
    Leaf(root, "kana", "\xB1\xB2");
    Leaf(root, "broken", "\xFF\xFE\x80");
    Leaf(root, "lead_amp", "\x81&");
    Leaf(root, "lead_lt", "\x81<x\x81");
    Leaf(root, "utf8", "\xE6\x97\xA5\xE6\x9C");
    Leaf(root, "euc3", "\x8F\xA1");
    Leaf(root, "euc3b", "\x8F");
    Leaf(root, "gb4", "\x81\x30\x81");
    Leaf(root, "gb4b", "\x81\x30");
    CVornTag1* dbcs = root->AddItem("\x96\xBC", VORNTAG_TAGMODE_TAG);
    Leaf(dbcs, "\x96\xBC\x91\x4F", "\x93\xFA");
    dbcs->AddAttr("\x81", "\x82\xA0\x81");
    CVornTag1* open = root->AddItem("x\x81", VORNTAG_TAGMODE_TAG);
    Leaf(open, "y", "1");
    Leaf(root, "short", "\x81")->AddAttr("k", "\x81");
    // Closing lines shorter than the longest character, each ending in an open one.
    root->AddItem("\x81", VORNTAG_TAGMODE_TAG)->AddItem("s1", VORNTAG_TAGMODE_TAG);
    root->AddItem("\x81\x30", VORNTAG_TAGMODE_TAG)->AddItem("s2", VORNTAG_TAGMODE_TAG);
    root->AddItem("\x8F", VORNTAG_TAGMODE_TAG)->AddItem("s3", VORNTAG_TAGMODE_TAG);
}

// Values longer than one encoding block, with entities, a zero byte after blanks, and an open
// character at the end.
void BuildLong(CVornTag1* root) {
    std::string strLong;
    for (int i = 0; strLong.size() < 10000; ++i)
        strLong += i % 7 == 0 ? "a&b<\"" : "\x93\xFA\x96\x7B ";
    Leaf(root, "long", strLong + "\x81");
    std::string strZero(9000, 'z');
    strZero += "   ";
    strZero += '\0';
    strZero += "tail";
    Leaf(root, "longzero", CString(strZero));
    Leaf(root, "blanks", CString(std::string(5000, ' ')));
    // The blanks that the zero byte leaves at the end reach back over a block's start.
    std::string strAcross(4090, 'y');
    strAcross += std::string(20, ' ');
    strAcross += '\0';
    strAcross += "tail";
    Leaf(root, "across", CString(strAcross));
    CVornTag1* many = Leaf(root, "many", "m");
    for (int i = 0; i < 300; ++i)
        many->AddAttr(("k" + std::to_string(i)).c_str(), i % 3 ? "\x82\xA0" : "v");
}

// Output of a few megabytes, so that runs are handed to the sink in several pieces: first
// more than a megabyte of ASCII lines, which the file sink may convert in one run, then lines
// that end in double-byte text.
void BuildBig(CVornTag1* root) {
    for (int i = 0; i < 150; ++i) {
        CVornTag1* record = root->AddItem("record", VORNTAG_TAGMODE_TAG);
        record->AddAttr("id", std::to_string(i).c_str());
        const bool bAscii = i < 100;
        for (int j = 0; j < 400; ++j) {
            CVornTag1* leaf = Leaf(record, j % 2 || bAscii ? "name" : "n\x96\xBC",
                                   bAscii  ? "37.0 & x"
                                   : j % 5 ? "\x8F\xAC\x97\xD1 \x97\x7A\x8D\xD8"
                                           : "a&b\x81");
            if (j % 3 == 0) leaf->AddAttr("kana", "\x83\x52\x83\x6F");
        }
    }
}

struct TreeCase {
    const char* pszName;
    std::function<void(CVornTag1*)> build;
    VNBP_TRIM_MODE eTrim;
    bool bBig;
    // A root that was never initialised has no settings object: its line end stays CR LF
    // whatever is set, and each child gets settings of its own.
    bool bNoSettings = false;
};

const TreeCase kTrees[] = {
    {"shapes", BuildShapes, VNBP_TRIM_BOTH, false},
    {"blanks-none", BuildBlanks, VNBP_TRIM_NONE, false},
    {"blanks-left", BuildBlanks, VNBP_TRIM_LEFT, false},
    {"blanks-right", BuildBlanks, VNBP_TRIM_RIGHT, false},
    {"blanks-both", BuildBlanks, VNBP_TRIM_BOTH, false},
    {"zero-bytes-right", BuildZeroBytes, VNBP_TRIM_RIGHT, false},
    {"zero-bytes-none", BuildZeroBytes, VNBP_TRIM_NONE, false},
    {"zero-in-tag-name", BuildZeroInTagName, VNBP_TRIM_BOTH, false},
    {"zero-in-decl-name", BuildZeroInDeclName, VNBP_TRIM_BOTH, false},
    {"zero-in-attr-name", BuildZeroInAttrName, VNBP_TRIM_BOTH, false},
    {"odd-attrs", BuildOddAttrs, VNBP_TRIM_BOTH, false},
    {"multibyte", BuildMultibyte, VNBP_TRIM_BOTH, false},
    {"long", BuildLong, VNBP_TRIM_BOTH, false},
    {"long-right", BuildLong, VNBP_TRIM_RIGHT, false},
    {"big", BuildBig, VNBP_TRIM_BOTH, true},
    {"empty", [](CVornTag1*) {}, VNBP_TRIM_BOTH, false},
    {"no-settings", BuildShapes, VNBP_TRIM_BOTH, false, true},
};

// What one way of saving gave.
struct Saved {
    int nResult = -1;
    bool bExists = false;
    std::string strText;
    std::string strError;
    bool operator==(const Saved& o) const {
        return nResult == o.nResult && bExists == o.bExists && strText == o.strText &&
               strError == o.strError;
    }
};

std::ostream& operator<<(std::ostream& os, const Saved& s) {
    os << "result " << s.nResult << ", " << (s.bExists ? "" : "no file, ") << s.strText.size()
       << " bytes";
    if (!s.strError.empty()) os << ", error " << s.strError;
    return os;
}

std::string ErrorOf(CVornTag1* node) {
    return node->HasVornError() ? node->GetVornErrorMessage() : "";
}

class WriterTreeKinds : public TempDirTest {
  protected:
    // Write to a fresh path, as the caller sees it.
    Saved WriteFresh(CVornTag1* root, const char* pszName) {
        return Fresh(root, pszName,
                     [&](const std::string& strPath) { return root->Write(strPath.c_str()); });
    }

    // Write's work with another hold before the file is opened.
    Saved WriteHeld(CVornTag1* root, const char* pszName, size_t nHold) {
        return Fresh(root, pszName, [&](const std::string& strPath) {
            if (root->GetItemCount() == 0) return root->Write(strPath.c_str());
            return CVornTagWriter::Save(*root, strPath.c_str(), root->GetStrType(), nHold);
        });
    }

  private:
    template <class Save>
    Saved Fresh(CVornTag1* root, const char* pszName, Save save) {
        const std::string strPath = Path(pszName);
        unlink(strPath.c_str());
        FieldAccess::ClearError(root);
        Saved s;
        s.nResult = save(strPath);
        s.bExists = std::filesystem::exists(strPath);
        if (s.bExists) s.strText = ReadFile(strPath);
        s.strError = ErrorOf(root);
        return s;
    }
};

Saved RenderString(CVornTag1* root) {
    FieldAccess::ClearError(root);
    CString str("junk");
    Saved s;
    s.nResult = root->GetTagString(str);
    s.strText = str.Str();
    s.strError = ErrorOf(root);
    return s;
}

// Both roots carry the same tree; the twin's class sends every save through the operations.
struct TreePair {
    CVornTag1* plain;
    CVornTag1* twin;
    explicit TreePair(const TreeCase& tc)
        : plain(NewRoot(ETreeKind::kPlain, "root", 0, !tc.bNoSettings)),
          twin(NewRoot(ETreeKind::kDerived, "root", 0, !tc.bNoSettings)) {
        for (CVornTag1* root : {plain, twin}) {
            root->SetTrimMode(VNBP_TRIM_NONE);
            tc.build(root);
            root->SetTrimMode(tc.eTrim);
        }
    }
    TreePair(const TreePair&) = delete;
    TreePair& operator=(const TreePair&) = delete;
    ~TreePair() {
        plain->Release();
        twin->Release();
    }
    void Set(int nType, int nCarig) {
        for (CVornTag1* root : {plain, twin}) {
            root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
            root->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
        }
    }
};

// The message of a tree case that is refused (a name that holds a zero byte, cut there in the
// message), or "".
std::string RefusalOf(const TreeCase& tc) {
    const std::string strCase = tc.pszName;
    if (strCase == "zero-in-tag-name")
        return Mb("タグ名に出力できない文字があります。タグ名 = ") + "na";
    if (strCase == "zero-in-decl-name")
        return Mb("タグ名に出力できない文字があります。タグ名 = ") + "de";
    if (strCase == "zero-in-attr-name")
        return Mb("属性名に出力できない文字があります。属性名 = ") + "k";
    return "";
}

TEST_F(WriterTreeKinds, BothKindsGiveTheSameResultForEveryTree) {
    // CP932 and UTF-8 convert through tables or the library's own code; EUC-JP and GB18030,
    // with their longer characters, through iconv.
    for (const char* pszCodePage : {"CP932", "UTF-8", "EUC-JP", "GB18030"}) {
        CodePageScope codePage(pszCodePage);
        for (const TreeCase& tc : kTrees) {
            if (tc.bBig && std::string(pszCodePage) != "CP932") continue;
            TreePair trees(tc);
            for (int nType = 1; nType <= 3; ++nType) {
                for (int nCarig = 0; nCarig <= 3; ++nCarig) {
                    if (tc.bBig && nCarig > 1) continue;
                    SCOPED_TRACE(std::string(pszCodePage) + " " + tc.pszName + " type " +
                                 std::to_string(nType) + " line end " + std::to_string(nCarig));
                    trees.Set(nType, nCarig);
                    const Saved plain = WriteFresh(trees.plain, "plain.xml");
                    EXPECT_EQ(WriteFresh(trees.twin, "twin.xml"), plain);
                    // A hold inside the first line, and one a few lines on.
                    EXPECT_EQ(WriteHeld(trees.plain, "held.xml", 1), plain);
                    EXPECT_EQ(WriteHeld(trees.plain, "held.xml", 100), plain);
                    const std::string strRefusal = RefusalOf(tc);
                    if (!strRefusal.empty()) {
                        EXPECT_EQ(0, plain.nResult);
                        EXPECT_FALSE(plain.bExists);
                        EXPECT_EQ(strRefusal, plain.strError);
                    } else {
                        EXPECT_EQ(tc.pszName != std::string("empty"), plain.nResult == 1);
                    }
                    if (nType == 1) {
                        const Saved str = RenderString(trees.plain);
                        EXPECT_EQ(strRefusal.empty() ? 1 : 0, str.nResult);
                        EXPECT_EQ(strRefusal, str.strError);
                        EXPECT_EQ(RenderString(trees.twin), str);
                        if (!tc.bNoSettings) {
                            EXPECT_EQ(nCarig, trees.plain->GetCarigType());
                        }
                    }
                }
            }
        }
    }
}

// An existing file is replaced alike.
TEST_F(WriterTreeKinds, ReplacesAnExistingFile) {
    TreePair trees(kTrees[0]);
    trees.Set(2, 1);
    const std::string strPath = Path("out.xml");
    std::ofstream(strPath) << "old content that is longer than nothing";
    ASSERT_EQ(1, trees.plain->Write(strPath.c_str()));
    const std::string strPlain = ReadFile(strPath);
    std::ofstream(strPath) << "old content that is longer than nothing";
    ASSERT_EQ(1, trees.twin->Write(strPath.c_str()));
    EXPECT_EQ(ReadFile(strPath), strPlain);
    EXPECT_EQ(WriteFresh(trees.plain, "fresh.xml").strText, strPlain);
}

// An attribute value that cannot be read back: the check made while the text is rendered
// finds the same attribute as the walk through the operations, wherever it stands.
TEST_F(WriterTreeKinds, UnwritableAttributesAreFoundAlike) {
    const std::function<void(CVornTag1*)> builds[] = {
        [](CVornTag1* root) { Leaf(root, "a", "1")->AddAttr("bad", "x\"y"); },
        [](CVornTag1* root) {
            CVornTag1* node = Leaf(root, "a", "1");
            node->AddAttr("ok", "fine");
            node->AddAttr("bad1", "x>y");
            node->AddAttr("bad2", "\"");
        },
        [](CVornTag1* root) {
            CVornTag1* node = root;
            for (int i = 0; i < 50; ++i) node = node->AddItem("d", VORNTAG_TAGMODE_TAG);
            Leaf(node, "leaf", "v")->AddAttr("deep", ">");
            Leaf(root, "later", "v")->AddAttr("later", ">");
        },
        // After a zero byte has cut the line, the values that follow are still looked at.
        [](CVornTag1* root) {
            SetRawAttrs(Leaf(root, "a", "1"), {"cut", "next"}, {Bytes("1\0", 2), "v\""});
        },
        [](CVornTag1* root) { SetRawAttrs(Leaf(root, "a", "1"), {"k"}, {Bytes("\0\"", 2)}); },
        // A value without a name, or a name without a value, is written empty and passes.
        [](CVornTag1* root) {
            SetRawAttrs(Leaf(root, "a", "1"), {"", "k"}, {"\"", "ok"});
            SetRawAttrs(Leaf(root, "b", "1"), {"k"}, {"ok", ">"});
            Leaf(root, "c", "1")->AddAttr("last", "\">");
        },
    };
    const char* const apszNames[] = {"bad", "bad1", "deep", "next", "k", "last"};
    for (size_t i = 0; i < sizeof builds / sizeof builds[0]; ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        TreePair trees(TreeCase{"bad", builds[i], VNBP_TRIM_BOTH, false});
        trees.Set(1, 1);
        const Saved str = RenderString(trees.plain);
        EXPECT_EQ(0, str.nResult);
        EXPECT_EQ("", str.strText);
        EXPECT_EQ(Mb("属性値に出力できない文字があります。属性名 = ") + apszNames[i], str.strError);
        EXPECT_EQ(RenderString(trees.twin), str);
        const Saved file = WriteFresh(trees.plain, "bad.xml");
        EXPECT_EQ(0, file.nResult);
        EXPECT_FALSE(file.bExists);
        EXPECT_EQ(str.strError, file.strError);
        EXPECT_EQ(WriteFresh(trees.twin, "bad.xml"), file);
        EXPECT_EQ(WriteHeld(trees.plain, "bad.xml", 1), file);
    }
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

// Write holds the text back until the tree is known to be writable; past the hold it checks
// the rest of the tree alone first. At any hold the file is what the walk through the
// operations writes line by line.
TEST_F(WriterTreeKinds, HeldTextGivesTheSameBytesAtAnyLimit) {
    // GB18030 and EUC-JP have characters that a line end may leave open over more bytes.
    for (const char* pszCodePage : {"CP932", "GB18030", "EUC-JP"}) {
        CodePageScope codePage(pszCodePage);
        TreePair trees(TreeCase{"records", [](CVornTag1* r) { BuildRecords(r, 3000); },
                                VNBP_TRIM_BOTH, false});
        for (int nType = 1; nType <= 3; ++nType) {
            trees.Set(nType, 1);
            const Saved twin = WriteFresh(trees.twin, "twin.xml");
            ASSERT_EQ(1, twin.nResult);
            for (size_t nHold :
                 {size_t(1), size_t(100), size_t(200000), CVornTagWriter::kHoldBytes}) {
                SCOPED_TRACE(std::string(pszCodePage) + " type " + std::to_string(nType) +
                             " hold " + std::to_string(nHold));
                EXPECT_EQ(WriteHeld(trees.plain, "held.xml", nHold), twin);
            }
        }
    }
}

// A refused tree is found out before the file is opened wherever the refusal stands: in the
// held text or in the rest checked alone.
TEST_F(WriterTreeKinds, RefusalsPastTheHoldLimitTouchNoFile) {
    for (int nWhat = 0; nWhat < 3; ++nWhat) {
        TreePair trees(TreeCase{"records",
                                [nWhat](CVornTag1* root) {
                                    BuildRecords(root, 2000);
                                    CVornTag1* last = root->Item(root->GetItemCount() - 1);
                                    CVornTag1* deep = last->Item(2u)->Item(0u);
                                    deep->AddAttr("fine", "ok");
                                    if (nWhat == 0) deep->AddAttr("bad", "a>b");
                                    if (nWhat == 1) deep->AddAttr("b d", "1");
                                    if (nWhat == 2) deep->AddItem("b/", VORNTAG_TAGMODE_TAG);
                                    Leaf(root, "after", "v")->AddAttr("later", "\"");
                                },
                                VNBP_TRIM_BOTH, false});
        trees.Set(2, 1);
        const std::string kMessages[] = {
            Mb("属性値に出力できない文字があります。属性名 = ") + "bad",
            Mb("属性名に出力できない文字があります。属性名 = ") + "b d",
            Mb("タグ名に出力できない文字があります。タグ名 = ") + "b/"};
        const Saved twin = WriteFresh(trees.twin, "twin.xml");
        EXPECT_EQ(0, twin.nResult);
        EXPECT_FALSE(twin.bExists);
        EXPECT_EQ(kMessages[nWhat], twin.strError);
        for (size_t nHold : {size_t(1), size_t(5000), size_t(1) << 30})
            EXPECT_EQ(WriteHeld(trees.plain, "held.xml", nHold), twin) << "hold " << nHold;
        // Through Write, an existing file stays as it was.
        const std::string strPath = Path("old.xml");
        { std::ofstream(strPath) << "old"; }
        for (CVornTag1* root : {trees.plain, trees.twin}) {
            EXPECT_EQ(0, root->Write(strPath.c_str()));
            EXPECT_EQ(kMessages[nWhat], root->GetVornErrorMessage());
            EXPECT_EQ("old", ReadFile(strPath));
        }
        EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(m_strDir),
                                    std::filesystem::directory_iterator()));
        unlink(strPath.c_str());
    }
}

// A text of a megabyte or more is made in mapped pages, and the mapping of one whose string has
// gone serves the next: texts that grow, shrink and live side by side come out as the walk
// through the operations makes them, a change to one reaches no other, and a refusal found
// late in a large text gives nothing.
TEST_F(WriterTreeKinds, LargeTextsComeOutAlikeInAnyOrder) {
    const auto records = [](int nRecords) {
        return TreeCase{"records", [nRecords](CVornTag1* root) { BuildRecords(root, nRecords); },
                        VNBP_TRIM_BOTH, false};
    };
    TreePair mid(records(9000)), big(records(14000)), bigger(records(24000));
    for (TreePair* trees : {&mid, &big, &bigger}) trees->Set(1, 1);
    const Saved bigText = RenderString(big.twin);
    ASSERT_EQ(1, bigText.nResult);
    ASSERT_GT(bigText.strText.size(), 3u << 19);
    for (TreePair* trees : {&big, &bigger, &mid, &big, &mid, &bigger}) {
        const Saved str = RenderString(trees->plain);
        EXPECT_EQ(1, str.nResult);
        EXPECT_GT(str.strText.size(), 1u << 20);
        EXPECT_TRUE(RenderString(trees->twin) == str);
    }
    // Held side by side, then one changed.
    CString strBig, strBigger;
    ASSERT_EQ(1, big.plain->GetTagString(strBig));
    ASSERT_EQ(1, bigger.plain->GetTagString(strBigger));
    const std::string strBiggerText = strBigger.Str();
    strBig += "<end/>";
    EXPECT_EQ(bigText.strText + "<end/>", strBig.Str());
    EXPECT_TRUE(RenderString(bigger.twin).strText == strBiggerText);
    strBig = CString();
    EXPECT_EQ(strBiggerText, strBigger.Str());
    // A refusal at the end of a large text.
    CVornTag1* last = big.plain->Item(big.plain->GetItemCount() - 1);
    last->AddAttr("bad", "a>b");
    const Saved refused = RenderString(big.plain);
    EXPECT_EQ(0, refused.nResult);
    EXPECT_EQ("", refused.strText);
    EXPECT_EQ(Mb("属性値に出力できない文字があります。属性名 = ") + "bad", refused.strError);
    EXPECT_TRUE(RenderString(mid.twin) == RenderString(mid.plain));
}

// The value scan takes 16 bytes at a time: each byte it stops at, at each place in and around a
// block, in values of lengths around block multiples; a zero byte after blanks under each trim.
TEST_F(WriterTreeKinds, ValueEncodingAtEveryPlaceOfABlock) {
    const std::string strStops = std::string("&<>'\"") + '\0';
    const auto build = [&strStops](CVornTag1* root) {
        for (size_t nLength : {15u, 16u, 17u, 31u, 32u, 33u, 48u, 70u, 4100u}) {
            for (size_t nAt = 0; nAt < std::min<size_t>(nLength, 40); ++nAt) {
                for (char ch : strStops) {
                    std::string v(nLength, 'a');
                    for (size_t i = 0; i < nLength; i += 3) v[i] = static_cast<char>(0x81 + i % 60);
                    v[nAt] = ch;
                    if (ch == '\0' && nAt >= 2) v[nAt - 1] = v[nAt - 2] = ' ';
                    if (nAt + 17 < nLength) v[nAt + 17] = '&';
                    Leaf(root, "v", CString(v));
                }
            }
        }
    };
    for (VNBP_TRIM_MODE eTrim : {VNBP_TRIM_NONE, VNBP_TRIM_RIGHT, VNBP_TRIM_BOTH}) {
        SCOPED_TRACE("trim " + std::to_string(eTrim));
        TreePair trees(TreeCase{"values", build, eTrim, false});
        trees.Set(1, 1);
        const Saved str = RenderString(trees.plain);
        EXPECT_EQ(1, str.nResult);
        EXPECT_TRUE(RenderString(trees.twin) == str);
        const Saved file = WriteFresh(trees.plain, "plain.xml");
        EXPECT_EQ(1, file.nResult);
        EXPECT_TRUE(WriteFresh(trees.twin, "twin.xml") == file);
    }
}

}  // namespace
