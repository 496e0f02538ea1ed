// The output sinks: opening, the three encodings against the encoded string holder, buffering,
// write errors, and the string sink.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ReaderTestUtil.h"
#include "TempDirTest.h"
#include "TestFiles.h"

using testfiles::ReadFile;

namespace {

// The bytes the holder gives for one text in the given encoding: what the sink must write.
std::string HolderBytes(const std::string& strText, VORNTAG_STRTYPE eType) {
    // The text is taken as multibyte in the current code page, so the result changes with
    // VornSetSystemCodePage.
    CVornCodeStr holder(strText.c_str(), VORNTAG_STRTYPE_MBCS);
    // The size is in bytes for each encoding, also for UTF-16, where it is used below as a length
    // in char.
    const int n = holder.GetSize(eType);
    if (n <= 0) return std::string();
    // The length is passed explicitly because UTF-16 text holds zero bytes: "a" is 61 00, and a
    // copy up to the first zero would stop after one byte.
    if (eType == VORNTAG_STRTYPE_UTF16)
        return std::string(reinterpret_cast<const char*>(holder.GetWString(eType)),
                           static_cast<size_t>(n));
    return std::string(holder.GetString(eType), static_cast<size_t>(n));
}

class WriterSinks : public TempDirTest {};

// Walks one sink through closed, open and closed again. SetString returns 0 in both closed states,
// and the final content shows that "more" was not kept for later.
TEST_F(WriterSinks, OpenStateGovernsWriting) {
    CVornOutFile out;
    EXPECT_EQ(0, out.IsOpen());
    EXPECT_EQ(0, out.SetString("x"));
    ASSERT_EQ(1, out.OpenOutFile(Path("a").c_str(), VORNTAG_STRTYPE_MBCS));
    EXPECT_EQ(1, out.IsOpen());
    // A second open keeps the first file.
    EXPECT_EQ(0, out.OpenOutFile(Path("b").c_str(), VORNTAG_STRTYPE_UTF16));
    EXPECT_FALSE(std::filesystem::exists(Path("b")));
    EXPECT_EQ(1, out.SetString("abc"));
    EXPECT_EQ(1, out.CloseOutFile());
    EXPECT_EQ(0, out.IsOpen());
    EXPECT_EQ(0, out.SetString("more"));
    // Closing a sink that is already closed also reports success.
    EXPECT_EQ(1, out.CloseOutFile());
    EXPECT_EQ("abc", ReadFile(Path("a")));

    // A constructor has no result to return, so a failed open shows only through IsOpen.
    CVornOutFile bad((m_strDir + "/missing/x").c_str(), VORNTAG_STRTYPE_UTF8);
    EXPECT_EQ(0, bad.IsOpen());
    EXPECT_EQ(0, bad.SetString("x"));
}

TEST_F(WriterSinks, OpenTruncatesAndWritesNoMark) {
    { std::ofstream(Path("f"), std::ios::binary) << "old content that is longer"; }
    CVornOutFile out(Path("f").c_str(), VORNTAG_STRTYPE_UTF16);
    ASSERT_EQ(1, out.IsOpen());
    out.SetString("abc");
    out.CloseOutFile();
    // The length 6 is needed because the literal holds zero bytes. The file starts directly with
    // the low byte of "a", with no byte-order mark before it.
    EXPECT_EQ(std::string("a\0b\0c\0", 6), ReadFile(Path("f")));

    CVornOutFile utf8(Path("g").c_str(), VORNTAG_STRTYPE_UTF8);
    // Two bytes in, three bytes out. This holds only while the system code page is CP932.
    utf8.SetString("\x93\xFA");  // 日 in CP932
    utf8.CloseOutFile();
    EXPECT_EQ("\xE6\x97\xA5", ReadFile(Path("g")));
}

TEST_F(WriterSinks, UnknownTypeWritesNothing) {
    for (int nType : {0, 4, -1}) {
        CVornOutFile out(Path("f").c_str(), static_cast<VORNTAG_STRTYPE>(nType));
        ASSERT_EQ(1, out.IsOpen());
        // The call still succeeds although nothing reaches the file, unlike a closed sink, which
        // returns 0. CVornTag1::Write refuses these same types with an error of its own.
        EXPECT_EQ(1, out.SetString("abc"));
        out.CloseOutFile();
        EXPECT_EQ("", ReadFile(Path("f"))) << nType;
    }
}

// Texts cut anywhere, also inside or right after a broken character, come out as the holder
// converts each text alone, in every code page the tests can set (GB18030 and EUC-TW have
// four-byte characters, which a converter may stretch over what follows a broken one).
TEST_F(WriterSinks, EncodingsMatchHolderForEachText) {
    // Keep a zero byte out of this pool: the texts are passed on as C strings and would end there.
    static const unsigned char kPool[] = {
        'a',  'Z',  '0',  '9',  '<',  '>',  '/',  ' ',  '\r', '\n', '"',  '&',
        '?',  '=',  0x81, 0x82, 0x93, 0xE0, 0xFC, 0x40, 0x5C, 0x7E, 0x80, 0xA0,
        0xB1, 0xDF, 0xFD, 0xFF, 0xE3, 0x81, 0x82, 0xF0, 0x9F, 0x98, 0x80, 0xC0,
        0xED, 0xA0, 0x30, 0x39, 0xFE, 0x8E, 0x8F, 0xA1, 0xB0, 0x31};
    const char* const kCodePages[] = {"CP932", "UTF-8", "GB18030", "EUC-TW", "EUC-JP"};
    // One generator runs through all code pages, so a page that is skipped shifts the texts the
    // later pages get.
    std::mt19937 rng(12345);
    for (const char* pszCodePage : kCodePages) {
        if (!VornSetSystemCodePage(pszCodePage)) continue;
        for (int nType = 1; nType <= 3; ++nType) {
            const VORNTAG_STRTYPE eType = static_cast<VORNTAG_STRTYPE>(nType);
            for (int nRound = 0; nRound < 40; ++nRound) {
                std::string strExpected;
                CVornOutFile out(Path("f").c_str(), eType);
                ASSERT_EQ(1, out.IsOpen());
                const int nCalls = 1 + static_cast<int>(rng() % 40);
                for (int c = 0; c < nCalls; ++c) {
                    std::string strText;
                    // Lengths run from 0 to 9, so empty texts are among them.
                    const int nLength = static_cast<int>(rng() % 10);
                    for (int k = 0; k < nLength; ++k)
                        strText += static_cast<char>(kPool[rng() % sizeof kPool]);
                    // Endings of markup lines, after which texts are converted together.
                    if (rng() % 2) strText += (rng() % 2) ? "</a>\r\n" : "</a>";
                    // Expected bytes are built text by text. If the sink carried an incomplete
                    // character over into the next call, the two would differ.
                    out.SetString(strText.c_str());
                    strExpected += HolderBytes(strText, eType);
                }
                // The file must be closed before it is compared, since the sink may still hold
                // output in its buffer.
                out.CloseOutFile();
                ASSERT_EQ(strExpected, ReadFile(Path("f")))
                    << pszCodePage << " type " << nType << " round " << nRound;
            }
        }
    }
    // The setting outlasts this test, and other tests here hold CP932 bytes.
    VornSetSystemCodePage("CP932");
}

// In the multibyte type a line is 19 bytes, so the file comes to 5000 * 19 + 200000 = 295000
// bytes.
TEST_F(WriterSinks, LongOutputPassesTheBufferIntact) {
    std::string strLine = "<line>\x82\xA0\x95\x5C</line>\r\n";  // あ表
    std::string strBig(200000, 'x');
    for (int nType = 1; nType <= 3; ++nType) {
        const VORNTAG_STRTYPE eType = static_cast<VORNTAG_STRTYPE>(nType);
        std::string strExpected;
        {
            CVornOutFile out(Path("f").c_str(), eType);
            for (int i = 0; i < 5000; ++i) {
                out.SetString(strLine.c_str());
                strExpected += HolderBytes(strLine, eType);
                // The big text arrives after 2501 short lines, so output still buffered from them
                // has to reach the file ahead of it.
                if (i == 2500) {
                    out.SetString(strBig.c_str());
                    strExpected += HolderBytes(strBig, eType);
                }
            }
            // The destructor writes out what is still buffered.
        }
        EXPECT_EQ(strExpected, ReadFile(Path("f"))) << nType;
    }
}

TEST_F(WriterSinks, WriteErrorsPassOut) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    {
        CVornOutFile out("/dev/full", VORNTAG_STRTYPE_MBCS);
        ASSERT_EQ(1, out.IsOpen());
        // A short text fits the buffer, so the full device goes unnoticed until the close.
        EXPECT_EQ(1, out.SetString("short"));
        try {
            out.CloseOutFile();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
            EXPECT_NE(nullptr, strstr(e.what(), strerror(ENOSPC))) << e.what();
        }
        // The sink counts as closed even when the close threw.
        EXPECT_EQ(0, out.IsOpen());
    }
    {
        CVornOutFile out("/dev/full", VORNTAG_STRTYPE_UTF8);
        // This text is too big for the buffer, so the error comes out of SetString itself. The
        // destructor runs afterwards, and an exception leaving it would end the test program.
        std::string strBig(100000, 'y');
        EXPECT_THROW(out.SetString(strBig.c_str()), CFileException);
    }
}

TEST(WriterStringSink, CollectsTextAndTellsEmptiness) {
    // The base sink accepts text and reports success.
    CVornOut base;
    EXPECT_EQ(1, base.SetString("ignored"));

    CVornOutString out;
    EXPECT_EQ(1, out.IsEmpty());
    EXPECT_EQ(1, out.SetString("ab"));
    // Null and empty texts are accepted and add nothing, as the collected string below shows.
    EXPECT_EQ(1, out.SetString(nullptr));
    EXPECT_EQ(1, out.SetString(""));
    EXPECT_EQ(0, out.IsEmpty());
    EXPECT_EQ(1, out.SetString("\x82\xA0"));
    // GetString replaces what the target held; it does not append.
    CString str("junk");
    EXPECT_EQ(1, out.GetString(str));
    EXPECT_EQ(CString("ab\x82\xA0"), str);

    CVornOutString copy(out);
    // Built empty first, so that the next line goes through assignment and not through the copy
    // constructor.
    CVornOutString assigned;
    assigned = out;
    // Both copies were taken before this, and both must keep their text when the source is
    // emptied.
    EXPECT_EQ(1, out.Empty());
    EXPECT_EQ(1, out.IsEmpty());
    out.GetString(str);
    EXPECT_EQ(CString(""), str);
    copy.GetString(str);
    EXPECT_EQ(CString("ab\x82\xA0"), str);
    assigned.GetString(str);
    EXPECT_EQ(CString("ab\x82\xA0"), str);
    EXPECT_EQ(0, assigned.IsEmpty());
}

}  // namespace
