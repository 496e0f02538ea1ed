// CString, containers and the trim function.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

TEST(PlatformString, NullIsEmptyAndPositionsAreBytes) {
    CString s(static_cast<const char*>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ("", s.GetString());
    CString j("\x82\xa0x");  // あ in CP932, then x
    EXPECT_EQ(3, j.GetLength());
    EXPECT_EQ(2, j.Find('x'));
    EXPECT_EQ(-1, j.Find("y"));
    EXPECT_EQ(-1, j.Find("x", 10));
    EXPECT_EQ(CString("x"), j.Mid(2));
    EXPECT_EQ(CString(""), j.Mid(7));
    EXPECT_EQ(CString("\x82\xa0"), j.Left(2));
    EXPECT_EQ(1, CString("a=b c").FindOneOf(" ="));
}

TEST(PlatformString, ReplaceDoesNotRescanNewText) {
    CString s("a&b&&");
    EXPECT_EQ(3, s.Replace("&", "&amp;"));
    EXPECT_EQ(CString("a&amp;b&amp;&amp;"), s);
    CString t("aaa");
    EXPECT_EQ(1, t.Replace("aa", "a"));
    EXPECT_EQ(CString("aa"), t);
}

TEST(PlatformString, CaseOperationsStepOverDoubleByteCharacters) {
    CString s("ab\x83\x61\x83\x41z");  // ヂ (83 61) and ア (83 41) keep their trail bytes
    s.MakeUpper();
    EXPECT_EQ(std::string("AB\x83\x61\x83\x41Z"), s.Str());
    EXPECT_NE(0, CString("\x83\x61").CompareNoCase("\x83\x41"));
    EXPECT_EQ(0, CString("Item\x83\x61").CompareNoCase("iTEM\x83\x61"));
    EXPECT_EQ(0, CString("abc").Compare("abc"));
    EXPECT_LT(CString("abc").Compare("abd"), 0);
}

TEST(PlatformString, TrimAndDelete) {
    CString s(" \t x y \r\n");
    s.TrimLeft();
    EXPECT_EQ(CString("x y \r\n"), s);
    s.TrimRight();
    EXPECT_EQ(CString("x y"), s);
    s.Delete(1, 1);
    EXPECT_EQ(CString("xy"), s);
    s.Delete(5, 3);
    EXPECT_EQ(CString("xy"), s);
}

TEST(PlatformString, FormatPadsAndMayUseItsOwnText) {
    CString s;
    s.Format("%*s%s", 4, "", "<a>");
    EXPECT_EQ(CString("    <a>"), s);
    s.Format("%*s%s", -4, "", "<a>");  // a negative width pads to the right
    EXPECT_EQ(CString("    <a>"), s);
    s.Format("[%s]", s.GetString());
    EXPECT_EQ(CString("[    <a>]"), s);
    std::string big(1000, 'q');
    s.Format("%s", big.c_str());
    EXPECT_EQ(1000, s.GetLength());
}

TEST(PlatformContainers, OutOfRangeThrowsByValue) {
    CStringArray a;
    a.SetAtGrow(2, "c");
    EXPECT_EQ(3, a.GetSize());
    EXPECT_EQ(CString(""), a.GetAt(0));
    a.RemoveAt(0);
    EXPECT_EQ(CString("c"), a[1]);
    EXPECT_THROW(a.GetAt(2), CInvalidArgException);
    EXPECT_THROW(a.RemoveAt(1, 2), CInvalidArgException);
    CWordArray w;
    EXPECT_THROW(w.GetAt(-1), std::exception);
}

TEST(PlatformContainers, MapLookupWalkAndCappedTable) {
    CMapStringToPtr m;
    m.InitHashTable(4000000000u);  // capped: must not try to reserve billions of buckets
    int x = 1, y = 2;
    m.SetAt("a", &x);
    m["b"] = &y;
    void* v = nullptr;
    EXPECT_TRUE(m.Lookup("a", v));
    EXPECT_EQ(&x, v);
    EXPECT_FALSE(m.Lookup("A", v));
    int n = 0;
    for (POSITION pos = m.GetStartPosition(); pos;) {
        CString k;
        m.GetNextAssoc(pos, k, v);
        ++n;
    }
    EXPECT_EQ(2, n);
    EXPECT_TRUE(m.RemoveKey("a"));
    EXPECT_FALSE(m.RemoveKey("a"));
    EXPECT_EQ(1, m.GetCount());
}

TEST(PlatformTrim, ModesAndAsciiWhiteSpace) {
    struct Case {
        int nMode;
        const char* pszExpected;
    } cases[] = {
        {VNBP_TRIM_NONE, " \t\v\fa b\r\n"}, {VNBP_TRIM_LEFT, "a b\r\n"}, {VNBP_TRIM_BOTH, "a b"},
        {VNBP_TRIM_RIGHT, " \t\v\fa b"},    {7, " \t\v\fa b\r\n"},       {-1, " \t\v\fa b\r\n"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CString(c.pszExpected),
                  VornBpTrimString(" \t\v\fa b\r\n", static_cast<VNBP_TRIM_MODE>(c.nMode)))
            << c.nMode;
    }
    // The CP932 ideographic space (81 40) is not ASCII white space.
    EXPECT_EQ(CString("\x81\x40x"), VornBpTrimString("\x81\x40x ", VNBP_TRIM_BOTH));
    EXPECT_EQ(CString(""), VornBpTrimString(nullptr, VNBP_TRIM_BOTH));
}
