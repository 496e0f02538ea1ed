// The tree builder through SetTagString, on both kinds of tree: trees and errors for tables of
// markup, appending, clean-up of failed loads, nesting limits, nested loads and loads on
// several threads.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ReaderTestUtil.h"
#include "TreeKinds.h"
#include "tree/TagTree.h"

using readertest::Dump;
using readertest::HasError;
using readertest::Mb;

namespace {

// The messages ending in "タグ名 = " get a tag name appended by the test, while kAfter stands alone.
// They go through Mb before they are compared with a recorded error.
const char kNotFound[] = "対応するタグが見つかりません。タグ名 = ";
const char kNotClosed[] = "タグが閉じられていません。タグ名 = ";
const char kAfter[] = "タグ終了後にスペース以外の文字列が存在します。";
const char kTooDeep[] = "タグの階層が深すぎます。タグ名 = ";

// A non-null pszTree selects the success checks and leaves the last three fields unused. In a
// failing case pszName is joined with +, so a message without a name needs "" here, not null.
struct BuildCase {
    const char* pszText;
    const char* pszTree;  // on success
    const char* pszCode;  // on failure
    const char* pszMessage;
    const char* pszName;  // appended to the message
};

// Later text replaces earlier text, so "<a>x<b/>y</a>" gives 'y', yet text after a child with its
// own closing tag is dropped: "<a><b>x</b>y</a>" leaves a without a value. A failed match names
// the innermost open element, so "<a><b></a>" reports b and a stray "</x>" reports root. A closing
// tag with the root's name ends the markup, after which a space or CR LF is accepted but a tag is
// not. The octal escapes are multibyte text in which bytes such as '{' must not be read as single
// characters.
const BuildCase kBuildCases[] = {
    {"<a><b/>x</a>", "a='x'{b}", nullptr, nullptr, nullptr},
    {"<a>x<b/>y</a>", "a='y'{b}", nullptr, nullptr, nullptr},
    {"<a></a>", "a", nullptr, nullptr, nullptr},
    {"<a>  x &amp; y  </a>", "a='x & y'", nullptr, nullptr, nullptr},
    {"<a>&lt;b&gt; &amp;lt;</a>", "a='<b> &lt;'", nullptr, nullptr, nullptr},
    {"<a><b>x</b>y</a>", "a{b='x'}", nullptr, nullptr, nullptr},
    {"<a>\r\n  <b>1</b>\r\n  <c/>\r\n</a>\r\n", "a{b='1' c}", nullptr, nullptr, nullptr},
    {"<?xml version=\"1.0\"?>\r\n<r/>", "xml?(version=1.0) r", nullptr, nullptr, nullptr},
    {"<a><?p q=\"1\"?></a>", "a{p?(q=1)}", nullptr, nullptr, nullptr},
    {"<a x=\"1\" y='2' z=3><b q=\"&amp;\"/></a>", "a(x=1,y='2',z=3){b(q=&amp;)}", nullptr, nullptr,
     nullptr},
    {"<a x=1  y=2/>", "a(x=1,y=2)", nullptr, nullptr, nullptr},
    {"<a x y=\"1\" x=\"2\"/>", "a(x=2)", nullptr, nullptr, nullptr},
    {"<a/><A/><a/>", "a A a", nullptr, nullptr, nullptr},
    {"<a/></root>", "a", nullptr, nullptr, nullptr},
    {"<a/> </root>\r\n", "a", nullptr, nullptr, nullptr},
    {"<\223\372\226{ \221\256\220\253=\"\222l\">\203e\203L</\223\372\226{>",
     "\223\372\226{(\221\256\220\253=\222l)='\203e\203L'", nullptr, nullptr, nullptr},
    {"<a></A>", nullptr, "ETAG040", kNotFound, "a"},
    {"<a><b></a>", nullptr, "ETAG040", kNotFound, "b"},
    {"<a><b></b>", nullptr, "ETAG030", kNotClosed, "a"},
    {"<a>", nullptr, "ETAG030", kNotClosed, "a"},
    {"</x>", nullptr, "ETAG040", kNotFound, "root"},
    {"<a><b/></a></a>", nullptr, "ETAG040", kNotFound, "root"},
    {"<a/></root><b/>", nullptr, "ETAG060", kAfter, ""},
    {"<a/></root></root>", nullptr, "ETAG060", kAfter, ""},
    {"<!-- c -->", nullptr, "ETAG030", kNotClosed, "!--"},
    {"", nullptr, "ETAG010", "タグが存在しません。", ""},
    {"<a/>\t", nullptr, "ETAG060", kAfter, ""},
    {"<a x=\"1\">", nullptr, "ETAG030", kNotClosed, "a"},
};

// Plain copies of what the load left behind, because the tree is destroyed on the worker thread.
// nLoad starts at -1, which matches neither result the tests expect, so a load that did not run
// cannot pass.
struct ThreadResult {
    int nLoad = -1;
    unsigned int nDepth = 0;
    std::string strInnermost;
    std::string strCode;
    std::string strMessage;
    unsigned int nChildren = 0;
};

// Runs fn on a thread with a stack of nBytes.
void RunOnStack(size_t nBytes, std::function<void()> fn) {
    pthread_attr_t attr;
    // A failed ASSERT returns from this helper only. The calling test goes on and then fails on
    // the untouched defaults of ThreadResult.
    ASSERT_EQ(0, pthread_attr_init(&attr));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attr, nBytes));
    pthread_t thread;
    auto entry = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    // The thread gets a pointer to the parameter fn, which stays valid because the join comes
    // before this function returns.
    ASSERT_EQ(0, pthread_create(&thread, &attr, entry, &fn));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Nested(2, "t") gives "<e0><e1>t</e1></e0>", so the innermost element is named e(nLevels - 1).
std::string Nested(unsigned int nLevels, const std::string& strInnermost) {
    std::string s;
    for (unsigned int i = 0; i < nLevels; ++i) s += "<e" + std::to_string(i) + ">";
    s += strInnermost;
    // The index is unsigned, so the loop stops at 0 and uses i - 1; counting down to i >= 0 would
    // not end.
    for (unsigned int i = nLevels; i > 0; --i) s += "</e" + std::to_string(i - 1) + ">";
    return s;
}

ThreadResult LoadOnSmallStack(TreeKind eKind, const std::string& strText) {
    ThreadResult r;
    // The stack is 1 MiB. The root lives wholly inside the lambda, so its destruction has to fit
    // in that stack as well as the load.
    RunOnStack(1 << 20, [&] {
        KindRoot root(eKind);
        r.nLoad = root->SetTagString(strText.c_str());
        r.nChildren = root->GetItemCount();
        r.strCode = root->GetVornErrorCode();
        r.strMessage = root->GetVornErrorMessage();
        CVornTag1* node = root.get();
        // Follows the last child in a loop, not by recursion, so that the check itself needs no
        // stack per level. nDepth counts the levels below the root.
        while (node->GetItemCount() > 0) {
            r.strInnermost = node->GetItemName(node->GetItemCount() - 1).Str();
            node = node->Item(node->GetItemCount() - 1);
            ++r.nDepth;
        }
    });
    return r;
}

// Checks the node before its children and recurses once per tree level, so it suits the shallow
// trees it is used on here, not the 1,000-level ones.
bool IndexHolds(CVornTag1* node) {
    if (!CVornTagTree::CheckIndex(*node)) return false;
    for (unsigned int i = 0; i < node->GetItemCount(); ++i)
        if (!IndexHolds(node->Item(i))) return false;
    return true;
}

// The parameter picks the kind of tree that KindRoot builds. The ReaderHooks tests below are plain
// TESTs because they derive their roots from CVornTag1 directly.
class ReaderBuild : public ::testing::TestWithParam<TreeKind> {};

}  // namespace

VORN_ON_BOTH_TREE_KINDS(ReaderBuild);

TEST_P(ReaderBuild, TreesAndErrorsFromMarkup) {
    for (const BuildCase& c : kBuildCases) {
        SCOPED_TRACE(c.pszText);
        KindRoot root(GetParam());
        // A child present before the load shows both outcomes: success appends after it, as in
        // "old a='x'{b}", and failure removes it along with the new nodes.
        root->AddItem("old", VORNTAG_TAGMODE_TAG);
        int nResult = root->SetTagString(c.pszText);
        if (c.pszTree) {
            EXPECT_EQ(1, nResult);
            EXPECT_EQ("old " + std::string(c.pszTree), Dump(root.get()));
            EXPECT_EQ(0, root->HasVornError());
            EXPECT_TRUE(IndexHolds(root.get()));
        } else {
            EXPECT_EQ(0, nResult);
            EXPECT_EQ(0u, root->GetItemCount());
            // The name index must be emptied together with the child list, or lookups by name
            // would still see removed children.
            EXPECT_EQ(0u, root->GetItemMapCount());
            EXPECT_TRUE(HasError(root.get(), c.pszCode, Mb(c.pszMessage) + c.pszName));
        }
    }
}

TEST_P(ReaderBuild, ClosingTagsMatchCaseSensitivelyUnderNoCase) {
    // The last argument turns on lookup without regard to case. It does not loosen the matching of
    // closing tags, so "</A>" still fails to close a.
    KindRoot root(GetParam(), "root", 1);
    EXPECT_EQ(0, root->SetTagString("<a></A>"));
    EXPECT_TRUE(HasError(root.get(), "ETAG040", Mb(kNotFound) + "a"));
    // The same root must load again after the failure. Item and ITEM keep their own spelling but
    // count as two entries under "item".
    ASSERT_EQ(1, root->SetTagString("<Item/><ITEM><x/></ITEM>"));
    EXPECT_EQ(2u, root->GetItemMapArrayCount("item"));
    // Index 1 is the second match, ITEM. Finding x as "X" shows that children made by the load
    // also look names up without regard to case.
    EXPECT_NE(nullptr, root->Item("item", 1)->Item("X", 0));
}

TEST_P(ReaderBuild, LoadingTwiceAppends) {
    KindRoot root(GetParam());
    ASSERT_EQ(1, root->SetTagString("<a>1</a><b/>"));
    ASSERT_EQ(1, root->SetTagString("<a>2</a>"));
    EXPECT_EQ("a='1' b a='2'", Dump(root.get()));
    // The index counts only children with the same name, so 1 finds the second a although b stands
    // between the two.
    EXPECT_EQ(CString("2"), root->GetItemValue("a", 1));
    EXPECT_TRUE(IndexHolds(root.get()));
}

TEST_P(ReaderBuild, FailureKeepsTheRootItself) {
    KindRoot root(GetParam());
    root->AddAttr("k", "v");
    // The root has no child 0 yet, so this value has nowhere to go and must not turn up in the
    // load that follows.
    root->SetItemValue(0u, "ignored");
    ASSERT_EQ(1, root->SetTagString("<a/>"));
    ASSERT_EQ(0, root->SetTagString("<b>"));
    EXPECT_EQ(0u, root->GetItemCount());
    // Failure removes the root's children but not its attributes.
    EXPECT_EQ(1, root->GetAttrCount());
    // The record stays until the next failure; a success does not clear it.
    ASSERT_EQ(1, root->SetTagString("<c/>"));
    EXPECT_TRUE(HasError(root.get(), "ETAG030", Mb(kNotClosed) + "b"));
    EXPECT_EQ("c", Dump(root.get()));
}

TEST_P(ReaderBuild, TrimModeAppliesToText) {
    KindRoot root(GetParam());
    root->SetTrimMode(VNBP_TRIM_NONE);
    // The space that follows the decoded &gt; is kept too, and b keeps a value made of a single
    // tab.
    ASSERT_EQ(1, root->SetTagString("<a> x &gt; </a><b>\t</b>"));
    EXPECT_EQ(CString(" x > "), root->GetItemValue(0u));
    EXPECT_EQ(CString("\t"), root->GetItemValue(1u));
    // Set after the first two values are checked, so it affects only the third. The second load
    // appends, which puts c at index 2.
    root->SetTrimMode(VNBP_TRIM_LEFT);
    ASSERT_EQ(1, root->SetTagString("<c> y </c>"));
    EXPECT_EQ(CString("y "), root->GetItemValue(2u));
}

// Values from a CR LF file keep no stray CR under any trim mode that trims their side; what
// is stored is what a writer writes, so it is read with the field, not the trimmed copy.
TEST_P(ReaderBuild, CrLfValuesUnderEveryTrimMode) {
    // Covers CR LF around text, CR LF alone, a lone CR on both sides, and a tab and space mixed
    // with CR LF.
    const char kText[] = "<a>\r\n  x\r\n</a>\r\n<b>\r\n</b>\r\n<c>\ry\r</c>\r\n<d>\r\n\tz \r\n</d>";
    struct Case {
        VNBP_TRIM_MODE eTrim;
        const char* pszStored;
    };
    // Trimming takes CR, LF, tab and space alike, but only on the chosen side: LEFT turns "\r\n
    // x\r\n" into "x\r\n". A value of nothing but CR LF becomes empty under each trimming mode.
    const Case kCases[] = {
        {VNBP_TRIM_NONE,
         "a='\\r\\n  x\\r\\n'(-1) b='\\r\\n'(-1) c='\\ry\\r'(-1) d='\\r\\n\\tz \\r\\n'(-1)"},
        {VNBP_TRIM_LEFT, "a='x\\r\\n'(-1) b=''(-1) c='y\\r'(-1) d='z \\r\\n'(-1)"},
        {VNBP_TRIM_BOTH, "a='x'(-1) b=''(-1) c='y'(-1) d='z'(-1)"},
        {VNBP_TRIM_RIGHT, "a='\\r\\n  x'(-1) b=''(-1) c='\\ry'(-1) d='\\r\\n\\tz'(-1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.eTrim);
        KindRoot root(GetParam());
        root->SetTrimMode(c.eTrim);
        ASSERT_EQ(1, root->SetTagString(kText));
        EXPECT_EQ(c.pszStored, StoredTree(root.get()));
        // With trimming off, the getter must return the stored field as it is. Under the earlier
        // mode it could trim again and hide a stray CR.
        root->SetTrimMode(VNBP_TRIM_NONE);
        EXPECT_EQ(DerivedTag::StoredValue(*root->Item(0u)), root->GetItemValue(0u));
    }
}

TEST_P(ReaderBuild, NullTextFailsAsEmptyText) {
    KindRoot root(GetParam());
    root->AddItem("old", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(0, root->SetTagString(nullptr));
    // Null is a failed load like the others, so the child added beforehand is removed too.
    EXPECT_EQ(0u, root->GetItemCount());
    EXPECT_TRUE(HasError(root.get(), "ETAG010", Mb("タグが存在しません。")));
}

TEST_P(ReaderBuild, StringTypes) {
    const char kNameMb[] = "\223\372\226{";
    {
        KindRoot root(GetParam());
        root->SetStrType(VORNTAG_STRTYPE_UTF16);  // takes multibyte text
        ASSERT_EQ(1, root->SetTagString("<\223\372\226{/>"));
        EXPECT_EQ(kNameMb, Dump(root.get()));
    }
    {
        KindRoot root(GetParam());
        root->SetStrType(VORNTAG_STRTYPE_UTF8);
        // The text starts with a UTF-8 byte order mark, which must not count as text before the
        // first tag or become part of the name. The name comes out in multibyte form, equal to
        // that of the first block.
        ASSERT_EQ(1, root->SetTagString("\xEF\xBB\xBF<\xE6\x97\xA5\xE6\x9C\xAC/>"));
        EXPECT_EQ(kNameMb, Dump(root.get()));
    }
    // None of these values is accepted as a string type. The load fails with an empty error code,
    // but it still clears the children and records a message.
    for (int nType : {0, 4, -1}) {
        KindRoot root(GetParam());
        root->AddItem("old", VORNTAG_TAGMODE_TAG);
        root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
        EXPECT_EQ(0, root->SetTagString("<a/>")) << nType;
        EXPECT_EQ(0u, root->GetItemCount());
        EXPECT_TRUE(HasError(root.get(), "", Mb("文字コード種別が不正です。")));
    }
}

TEST_P(ReaderBuild, MessagesInTheUtf8CodePage) {
    // Declared before the root so that the code page is in force for the load and the comparison,
    // and outlasts the root.
    readertest::CodePageScope scope("UTF-8");
    KindRoot root(GetParam(), "根");
    EXPECT_EQ(0, root->SetTagString("</x>"));
    // The literal is compared without Mb because the message is expected in UTF-8 here. The name
    // is the root's own, since no other element is open when "</x>" arrives.
    EXPECT_STREQ("対応するタグが見つかりません。タグ名 = 根", root->GetVornErrorMessage());
}

namespace {

// A root that refuses to make children called "bad", as a derived class may.
class RefusingRoot : public CVornTag1 {
  public:
    // Returning null is how a derived class refuses a child; the load must take it as a failure
    // and not go on to use the pointer.
    CVornTag1* AddItem(const char* pszName, VORNTAG_TAGMODE eMode) override {
        if (pszName && strcmp(pszName, "bad") == 0) return nullptr;
        return CVornTag1::AddItem(pszName, eMode);
    }
};

// A root that runs other loads while its own load is under way.
class NestingRoot : public CVornTag1 {
  public:
    // Both inner loads run while the outer one is between reading the nest tag and creating its
    // child, so parser state shared between loads would be overwritten here.
    CVornTag1* AddItem(const char* pszName, VORNTAG_TAGMODE eMode) override {
        if (pszName && strcmp(pszName, "nest") == 0) {
            m_nInnerOk = m_inner->SetTagString("<x><y>1</y></x>");
            m_nInnerBad = m_bad->SetTagString("<x><y>");
        }
        return CVornTag1::AddItem(pszName, eMode);
    }
    TreeRoot m_inner{"inner"};
    TreeRoot m_bad{"bad"};
    // Stays at -1 if the hook is not called, so the test cannot pass without the inner loads.
    int m_nInnerOk = -1;
    int m_nInnerBad = -1;
};

}  // namespace

TEST(ReaderHooks, RefusedChildFailsTheLoad) {
    RefusingRoot* root = new RefusingRoot;
    root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    // The ok child exists by the time bad is refused, so a count of 0 shows that finished siblings
    // are removed as well.
    EXPECT_EQ(0, root->SetTagString("<ok/><bad x=\"1\"><y/></bad>"));
    EXPECT_EQ(0u, root->GetItemCount());
    EXPECT_TRUE(HasError(root, "", Mb("タグを生成できません。タグ名 = ") + "bad"));
    root->Release();
}

TEST(ReaderHooks, LoadInsideALoadKeepsBothStates) {
    NestingRoot* root = new NestingRoot;
    root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
    ASSERT_EQ(1, root->SetTagString("<a/><nest><b>2</b></nest><c/>"));
    // b still lands in nest and c beside it, although the failed inner load stopped with its own x
    // and y open.
    EXPECT_EQ("a nest{b='2'} c", Dump(root));
    EXPECT_EQ(1, root->m_nInnerOk);
    EXPECT_EQ("x{y='1'}", Dump(root->m_inner.get()));
    EXPECT_EQ(0, root->m_nInnerBad);
    // The error is recorded on the root whose load failed, and the outer load still returns 1.
    EXPECT_TRUE(HasError(root->m_bad.get(), "ETAG030", Mb(kNotClosed) + "y"));
    root->Release();
}

TEST_P(ReaderBuild, ThreadsLoadAtTheSameTime) {
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    const TreeKind eKind = GetParam();
    for (int t = 0; t < 8; ++t) {
        // The values t and eKind are copied because t changes as the loop starts more threads;
        // nWrong is shared by reference and is atomic.
        threads.emplace_back([t, eKind, &nWrong] {
            for (int i = 0; i < 200; ++i) {
                KindRoot root(eKind);
                // The id is unique to one load, such as "1_4", and is used in the tag, attribute
                // and text. Data leaking in from another thread would therefore show up in the
                // dump "t1_4{v(n=1_4)='1_4' w}".
                std::string strId = std::to_string(t) + "_" + std::to_string(i);
                std::string strText =
                    "<t" + strId + "><v n=\"" + strId + "\">" + strId + "</v><w/></t" + strId + ">";
                bool bBad = i % 3 == 0;
                // Every third load ends with an unclosed tag after a complete element, so clean-up
                // of failures runs alongside successful loads.
                if (bBad) strText += "<open>";
                int nResult = root->SetTagString(strText.c_str());
                if (bBad) {
                    if (nResult != 0 || root->GetItemCount() != 0 ||
                        std::string(root->GetVornErrorCode()) != "ETAG030")
                        ++nWrong;
                } else if (nResult != 1 || Dump(root.get()) != "t" + strId + "{v(n=" + strId +
                                                                   ")='" + strId + "' w}") {
                    ++nWrong;
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, nWrong.load());
}

TEST_P(ReaderBuild, ThousandLevelsOnASmallStack) {
    // Depth 1,000 holds elements, empty elements and declarations.
    ThreadResult r = LoadOnSmallStack(GetParam(), Nested(999, "<?d?><z/>text"));
    EXPECT_EQ(1, r.nLoad);
    EXPECT_EQ(1000u, r.nDepth);
    EXPECT_EQ("z", r.strInnermost);

    // The 1,000th element may hold text, because text adds no level.
    r = LoadOnSmallStack(GetParam(), Nested(1000, "text"));
    EXPECT_EQ(1, r.nLoad);
    EXPECT_EQ(1000u, r.nDepth);
    EXPECT_EQ("e999", r.strInnermost);
}

TEST_P(ReaderBuild, DeeperFailsOnASmallStack) {
    const std::string kNodes[] = {"<deep>x</deep>", "<deep/>", "<?deep?>"};
    for (const std::string& strNode : kNodes) {
        SCOPED_TRACE(strNode);
        // The extra node would be at depth 1,001 in all three forms. The message names e999, the
        // element that would have held it, not the node itself.
        ThreadResult r = LoadOnSmallStack(GetParam(), Nested(1000, strNode));
        EXPECT_EQ(0, r.nLoad);
        EXPECT_EQ(0u, r.nChildren);
        EXPECT_EQ("ETAG070", r.strCode);
        EXPECT_EQ(Mb(kTooDeep) + "e999", r.strMessage);
    }
    // Far deeper than any stack would take as recursion.
    std::string strOpen;
    for (int i = 0; i < 1000000; ++i) strOpen += "<a>";
    ThreadResult r = LoadOnSmallStack(GetParam(), strOpen);
    EXPECT_EQ(0, r.nLoad);
    // The tags are also unclosed, but the depth error must come first; reading on to the end would
    // give ETAG030 instead.
    EXPECT_EQ("ETAG070", r.strCode);
    EXPECT_EQ(Mb(kTooDeep) + "a", r.strMessage);
}

TEST_P(ReaderBuild, FailedLoadWithManyChildrenIsCleared) {
    KindRoot root(GetParam());
    std::string strText;
    for (int i = 0; i < 100000; ++i) strText += "<a/>";
    ASSERT_EQ(1, root->SetTagString(strText.c_str()));
    strText += "<b x=\"1\"><c/></d>";
    // The second load appends to the first, so 200,000 empty elements and the open b have to be
    // cleared. "</d>" does not match b, which is the name reported.
    EXPECT_EQ(0, root->SetTagString(strText.c_str()));
    EXPECT_EQ(0u, root->GetItemCount());
    EXPECT_EQ(0u, root->GetItemMapCount());
    EXPECT_TRUE(HasError(root.get(), "ETAG040", Mb(kNotFound) + "b"));
}

TEST_P(ReaderBuild, HugeNamesAndValues) {
    // 10 << 20 is 10 MiB. The name occurs three times in the markup and the value twice, making
    // about 50 MiB of text.
    std::string strName(10 << 20, 'n');
    std::string strValue(10 << 20, 'v');
    std::string strText =
        "<" + strName + " " + strName + "=\"" + strValue + "\">" + strValue + "</" + strName + ">";
    KindRoot root(GetParam());
    ASSERT_EQ(1, root->SetTagString(strText.c_str()));
    ASSERT_EQ(1u, root->GetItemCount());
    EXPECT_EQ(strName, root->GetItemName(0).Str());
    EXPECT_EQ(strValue, root->GetItemValue(0u).Str());
    CString value;
    EXPECT_EQ(1, root->Item(0u)->GetAttr(strName.c_str(), value));
    EXPECT_EQ(strValue, value.Str());

    std::string strMany = "<a";
    // The names all differ because a repeated name does not add another attribute, as the x=2 case
    // in the table shows.
    for (int i = 0; i < 100000; ++i) strMany += " n" + std::to_string(i) + "=" + std::to_string(i);
    strMany += "/>";
    ASSERT_EQ(1, root->SetTagString(strMany.c_str()));
    // The element is at index 1 because this load appended it after the one with the huge name.
    EXPECT_EQ(100000, root->Item(1)->GetAttrCount());
}

TEST_P(ReaderBuild, RandomMarkupNeverBreaksTheTree) {
    // The markup characters are repeated to make tags more likely. The last byte, \203, begins a
    // two-byte character in the table above, so it can take the following '<' or '>' with it.
    const char kAlphabet[] = "<<<>>>//?=  \"'ab&;\r\n\t\203";
    // The fixed seed makes the sequence repeatable, and the failing text is printed with the
    // assertion.
    std::mt19937 rng(20240601);
    // The upper bound is inclusive, so subtracting 2 stops at the last real character and leaves
    // out the terminating null.
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::uniform_int_distribution<int> length(0, 48);
    for (int n = 0; n < 3000; ++n) {
        std::string strText;
        for (int i = length(rng); i > 0; --i) strText += kAlphabet[pick(rng)];
        KindRoot root(GetParam(), "");
        int nResult = root->SetTagString(strText.c_str());
        // Either result is acceptable for random text. What must hold is that success leaves a
        // consistent index and failure leaves no children and a recorded error.
        if (nResult) {
            ASSERT_TRUE(IndexHolds(root.get())) << strText;
        } else {
            ASSERT_EQ(0u, root->GetItemCount()) << strText;
            ASSERT_EQ(1, root->HasVornError()) << strText;
        }
    }
}
