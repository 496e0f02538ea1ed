// Loading from files, on both kinds of tree: the three encodings against SetTagString, the
// file errors, sizes that cannot be read, and failures of the file itself.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ReaderTestUtil.h"
#include "TreeKinds.h"
#include "reader/TagReader.h"

using readertest::Dump;
using readertest::HasError;
using readertest::Mb;

namespace {

// The same document three times, as UTF-8, UTF-16 and CP932 bytes. A change to one must be made in
// the other two and in kSampleTree, or the encodings no longer compare.
const char kSampleU8[] =
    "<?xml version=\"1.0\"?>\r\n<日本 属性=\"値\" b='ソ'>\r\n  <子>テキスト &amp; 表ヂ</子>\r\n"
    "  <空/>\r\n</日本>\r\n";
const char16_t kSample16[] =
    u"<?xml version=\"1.0\"?>\r\n<日本 属性=\"値\" b='ソ'>\r\n  <子>テキスト &amp; 表ヂ</子>\r\n"
    u"  <空/>\r\n</日本>\r\n";
// Octal escapes end after three digits, so "\203a" is two bytes, where a hex escape would take the
// "a" as a further digit. ソ and 表 have the backslash as trail byte, and 本 has "{", so a reading
// that takes trail bytes for characters of their own shows up here.
const char kSampleMb[] =
    "<?xml version=\"1.0\"?>\r\n<\223\372\226{ \221\256\220\253=\"\222l\" b='\203\\'>\r\n"
    "  <\216q>\203e\203L\203X\203g &amp; \225\\\203a</\216q>\r\n  <\213\363/>\r\n"
    "</\223\372\226{>\r\n";
// The expected dump is in CP932 for each string type. The double quotes around attribute values
// are gone, while the single quotes stay part of b's value; &amp; is decoded, and the line breaks
// between tags leave no items.
const char kSampleTree[] =
    "xml?(version=1.0) \223\372\226{(\221\256\220\253=\222l,b='\203\\')"
    "{\216q='\203e\203L\203X\203g & \225\\\203a' \213\363}";

// Writes the low byte first whatever the host's byte order, and adds no mark: 日, U+65E5, becomes
// E5 65.
std::string Utf16Le(const std::u16string& s) {
    std::string out;
    for (char16_t ch : s) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
    return out;
}

class ReaderLoad : public ::testing::TestWithParam<TreeKind> {
  protected:
    void SetUp() override {
        char szTemplate[] = "/tmp/vorntag-read-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szTemplate));
        m_strDir = szTemplate;
    }
    // rmdir removes only an empty directory, so a file made in m_strDir has to be listed in
    // m_paths. A name written twice is listed twice; its second unlink fails and is ignored.
    void TearDown() override {
        for (const std::string& strPath : m_paths) unlink(strPath.c_str());
        rmdir(m_strDir.c_str());
    }
    // Replaces a file of the same name, which lets loops reuse one name. The checks are EXPECT
    // because ASSERT needs a function returning void.
    std::string Write(const std::string& strName, const std::string& strBytes) {
        std::string strPath = m_strDir + "/" + strName;
        FILE* f = fopen(strPath.c_str(), "wb");
        EXPECT_NE(nullptr, f);
        if (f) {
            EXPECT_EQ(strBytes.size(), fwrite(strBytes.data(), 1, strBytes.size(), f));
            fclose(f);
        }
        m_paths.push_back(strPath);
        return strPath;
    }
    // Going through Write empties an earlier file and lists the path for TearDown; ftruncate then
    // sets the length without writing data.
    std::string Sparse(const std::string& strName, long long nBytes) {
        std::string strPath = Write(strName, "");
        int fd = open(strPath.c_str(), O_WRONLY);
        EXPECT_LE(0, fd);
        EXPECT_EQ(0, ftruncate(fd, static_cast<off_t>(nBytes))) << strerror(errno);
        close(fd);
        return strPath;
    }

    std::string m_strDir;
    std::vector<std::string> m_paths;
};

struct FileCase {
    const char* pszWhat;
    VORNTAG_STRTYPE eType;
    std::string strBytes;
};

// A file whose measured length is off by nDelta bytes, as when it changes while being read.
class MismeasuredFile : public CFile {
  public:
    explicit MismeasuredFile(long long nDelta) : m_nDelta(nDelta) {}
    // The sum is signed so that a negative delta shortens the length. A delta below minus the real
    // length would wrap to a huge unsigned value.
    unsigned long long GetLength() const override {
        return static_cast<unsigned long long>(static_cast<long long>(CFile::GetLength()) +
                                               m_nDelta);
    }

  private:
    long long m_nDelta;
};

// A file whose every read fails with the given message.
class FailingFile : public CFile {
  public:
    explicit FailingFile(const CString& strMessage) : m_strMessage(strMessage) {}
    // Opening and measuring still work as in CFile, so the failure comes in the middle of a load.
    unsigned int Read(void*, unsigned int) override { throw CFileException(EIO, m_strMessage); }

  private:
    CString m_strMessage;
};

}  // namespace

VORN_ON_BOTH_TREE_KINDS(ReaderLoad);

TEST_P(ReaderLoad, EveryEncodingGivesTheSameTreeAsSetTagString) {
    const std::string strLe = Utf16Le(kSample16);
    // The odd byte at the end is half a UTF-16 unit and must be dropped: read as a character, "<"
    // would be an unfinished tag and "x" would be text after the last tag, both errors.
    const FileCase kCases[] = {
        {"shift-jis", VORNTAG_STRTYPE_MBCS, kSampleMb},
        {"utf-8", VORNTAG_STRTYPE_UTF8, kSampleU8},
        {"utf-8 with mark", VORNTAG_STRTYPE_UTF8, std::string("\xEF\xBB\xBF") + kSampleU8},
        {"utf-16", VORNTAG_STRTYPE_UTF16, strLe},
        {"utf-16 with mark", VORNTAG_STRTYPE_UTF16, "\xFF\xFE" + strLe},
        {"utf-16 odd length", VORNTAG_STRTYPE_UTF16, strLe + "<"},
        {"utf-16 with mark, odd length", VORNTAG_STRTYPE_UTF16, "\xFF\xFE" + strLe + "x"},
    };
    int n = 0;
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        std::string strPath = Write("sample" + std::to_string(n++) + ".xml", c.strBytes);
        KindRoot fromFile(GetParam());
        fromFile->SetStrType(c.eType);
        ASSERT_EQ(1, fromFile->Read(strPath.c_str())) << fromFile->GetVornErrorMessage();
        EXPECT_EQ(kSampleTree, Dump(fromFile.get()));

        KindRoot fromString(GetParam());
        fromString->SetStrType(c.eType);
        // UTF-16 bytes hold zeros that would end a C string at once, so that type is given the
        // CP932 text here. The UTF-8 text keeps its mark, which SetTagString must accept too.
        const char* pszText = c.eType == VORNTAG_STRTYPE_UTF8 ? c.strBytes.c_str() : kSampleMb;
        ASSERT_EQ(1, fromString->SetTagString(pszText));
        EXPECT_EQ(Dump(fromString.get()), Dump(fromFile.get()));

        // A second successful load appends to the children already there, so the dump holds the
        // sample twice.
        ASSERT_EQ(1, fromFile->Read(strPath.c_str()));
        EXPECT_EQ(std::string(kSampleTree) + " " + kSampleTree, Dump(fromFile.get()));
    }
}

TEST_P(ReaderLoad, FileTextEndsAtItsFirstNul) {
    // The length of 8 is given because the string would otherwise stop at the NUL. The <b> behind
    // it is never closed and would fail the load if it were parsed.
    std::string strPath = Write("nul.xml", std::string("<a/>\0<b>", 8));
    KindRoot root(GetParam());
    ASSERT_EQ(1, root->Read(strPath.c_str()));
    EXPECT_EQ("a", Dump(root.get()));
}

TEST_P(ReaderLoad, FailuresBeforeLoadingKeepTheChildren) {
    // These copies own the characters the table points to, so they must outlive it. The directory
    // is a case of its own because opening one for reading can succeed at system level.
    const std::string strDir = m_strDir;
    const std::string strMissing = m_strDir + "/missing.xml";
    const struct {
        const char* pszPath;
        const char* pszMessage;
    } kCases[] = {
        {nullptr, "タグファイルがありません。"},
        {"", "タグファイルがありません。"},
        {strMissing.c_str(), "タグファイルがオープンできません。"},
        {strDir.c_str(), "タグファイルがオープンできません。"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszPath ? c.pszPath : "(null)");
        KindRoot root(GetParam());
        root->AddItem("old", VORNTAG_TAGMODE_TAG);
        EXPECT_EQ(0, root->Read(c.pszPath));
        EXPECT_EQ(1u, root->GetItemCount());
        EXPECT_TRUE(HasError(root.get(), "", Mb(c.pszMessage)));
    }
}

TEST_P(ReaderLoad, FailedBuildsClearTheTree) {
    const struct {
        const char* pszBytes;
        int nType;
        const char* pszCode;
        std::string strMessage;
    } kCases[] = {
        {"", 1, "ETAG010", Mb("タグが存在しません。")},
        {"\xEF\xBB\xBF", 2, "ETAG050", Mb("タグ開始より前にスペース以外の文字列が存在します。")},
        {"<a><b></a>", 1, "ETAG040", Mb("対応するタグが見つかりません。タグ名 = ") + "b"},
        {"<a/>", 7, "", Mb("文字コード種別が不正です。")},
        {"<a/>", 0, "", Mb("文字コード種別が不正です。")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszBytes);
        std::string strPath = Write("bad.xml", c.pszBytes);
        KindRoot root(GetParam());
        root->AddItem("old", VORNTAG_TAGMODE_TAG);
        root->SetStrType(static_cast<VORNTAG_STRTYPE>(c.nType));
        EXPECT_EQ(0, root->Read(strPath.c_str()));
        EXPECT_EQ(0u, root->GetItemCount());
        EXPECT_TRUE(HasError(root.get(), c.pszCode, c.strMessage));
    }
}

TEST_P(ReaderLoad, FilesOfTwoGibibytesOrMoreAreRefused) {
    // Sparse files: nothing of them is read. 4 GiB + 4 would read as 4 bytes if the length
    // were cut to 32 bits.
    for (long long nBytes : {1LL << 31, (1LL << 32) + 4}) {
        SCOPED_TRACE(nBytes);
        std::string strPath = Sparse("big.xml", nBytes);
        KindRoot root(GetParam());
        root->AddItem("old", VORNTAG_TAGMODE_TAG);
        EXPECT_EQ(0, root->Read(strPath.c_str()));
        EXPECT_EQ(1u, root->GetItemCount());
        EXPECT_TRUE(HasError(root.get(), "", Mb("タグファイルが大きすぎます。")));
    }
}

TEST_P(ReaderLoad, ShortReadIsAFileError) {
    std::string strPath = Write("short.xml", "<a/>");
    KindRoot root(GetParam());
    // The file has 4 bytes but claims 14, so the data ends before the measured length.
    MismeasuredFile file(10);
    ASSERT_EQ(1, file.Open(strPath.c_str(), CFile::modeRead));
    EXPECT_EQ(0, CVornTagReader::LoadFile(*root.get(), file));
    EXPECT_EQ(0u, root->GetItemCount());
    EXPECT_STREQ("", root->GetVornErrorCode());
    EXPECT_NE(nullptr, strstr(root->GetVornErrorMessage(), strPath.c_str()));
    // LoadFile closes the file on failure too, while the caller's object still exists.
    EXPECT_EQ(-1, file.GetHandle());
}

TEST_P(ReaderLoad, FileThatGrewIsReadToItsEnd) {
    std::string strText = "<a/>";
    for (int i = 0; i < 30000; ++i) strText += "<b/>";
    std::string strPath = Write("grown.xml", strText + "<c/>");
    // The text is 120008 bytes. The deltas give measured lengths of 120004, just before <c/>, and
    // 20008, the end of the 5002nd tag. Stopping at either would still parse without error, so
    // only the count and the last name show that the rest was read.
    for (long long nDelta : {-4LL, -100000LL}) {
        KindRoot root(GetParam());
        MismeasuredFile file(nDelta);
        ASSERT_EQ(1, file.Open(strPath.c_str(), CFile::modeRead));
        ASSERT_EQ(1, CVornTagReader::LoadFile(*root.get(), file));
        EXPECT_EQ(30002u, root->GetItemCount());
        EXPECT_EQ(CString("c"), root->GetItemName(30001));
    }
}

TEST_P(ReaderLoad, PipeIsReadToItsEnd) {
    std::string strPath = m_strDir + "/pipe";
    ASSERT_EQ(0, mkfifo(strPath.c_str(), 0600));
    // The pipe is not made by Write, so it is listed by hand for TearDown.
    m_paths.push_back(strPath);
    std::string strText;
    for (int i = 0; i < 20000; ++i) strText += "<p/>";
    // Opening a pipe for writing waits for a reader, so the writer needs its own thread. Its 80000
    // bytes exceed the usual Linux pipe buffer of 64 KiB, so they arrive while the reading goes
    // on.
    std::thread writer([&] {
        FILE* f = fopen(strPath.c_str(), "wb");
        if (!f) return;
        fwrite(strText.data(), 1, strText.size(), f);
        fclose(f);
    });
    KindRoot root(GetParam());
    // EXPECT, not ASSERT: returning before join would destroy a running thread object and end the
    // program.
    EXPECT_EQ(1, root->Read(strPath.c_str())) << root->GetVornErrorMessage();
    writer.join();
    EXPECT_EQ(20000u, root->GetItemCount());
}

TEST_P(ReaderLoad, FileErrorMessageIsCutOnACharacterBoundary) {
    std::string strPath = Write("fails.xml", "<a/>");
    std::string strLong;
    for (int i = 0; i < 1000; ++i) strLong += "\203\\";  // ソ, trail byte "\"
    KindRoot root(GetParam());
    root->AddItem("old", VORNTAG_TAGMODE_TAG);
    FailingFile file{CString(strLong)};
    ASSERT_EQ(1, file.Open(strPath.c_str(), CFile::modeRead));
    EXPECT_EQ(0, CVornTagReader::LoadFile(*root.get(), file));
    EXPECT_EQ(1u, root->GetItemCount());
    // The message is 2000 bytes of two-byte characters. The 1022 bytes kept are 511 whole
    // characters; one byte more would leave a lone lead byte. The old child stays, as the failure
    // comes before anything is built.
    EXPECT_TRUE(HasError(root.get(), "", strLong.substr(0, 1022)));
}

TEST_P(ReaderLoad, MessagesInTheUtf8CodePage) {
    readertest::CodePageScope scope("UTF-8");
    KindRoot root(GetParam());
    EXPECT_EQ(0, root->Read(""));
    // Under this code page messages and names are UTF-8, so they are compared with the literals
    // directly, without Mb. Item 0 is the xml declaration, which puts 日本 at index 1.
    EXPECT_STREQ("タグファイルがありません。", root->GetVornErrorMessage());
    std::string strPath = Write("u8.xml", kSampleU8);
    root->SetStrType(VORNTAG_STRTYPE_UTF8);
    ASSERT_EQ(1, root->Read(strPath.c_str()));
    EXPECT_EQ(std::string("日本"), root->GetItemName(1).Str());
}

TEST_P(ReaderLoad, ThreadsReadAtTheSameTime) {
    std::vector<std::string> paths;
    for (int t = 0; t < 4; ++t) {
        std::string strText;
        for (int i = 0; i < 500; ++i)
            strText += "<t" + std::to_string(t) + ">x</t" + std::to_string(t) + ">";
        paths.push_back(Write("t" + std::to_string(t) + ".xml", strText));
    }
    // Sized before the threads start, with one int for each thread, so no two write the same
    // element and no lock is needed. It is read only after the joins.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; paths is complete by now and only
        // read.
        threads.emplace_back([&, t] {
            for (int n = 0; n < 20; ++n) {
                KindRoot root(GetParam());
                // Each file has its own tag name, so items that strayed in from another thread's
                // load would upset the total or the count under that name.
                if (!root->Read(paths[t].c_str()) || root->GetItemCount() != 500 ||
                    root->GetItemMapArrayCount(("t" + std::to_string(t)).c_str()) != 500)
                    ++wrong[t];
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(std::vector<int>(4, 0), wrong);
}
