// The writer's fast path for trees of the library's own class (rendered from the node fields into
// one buffer, converted in large runs) against the general path, which goes line by line through
// the sink and the nodes' operations: the same bytes, results and errors, over a table of trees,
// every encoding, every line-end kind and code pages with and without conversion tables.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <filesystem>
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
using writertest::CTwinTag;
using writertest::FieldAccess;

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
    pNames->Data().assign(names.begin(), names.end());
    pValues->Data().assign(values.begin(), values.end());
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

// Zero bytes end a line where the sink receives it as a C string: in a value (which is read
// as a C string before its trimming), a name, an attribute name or value.
void BuildZeroBytes(CVornTag1* root) {
    Leaf(root, "v1", Bytes("ab \0cd", 6));
    Leaf(root, "v2", Bytes("  \0x", 4));
    Leaf(root, "v3", Bytes("\0", 1));
    Leaf(root, "v4", Bytes("&<\0>", 4));
    CVornTag1* named = Leaf(root, "n", "value");
    CVornTagTree::Rename(*named, "na\0me", 5);
    CVornTag1* parent = root->AddItem("p", VORNTAG_TAGMODE_TAG);
    Leaf(parent, "c", "x");
    CVornTagTree::Rename(*parent, " pa\0rent ", 9);
    CVornTag1* attrs = Leaf(root, "a", "after");
    SetRawAttrs(attrs, {"k1", Bytes("k\0two", 5), "k3"}, {"1", "2", "3"});
    CVornTag1* values = Leaf(root, "b", "after");
    SetRawAttrs(values, {"k1", "k2"}, {Bytes("o\0ne", 4), "2"});
    CVornTag1* decl = root->AddItem("d", VORNTAG_TAGMODE_DECL);
    CVornTagTree::Rename(*decl, "de\0cl", 5);
    Leaf(decl, "under", "u");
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
    // Lines shorter than the longest character, each ending in an open one.
    CVornTagTree::Rename(*Leaf(root, "s1", "v"), "a\x81\0", 3);
    CVornTagTree::Rename(*Leaf(root, "s2", "v"), "\x81\x30\0", 3);
    CVornTagTree::Rename(*Leaf(root, "s3", "v"), "\x8F\0", 2);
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
    std::string strText;
    std::string strError;
    bool operator==(const Saved& o) const {
        return nResult == o.nResult && strText == o.strText && strError == o.strError;
    }
};

std::ostream& operator<<(std::ostream& os, const Saved& s) {
    os << "result " << s.nResult << ", " << s.strText.size() << " bytes";
    if (!s.strError.empty()) os << ", error " << s.strError;
    return os;
}

std::string ErrorOf(CVornTag1* node) {
    return node->HasVornError() ? node->GetVornErrorMessage() : "";
}

class WriterPerfPaths : public TempDirTest {
  protected:
    // Write to a fresh path, as the caller sees it.
    Saved WriteFresh(CVornTag1* root, const char* pszName) {
        const std::string strPath = Path(pszName);
        unlink(strPath.c_str());
        FieldAccess::ClearError(root);
        Saved s;
        s.nResult = root->Write(strPath.c_str());
        s.strText = ReadFile(strPath);
        s.strError = ErrorOf(root);
        return s;
    }

    // The general path on a root of the library's own class: its checks, then TagOut through
    // the file sink line by line.
    Saved WriteGeneral(CVornTag1* root, const char* pszName) {
        const std::string strPath = Path(pszName);
        unlink(strPath.c_str());
        FieldAccess::ClearError(root);
        Saved s;
        if (root->GetItemCount() == 0) {
            s.nResult = root->Write(strPath.c_str());
        } else {
            s.nResult = CVornTagWriter::CheckOutput(*root) &&
                        CVornTagWriter::Save(*root, strPath.c_str(), root->GetStrType(), false);
        }
        s.strText = ReadFile(strPath);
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

// GetTagString's general path on a root of the library's own class.
Saved RenderGeneral(CVornTag1* root) {
    FieldAccess::ClearError(root);
    Saved s;
    if (!CVornTagWriter::CheckOutput(*root)) {
        s.nResult = 0;
    } else {
        const VORNTAG_CARIGTYPE eSaved = root->GetCarigType();
        root->SetCarigType(VORNTAG_CARIGTYPE_NONE);
        CVornOutString out;
        CVornTagWriter::Render(*root, out);
        root->SetCarigType(eSaved);
        CString str;
        out.GetString(str);
        s.nResult = 1;
        s.strText = str.Str();
    }
    s.strError = ErrorOf(root);
    return s;
}

// Both roots carry the same tree; the twin's class sends every save down the general path.
struct TreePair {
    CVornTag1* plain;
    CTwinTag* twin;
    explicit TreePair(const TreeCase& tc) : plain(NewTag()), twin(new CTwinTag) {
        if (!tc.bNoSettings) {
            plain->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
            twin->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
        }
        for (CVornTag1* root : {plain, static_cast<CVornTag1*>(twin)}) {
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
    static CVornTag1* NewTag() {
        CVornBaseClass* p = nullptr;
        EXPECT_EQ(1, VornTagCreateInstance(CIDTAG_TAG, &p));
        return static_cast<CVornTag1*>(p);
    }
    void Set(int nType, int nCarig) {
        for (CVornTag1* root : {plain, static_cast<CVornTag1*>(twin)}) {
            root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
            root->SetCarigType(static_cast<VORNTAG_CARIGTYPE>(nCarig));
        }
    }
};

TEST_F(WriterPerfPaths, FastPathGivesTheGeneralPathsBytes) {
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
                    const Saved fast = WriteFresh(trees.plain, "fast.xml");
                    EXPECT_EQ(WriteGeneral(trees.plain, "general.xml"), fast);
                    EXPECT_EQ(WriteFresh(trees.twin, "twin.xml"), fast);
                    if (nType == 1) {
                        const Saved str = RenderString(trees.plain);
                        EXPECT_EQ(1, str.nResult);
                        EXPECT_EQ(RenderGeneral(trees.plain), str);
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

// The fast path replaces an existing file as the general path does.
TEST_F(WriterPerfPaths, ReplacesAnExistingFile) {
    TreePair trees(kTrees[0]);
    trees.Set(2, 1);
    const std::string strPath = Path("out.xml");
    std::ofstream(strPath) << "old content that is longer than nothing";
    ASSERT_EQ(1, trees.plain->Write(strPath.c_str()));
    const std::string strFast = ReadFile(strPath);
    ASSERT_EQ(1, trees.twin->Write(strPath.c_str()));
    EXPECT_EQ(ReadFile(strPath), strFast);
    EXPECT_EQ(WriteFresh(trees.plain, "fresh.xml").strText, strFast);
}

// An attribute value that cannot be read back: the check that runs inside the fast walk finds
// the same attribute as the check before the general path, wherever it stands.
TEST_F(WriterPerfPaths, UnwritableAttributesAreFoundAsTheCheckFindsThem) {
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
            SetRawAttrs(Leaf(root, "a", "1"), {Bytes("c\0ut", 4), "next"}, {"1", "v\""});
        },
        [](CVornTag1* root) {
            CVornTagTree::Rename(*Leaf(root, "a", "1"), "n\0ame", 5);
            SetRawAttrs(root->Item(0u), {"k"}, {Bytes("\0\"", 2)});
        },
        // A value without a name, or a name without a value, is written empty and passes.
        [](CVornTag1* root) {
            SetRawAttrs(Leaf(root, "a", "1"), {"", "k"}, {"\"", "ok"});
            SetRawAttrs(Leaf(root, "b", "1"), {"k"}, {"ok", ">"});
            Leaf(root, "c", "1")->AddAttr("last", "\">");
        },
    };
    for (size_t i = 0; i < sizeof builds / sizeof builds[0]; ++i) {
        SCOPED_TRACE("tree " + std::to_string(i));
        TreePair trees(TreeCase{"bad", builds[i], VNBP_TRIM_BOTH, false});
        trees.Set(1, 1);
        const Saved str = RenderString(trees.plain);
        EXPECT_EQ(0, str.nResult);
        EXPECT_EQ("", str.strText);
        EXPECT_EQ(0u, str.strError.rfind(Mb("属性値に出力できない文字があります。属性名 = "), 0))
            << str.strError;
        EXPECT_EQ(RenderString(trees.twin), str);
        EXPECT_EQ(RenderGeneral(trees.plain), str);
        const Saved file = WriteFresh(trees.plain, "bad.xml");
        EXPECT_EQ(0, file.nResult);
        EXPECT_FALSE(std::filesystem::exists(Path("bad.xml")));
        EXPECT_EQ(str.strError, file.strError);
        EXPECT_EQ(WriteFresh(trees.twin, "bad.xml"), file);
    }
}

}  // namespace
