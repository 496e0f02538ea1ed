// Write and GetTagString: argument and open failures, refused trees, and the safe replacement
// of an existing file (the old content survives every failure; no temporary file is left).
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ReaderTestUtil.h"
#include "TestTree.h"
#include "frame/RawMemory.h"
#include "tree/TagTree.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "WriterTestUtil.h"

using readertest::HasError;
using readertest::Mb;

using testfiles::ReadFile;
using writertest::KindRoot;

namespace {

const char kOld[] = "old content\r\n";

void WriteBytes(const std::string& strPath, const std::string& strBytes) {
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

// Runs fn in a child process (for privileges and limits that must not touch the test
// process) and returns its exit code, or -1 when it did not exit normally.
int RunInChild(const std::function<int()>& fn) {
    const pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus)) return -1;
    return WEXITSTATUS(nStatus);
}

// A nobody user for the checks that permission bits would not make for root.
const uid_t kNobody = 65534;
const int kSkipped = 77;

int DropToNobody() {
    if (geteuid() != 0) return 1;
    return setgid(kNobody) == 0 && setuid(kNobody) == 0 ? 1 : 0;
}

class WriterSave : public TempDirTest, public ::testing::WithParamInterface<writertest::ETreeKind> {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (HasFatalFailure()) return;
        m_root->AddItem("a", VORNTAG_TAGMODE_TAG);
        m_root->SetItemValue(0u, "x");
    }

    // The names in the folder, to see that no temporary file stayed behind.
    std::vector<std::string> Listing(const std::string& strDir) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(strDir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Many lines, so that the output passes the sink's buffer and any small size limit.
    void MakeBig() {
        CVornTag1* list = m_root->AddItem("list", VORNTAG_TAGMODE_TAG);
        for (int i = 0; i < 20000; ++i) {
            list->AddItem("entry", VORNTAG_TAGMODE_TAG);
            list->SetItemValue(static_cast<unsigned int>(i), "some text");
        }
    }

    KindRoot m_root{GetParam()};
};

WRITER_ON_BOTH_KINDS(WriterSave);

TEST_P(WriterSave, ArgumentAndOpenFailures) {
    KindRoot empty(GetParam());
    EXPECT_EQ(0, empty->Write(""));
    EXPECT_TRUE(HasError(empty.get(), "", Mb("タグが生成されていません。")));
    EXPECT_EQ(0, empty->Write(Path("n").c_str()));
    EXPECT_TRUE(HasError(empty.get(), "", Mb("タグが生成されていません。")));
    EXPECT_FALSE(std::filesystem::exists(Path("n")));

    EXPECT_EQ(0, m_root->Write(""));
    EXPECT_TRUE(HasError(m_root.get(), "", Mb("出力先ファイルパスがありません。")));
    EXPECT_EQ(0, m_root->Write(nullptr));
    EXPECT_TRUE(HasError(m_root.get(), "", Mb("出力先ファイルパスがありません。")));

    WriteBytes(Path("plain"), kOld);
    const std::string kUnopenable[] = {Path("plain") + "/below", Path("missing") + "/x", m_strDir};
    for (const std::string& strPath : kUnopenable) {
        EXPECT_EQ(0, m_root->Write(strPath.c_str())) << strPath;
        EXPECT_TRUE(HasError(m_root.get(), "", Mb("出力先ファイルがオープンできません。")));
    }
    EXPECT_EQ(kOld, ReadFile(Path("plain")));
    EXPECT_EQ(std::vector<std::string>{"plain"}, Listing(m_strDir));
}

TEST_P(WriterSave, StringTypeOutsideTheListTouchesNoFile) {
    WriteBytes(Path("old"), kOld);
    for (int nType : {0, 4, -1}) {
        m_root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
        EXPECT_EQ(0, m_root->Write(Path("old").c_str()));
        EXPECT_TRUE(HasError(m_root.get(), "", Mb("文字コード種別が不正です。")));
        EXPECT_EQ(0, m_root->Write(Path("new").c_str()));
        EXPECT_TRUE(HasError(m_root.get(), "", Mb("文字コード種別が不正です。")));
    }
    EXPECT_EQ(kOld, ReadFile(Path("old")));
    EXPECT_EQ(std::vector<std::string>{"old"}, Listing(m_strDir));
}

// An attribute value that would not read back (a double quote, a ">") refuses the whole
// output, at any depth; other characters go out as they are.
TEST_P(WriterSave, AttributeValuesThatCannotBeReadBackAreRefused) {
    WriteBytes(Path("old"), kOld);
    CVornTag1* deep =
        m_root->Item(0u)->AddItem("b", VORNTAG_TAGMODE_TAG)->AddItem("c", VORNTAG_TAGMODE_TAG);
    deep->AddAttr("fine", "<&' =/?");
    for (const char* pszBad : {"say \"hi\"", "a>b"}) {
        deep->AddAttr("\x95\x5C", pszBad);
        m_root->SetCarigType(VORNTAG_CARIGTYPE_LF);
        const std::string strMessage =
            Mb("属性値に出力できない文字があります。属性名 = ") + "\x95\x5C";
        EXPECT_EQ(0, m_root->Write(Path("old").c_str()));
        EXPECT_TRUE(HasError(m_root.get(), "", strMessage));
        EXPECT_EQ(0, m_root->Write(Path("new").c_str()));
        CString str("junk");
        EXPECT_EQ(0, m_root->GetTagString(str));
        EXPECT_TRUE(HasError(m_root.get(), "", strMessage));
        EXPECT_EQ(CString(""), str);
        EXPECT_EQ(VORNTAG_CARIGTYPE_LF, m_root->GetCarigType());
    }
    EXPECT_EQ(kOld, ReadFile(Path("old")));
    EXPECT_EQ(std::vector<std::string>{"old"}, Listing(m_strDir));

    deep->RemoveAttr("\x95\x5C");
    CString str;
    EXPECT_EQ(1, m_root->GetTagString(str));
    EXPECT_EQ("<a><b><c fine=\"<&' =/?\"></c></b></a>", str.Str());
}

TEST_P(WriterSave, ReplacesAnExistingFileKeepingItsModeAndLinks) {
    const mode_t nOldMask = umask(022);
    EXPECT_EQ(1, m_root->Write(Path("new").c_str()));
    umask(nOldMask);
    struct stat st;
    ASSERT_EQ(0, stat(Path("new").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);

    WriteBytes(Path("old"), kOld);
    ASSERT_EQ(0, chmod(Path("old").c_str(), 0604));
    ASSERT_EQ(0, symlink("old", Path("link").c_str()));
    CString strBefore;
    m_root->GetTagString(strBefore);
    EXPECT_EQ(1, m_root->Write(Path("link").c_str()));
    EXPECT_EQ("<a>x</a>\r\n", ReadFile(Path("old")));
    ASSERT_EQ(0, stat(Path("old").c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
    ASSERT_EQ(0, lstat(Path("link").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ((std::vector<std::string>{"link", "new", "old"}), Listing(m_strDir));

    // Writing changes nothing in the tree.
    CString strAfter;
    m_root->GetTagString(strAfter);
    EXPECT_EQ(strBefore, strAfter);
    EXPECT_EQ(1, CVornTagTree::CheckIndex(*m_root.get()));
    EXPECT_FALSE(m_root->HasVornError());
}

TEST_P(WriterSave, DeviceFullGivesItsOwnError) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    MakeBig();
    for (int nType = 1; nType <= 3; ++nType) {
        m_root->SetStrType(static_cast<VORNTAG_STRTYPE>(nType));
        EXPECT_EQ(0, m_root->Write("/dev/full"));
        EXPECT_TRUE(m_root->HasVornError());
        EXPECT_STREQ("", m_root->GetVornErrorCode());
        EXPECT_NE(nullptr, strstr(m_root->GetVornErrorMessage(), strerror(ENOSPC)))
            << m_root->GetVornErrorMessage();
    }
    // Also when all of the output fits the buffer and the error comes at the close.
    KindRoot small(GetParam());
    small->AddItem("s", VORNTAG_TAGMODE_TAG);
    EXPECT_EQ(0, small->Write("/dev/full"));
    EXPECT_NE(nullptr, strstr(small->GetVornErrorMessage(), strerror(ENOSPC)));
}

TEST_P(WriterSave, PipeIsWrittenDirectly) {
    ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0600));
    std::string strRead;
    std::thread reader([&] {
        std::ifstream in(Path("fifo"), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        strRead = s.str();
    });
    m_root->SetCarigType(VORNTAG_CARIGTYPE_LF);
    EXPECT_EQ(1, m_root->Write(Path("fifo").c_str()));
    reader.join();
    EXPECT_EQ("<a>x</a>\n", strRead);
    EXPECT_EQ(std::vector<std::string>{"fifo"}, Listing(m_strDir));
}

// A file-size limit stops the output in the middle; the old file stays as it was.
TEST_P(WriterSave, FailureInTheMiddleKeepsTheOldFile) {
    MakeBig();
    WriteBytes(Path("old"), kOld);
    const std::string strPath = Path("old");
    const int nResult = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100000;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kSkipped;
        if (m_root->Write(strPath.c_str()) != 0) return 1;
        if (!strstr(m_root->GetVornErrorMessage(), strerror(EFBIG))) return 2;
        return 0;
    });
    if (nResult == kSkipped) GTEST_SKIP() << "no file-size limit";
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(kOld, ReadFile(strPath));
    EXPECT_EQ(std::vector<std::string>{"old"}, Listing(m_strDir));
}

// Without write permission on the file, or without a folder to make the new file in, the
// old file is not replaced. Permission bits bind only an unprivileged user.
TEST_P(WriterSave, FileOrFolderThatMayNotBeWritten) {
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0777));
    const std::string strShut = Path("shut");
    ASSERT_EQ(0, mkdir(strShut.c_str(), 0755));
    const std::string strReadOnly = Path("readonly"), strInShut = strShut + "/inner";
    WriteBytes(strReadOnly, kOld);
    WriteBytes(strInShut, kOld);
    ASSERT_EQ(0, chmod(strReadOnly.c_str(), 0444));
    ASSERT_EQ(0, chmod(strInShut.c_str(), 0666));
    ASSERT_EQ(0, chmod(strShut.c_str(), 0555));
    const std::string strMessage = Mb("出力先ファイルがオープンできません。");
    const int nResult = RunInChild([&] {
        if (!DropToNobody()) return kSkipped;
        if (m_root->Write(strReadOnly.c_str()) != 0) return 1;
        if (m_root->GetVornErrorMessage() != strMessage) return 2;
        if (m_root->Write(strInShut.c_str()) != 0) return 3;
        if (m_root->GetVornErrorMessage() != strMessage) return 4;
        return 0;
    });
    if (nResult == kSkipped) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(0, nResult);
    EXPECT_EQ(kOld, ReadFile(strReadOnly));
    EXPECT_EQ(kOld, ReadFile(strInShut));
    EXPECT_EQ((std::vector<std::string>{"readonly", "shut"}), Listing(m_strDir));
    EXPECT_EQ(std::vector<std::string>{"inner"}, Listing(strShut));
    chmod(strShut.c_str(), 0755);
}

// The render buffers come from the library's raw allocator: when it fails, GetTagString and
// Write pass std::bad_alloc on, the tree and its line-end kind stay as they were and the old
// file stays whole.
TEST_P(WriterSave, RenderBufferFailureLeavesTreeAndFile) {
    MakeBig();
    // A line longer than what a buffer holds without the allocator.
    m_root->AddItem("long", VORNTAG_TAGMODE_TAG);
    m_root->SetItemValue("long", 0, std::string(1000, 'x').c_str());
    WriteBytes(Path("old"), kOld);
    m_root->SetCarigType(VORNTAG_CARIGTYPE_LF);
    CString strBefore;
    ASSERT_EQ(1, m_root->GetTagString(strBefore));
    static int s_nRefused;
    s_nRefused = 0;
    vorn::SetRawFailHook([](size_t) {
        ++s_nRefused;
        return true;
    });
    CString str("kept");
    EXPECT_THROW(m_root->GetTagString(str), std::bad_alloc);
    EXPECT_THROW(m_root->Write(Path("old").c_str()), std::bad_alloc);
    vorn::SetRawFailHook(nullptr);
    EXPECT_LT(0, s_nRefused);
    EXPECT_EQ(CString("kept"), str);
    EXPECT_EQ(VORNTAG_CARIGTYPE_LF, m_root->GetCarigType());
    EXPECT_EQ(kOld, ReadFile(Path("old")));
    EXPECT_EQ(std::vector<std::string>{"old"}, Listing(m_strDir));
    CString strAfter;
    ASSERT_EQ(1, m_root->GetTagString(strAfter));
    EXPECT_EQ(strBefore, strAfter);
}

// A root whose name lookup throws on demand, to interrupt the checks or the rendering after
// them (each looks the name up once).
class ThrowingTag : public CVornTag1 {
  public:
    int m_nThrowAt = 0;  // the call that throws, from 1; 0 for none
    int m_nCalls = 0;
    CString GetItemName(unsigned int nPosition) override {
        if (++m_nCalls == m_nThrowAt) throw std::runtime_error("interrupted");
        return CVornTag1::GetItemName(nPosition);
    }
};

TEST(WriterString, LineEndKindIsRestoredOnEveryPath) {
    ThrowingTag* root = new ThrowingTag;
    root->Initialize("r", VORNTAG_TAGMODE_TAG, 0);
    CString str("junk");
    EXPECT_EQ(1, root->GetTagString(str));
    EXPECT_EQ(CString(""), str);
    root->AddItem("a", VORNTAG_TAGMODE_TAG);
    root->SetCarigType(VORNTAG_CARIGTYPE_CR);
    for (int nThrowAt : {1, 2}) {
        root->m_nCalls = 0;
        root->m_nThrowAt = nThrowAt;
        str = "kept";
        EXPECT_THROW(root->GetTagString(str), std::runtime_error);
        EXPECT_EQ(VORNTAG_CARIGTYPE_CR, root->GetCarigType());
        EXPECT_EQ(CString("kept"), str);
    }
    root->m_nThrowAt = 0;
    EXPECT_EQ(1, root->GetTagString(str));
    EXPECT_EQ(CString("<a></a>"), str);
    EXPECT_EQ(VORNTAG_CARIGTYPE_CR, root->GetCarigType());
    root->Release();
}

}  // namespace
