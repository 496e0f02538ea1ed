// The version macros a program is compiled against and the version the library reports.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// The macros must serve in preprocessor conditions, where programs test for features.
#if !defined(VORNTAG_VERSION) || VORNTAG_VERSION < 10100
#error "VORNTAG_VERSION is missing or not a number the preprocessor can compare"
#endif

TEST(Version, MacrosAgreeWithEachOther) {
    EXPECT_EQ(VORNTAG_VERSION_MAJOR * 10000 + VORNTAG_VERSION_MINOR * 100 + VORNTAG_VERSION_PATCH,
              VORNTAG_VERSION);
    EXPECT_LT(VORNTAG_VERSION_MINOR, 100);
    EXPECT_LT(VORNTAG_VERSION_PATCH, 100);
    char szExpected[32];
    std::snprintf(szExpected, sizeof szExpected, "%d.%d.%d", VORNTAG_VERSION_MAJOR,
                  VORNTAG_VERSION_MINOR, VORNTAG_VERSION_PATCH);
    EXPECT_EQ(std::string(szExpected), VORNTAG_VERSION_STRING);
}

TEST(Version, LibraryReportsTheVersionItWasBuiltAs) {
    EXPECT_EQ(VORNTAG_VERSION, VornTagVersion());
    EXPECT_EQ(VORNTAG_VERSION_MAJOR, VornTagVersion() / 10000);
}
