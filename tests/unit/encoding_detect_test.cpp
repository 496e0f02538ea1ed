// Detection of the string type of a text or a file: byte-order marks, UTF-16 without a mark,
// UTF-8 against the system code page, leading declarations, and files (empty, a folder,
// missing, a sample cut inside a character).
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <string>

#include "TempDirTest.h"
#include "TestFiles.h"

using testfiles::Utf16;

namespace {

VORNTAG_STRTYPE Detect(const std::string& s) {
    return VornDetectStrType(s.data(), s.size());
}

const char16_t kMarkup16[] = u"<設定>\r\n    <a x=\"1\">値</a>\r\n</設定>\r\n";
const char kUtf8[] = "<設定>\r\n    <a x=\"1\">値</a>\r\n</設定>\r\n";
// The same in CP932: its trail bytes 0x5C ('\' in ソ) and 0x74 are ASCII, never valid UTF-8.
const char kCp932[] = "<\x90\xdd\x92\xe8><a>\x83\x5c\x83\x74\x83\x67</a></\x90\xdd\x92\xe8>";
// CP932 half-width katakana "ﾃｽ" (C3 BD) is also the well-formed UTF-8 of U+00FD.
const char kCp932AlsoUtf8[] = "<a>\xC3\xBD</a>";

std::string Declared(const std::string& strDecl, const std::string& strBody) {
    return "<?xml version=\"1.0\" " + strDecl + "?>\r\n" + strBody;
}

std::string EvenLength(std::string s) {
    if (s.size() % 2) s += ' ';
    return s;
}

struct DetectCase {
    const char* pszWhat;
    std::string strBytes;
    VORNTAG_STRTYPE eExpected;
};

}  // namespace

TEST(EncodingDetect, FromTheBytes) {
    const DetectCase kCases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + std::string(kUtf8), VORNTAG_STRTYPE_UTF8},
        {"UTF-8 mark on ASCII", "\xEF\xBB\xBF<a/>", VORNTAG_STRTYPE_UTF8},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", VORNTAG_STRTYPE_UTF8},
        {"UTF-16LE mark", "\xFF\xFE" + Utf16(kMarkup16, false), VORNTAG_STRTYPE_UTF16},
        {"UTF-16BE mark", "\xFE\xFF" + Utf16(kMarkup16, true), VORNTAG_STRTYPE_UTF16},
        {"UTF-16LE without mark", Utf16(kMarkup16, false), VORNTAG_STRTYPE_UTF16},
        {"UTF-16BE without mark", Utf16(kMarkup16, true), VORNTAG_STRTYPE_UTF16},
        {"UTF-16LE without mark, blanks first", Utf16(u" \r\n<a/>", false), VORNTAG_STRTYPE_UTF16},
        {"UTF-16BE without mark, blanks first", Utf16(u"\n <a/>", true), VORNTAG_STRTYPE_UTF16},
        {"UTF-16LE, one unit", Utf16(u"<", false), VORNTAG_STRTYPE_UTF16},
        // U+4E3C 丼 has "<" for its low byte: only a "<" unit counts.
        {"UTF-16LE text before the first tag", Utf16(u"丼<a/>", false), VORNTAG_STRTYPE_MBCS},
        {"UTF-8 without mark", kUtf8, VORNTAG_STRTYPE_UTF8},
        {"ASCII", "<a x=\"1\">text</a>", VORNTAG_STRTYPE_MBCS},
        {"CP932, not UTF-8", kCp932, VORNTAG_STRTYPE_MBCS},
        {"half-width katakana, not UTF-8", "<a>\xB6\xC5</a>", VORNTAG_STRTYPE_MBCS},
        {"CP932 that is also well-formed UTF-8", kCp932AlsoUtf8, VORNTAG_STRTYPE_UTF8},
        {"UTF-8 cut short at the end", "<a>\xE6\x97</a>\xE6\x97", VORNTAG_STRTYPE_MBCS},
        {"UTF-8 surrogate", "<a>\xED\xA0\x80</a>", VORNTAG_STRTYPE_MBCS},
        // Zero bytes elsewhere show no UTF-16; an 8-bit text ends at its first one.
        {"zeros not beside \"<\"", std::string("<a>\0\0x\0\0y</a>", 14), VORNTAG_STRTYPE_MBCS},
        {"non-ASCII behind a NUL", std::string("<a/>\0\xC3\xA9", 7), VORNTAG_STRTYPE_MBCS},
        {"empty", "", VORNTAG_STRTYPE_MBCS},
    };
    for (const DetectCase& c : kCases) EXPECT_EQ(c.eExpected, Detect(c.strBytes)) << c.pszWhat;
    EXPECT_EQ(VORNTAG_STRTYPE_MBCS, VornDetectStrType(nullptr, 4));
}

// A declaration decides only where the bytes can be in the encoding it names.
TEST(EncodingDetect, DeclarationDecidesWhereTheBytesFitIt) {
    const std::string strAscii = "<a>text</a>";
    const DetectCase kCases[] = {
        {"ASCII, UTF-8", Declared("encoding=\"UTF-8\"", strAscii), VORNTAG_STRTYPE_UTF8},
        {"ASCII, utf8", Declared("encoding=\"utf8\"", strAscii), VORNTAG_STRTYPE_UTF8},
        {"ASCII, single quotes", Declared("encoding='UTF-8'", strAscii), VORNTAG_STRTYPE_UTF8},
        {"ASCII, blanks about =", Declared("encoding = \"UTF-8\" ", strAscii),
         VORNTAG_STRTYPE_UTF8},
        {"ASCII, Shift_JIS", Declared("encoding=\"Shift_JIS\"", strAscii), VORNTAG_STRTYPE_MBCS},
        // 定 is E5 AE 9A: 9A leads a CP932 character, and the ">" behind it is no trail byte.
        {"UTF-8 that is no CP932, Shift_JIS: the bytes decide",
         Declared("encoding=\"Shift_JIS\"", kUtf8), VORNTAG_STRTYPE_UTF8},
        {"CP932, UTF-8: the bytes decide", Declared("encoding=\"UTF-8\"", kCp932),
         VORNTAG_STRTYPE_MBCS},
        {"CP932 also UTF-8, Shift_JIS", Declared("encoding=\"Shift_JIS\"", kCp932AlsoUtf8),
         VORNTAG_STRTYPE_MBCS},
        {"CP932 also UTF-8, CP932", Declared("encoding=\"cp932\"", kCp932AlsoUtf8),
         VORNTAG_STRTYPE_MBCS},
        {"CP932 also UTF-8, Windows-31J", Declared("encoding='Windows-31J'", kCp932AlsoUtf8),
         VORNTAG_STRTYPE_MBCS},
        {"CP932 also UTF-8, no declaration", kCp932AlsoUtf8, VORNTAG_STRTYPE_UTF8},
        // F0 9F 98 80 (an emoji) is no CP932: F0 leads a user-defined character whose trail
        // byte 9F is fine, but 98 80 is no character.
        {"UTF-8 not CP932, Shift_JIS: the bytes decide",
         Declared("encoding=\"Shift_JIS\"", "<a>\xF0\x9F\x98\x80\xE6\x97\xA5</a>"),
         VORNTAG_STRTYPE_UTF8},
        {"UTF-8, EUC-JP (an iconv name)", Declared("encoding=\"EUC-JP\"", "<a>\xC3\xA9</a>"),
         VORNTAG_STRTYPE_MBCS},
        {"UTF-8, ISO-8859-1 (an iconv name)", Declared("encoding=\"ISO-8859-1\"", kUtf8),
         VORNTAG_STRTYPE_MBCS},
        {"ASCII, UTF-16 in an 8-bit text", Declared("encoding=\"UTF-16\"", strAscii),
         VORNTAG_STRTYPE_MBCS},
        {"UTF-8, UTF-16 in an 8-bit text", Declared("encoding=\"UTF-16\"", kUtf8),
         VORNTAG_STRTYPE_UTF8},
        // Even in length, these bytes are also well-formed UTF-16 (big-endian, as iconv takes
        // it without a mark): only the declaration read in ASCII shows it wrong.
        {"UTF-8 that is also UTF-16, UTF-16 named",
         EvenLength(Declared("encoding=\"UTF-16\"", kUtf8)), VORNTAG_STRTYPE_UTF8},
        {"ASCII, unknown name", Declared("encoding=\"no-such-code\"", strAscii),
         VORNTAG_STRTYPE_MBCS},
        {"UTF-8, unknown name", Declared("encoding=\"no-such-code\"", kUtf8), VORNTAG_STRTYPE_UTF8},
        {"ASCII, iconv option in the name", Declared("encoding=\"UTF-8//IGNORE\"", strAscii),
         VORNTAG_STRTYPE_MBCS},
        {"ASCII, quote not closed", "<?xml encoding=\"UTF-8?><a/>", VORNTAG_STRTYPE_MBCS},
        {"ASCII, another attribute's name ends so", Declared("xencoding=\"UTF-8\"", strAscii),
         VORNTAG_STRTYPE_MBCS},
        {"ASCII, in a later declaration", "<?xml version=\"1.0\"?><?x encoding=\"UTF-8\"?><a/>",
         VORNTAG_STRTYPE_MBCS},
        {"ASCII, blanks before the declaration", "\r\n " + Declared("encoding=\"UTF-8\"", strAscii),
         VORNTAG_STRTYPE_UTF8},
        {"UTF-16 mark over a declaration",
         "\xFF\xFE" + Utf16(u"<?xml encoding=\"Shift_JIS\"?><a/>", false), VORNTAG_STRTYPE_UTF16},
        {"UTF-8 mark over a declaration", "\xEF\xBB\xBF" + Declared("encoding=\"CP932\"", strAscii),
         VORNTAG_STRTYPE_UTF8},
    };
    for (const DetectCase& c : kCases) EXPECT_EQ(c.eExpected, Detect(c.strBytes)) << c.pszWhat;
}

class EncodingDetectFile : public TempDirTest {
  protected:
    // 1 and the type, or 0 and the type left at its sentinel.
    std::pair<int, int> DetectFile(const std::string& strPath) {
        VORNTAG_STRTYPE eType = static_cast<VORNTAG_STRTYPE>(-1);
        const int nResult = VornDetectFileStrType(strPath.c_str(), &eType);
        return {nResult, static_cast<int>(eType)};
    }
    std::string Make(const std::string& strName, const std::string& strBytes) {
        testfiles::WriteFile(Path(strName), strBytes);
        return Path(strName);
    }
};

TEST_F(EncodingDetectFile, FilesAndTheirFailures) {
    using R = std::pair<int, int>;
    EXPECT_EQ(R(1, 2), DetectFile(Make("utf8.xml", kUtf8)));
    EXPECT_EQ(R(1, 3), DetectFile(Make("be.xml", "\xFE\xFF" + Utf16(kMarkup16, true))));
    EXPECT_EQ(R(1, 1), DetectFile(Make("cp932.xml", kCp932)));
    EXPECT_EQ(R(1, 1), DetectFile(Make("empty.xml", "")));
    EXPECT_EQ(R(0, -1), DetectFile(m_strDir));
    EXPECT_EQ(R(0, -1), DetectFile(Path("missing.xml")));
    EXPECT_EQ(R(0, -1), DetectFile(""));
    VORNTAG_STRTYPE eType;
    EXPECT_EQ(0, VornDetectFileStrType(nullptr, &eType));
    EXPECT_EQ(0, VornDetectFileStrType(Path("utf8.xml").c_str(), nullptr));
}

// Only the first 64 KiB are read: a character cut by that end is not ill-formed, and what
// stands behind it is not seen.
TEST_F(EncodingDetectFile, TheSampleEndsAfter64KiB) {
    const size_t kSample = 64 * 1024;
    const std::string strHead = "<a>" + std::string(kSample - 3 - 1, 'x');  // 1 byte left
    const std::string strDecl = "<?xml encoding=\"Shift_JIS\"?><a>\xC3\xBD</a><a>";
    const std::string strDeclared = strDecl + std::string(kSample - strDecl.size() - 1, 'x');
    // The file's type, and that of the same bytes whole in memory, which are never cut.
    const struct {
        const char* pszWhat;
        std::string strBytes;
        int nFile;
        int nWhole;
    } kCases[] = {
        {"UTF-8 cut after its first byte", strHead + "\xE6\x97\xA5</a>", 2, 2},
        {"UTF-8 cut after two bytes", strHead.substr(1) + "\xE6\x97\xA5</a>", 2, 2},
        {"UTF-8 ending right at the boundary", strHead.substr(3) + "\xE6\x97\xA5</a>", 2, 2},
        {"CP932 lead byte at the boundary", strHead + "\x83\x5C</a>", 1, 1},
        {"a bad byte at the boundary", strHead + "\x80</a>", 1, 1},
        // E6 leads a character in both: only a cut CP932 character keeps the declaration.
        {"Shift_JIS declared, CP932 also UTF-8 cut at the boundary", strDeclared + "\xE6\x97</a>",
         1, 1},
        // The text ends at its NUL, inside the sample: the sequence before it is cut short.
        {"UTF-8 cut by a NUL", "<a>\xE6\x97" + std::string(1, '\0') + strHead, 1, 1},
        {"non-ASCII only behind the sample", strHead + "x\xE6\x97\xA5</a>", 1, 2},
        // A file of exactly 64 KiB ends there: a sequence cut at its end is ill-formed.
        {"exactly 64 KiB, cut at its end", strHead + "\xE6", 1, 1},
        {"exactly 64 KiB, whole", strHead.substr(2) + "\xE6\x97\xA5", 2, 2},
    };
    int n = 0;
    for (const auto& c : kCases) {
        const std::string strPath = Make("big" + std::to_string(n++) + ".xml", c.strBytes);
        EXPECT_EQ(std::make_pair(1, c.nFile), DetectFile(strPath)) << c.pszWhat;
        EXPECT_EQ(c.nWhole, Detect(c.strBytes)) << c.pszWhat;
    }
}

// Texts pieced together from parts of declarations, marks and stray bytes: detection reads only
// its input (the sanitizer builds check), always gives a type, and a short file gives what
// its bytes in memory give.
TEST_F(EncodingDetectFile, PiecedTextsGiveTheSameTypeAsFiles) {
    const std::string kPieces[] = {"<?xml",
                                   " encoding",
                                   "=",
                                   "\"",
                                   "'",
                                   "UTF-8",
                                   "Shift_JIS",
                                   "UTF-16",
                                   "EUC-JP",
                                   "?>",
                                   "<",
                                   ">",
                                   " ",
                                   "\r\n",
                                   std::string(1, '\0'),
                                   "\xEF\xBB\xBF",
                                   "\xFF\xFE",
                                   "\xE6\x97",
                                   "\xA5",
                                   "\x83\x5C"};
    unsigned nSeed = 12345;
    for (int nCase = 0; nCase < 300; ++nCase) {
        std::string s;
        const int nParts = 1 + nCase % 12;
        for (int k = 0; k < nParts; ++k) {
            nSeed = nSeed * 1103515245u + 12345u;
            s += kPieces[(nSeed >> 16) % (sizeof kPieces / sizeof kPieces[0])];
        }
        const VORNTAG_STRTYPE eType = Detect(s);
        ASSERT_TRUE(eType >= 1 && eType <= 3) << s;
        EXPECT_EQ(std::make_pair(1, static_cast<int>(eType)), DetectFile(Make("p.xml", s))) << s;
    }
}
