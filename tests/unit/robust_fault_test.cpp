// Read and Write under real file-system failures that hold for root too: a path below a
// regular file, a directory, /dev/full, an immutable file, an append-only folder (the rename
// fails), a file-size limit, a read error, a file shorter than its measured length and one
// that grows while it is read. Each failure gives 0 with a record, leaves the tree as it was
// and loses no existing file.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RobustChild.h"
#include "TestTree.h"
#include "tree/TagTree.h"
#include "TestFiles.h"

using testfiles::Entries;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

const char kOld[] = "<old>kept</old>\r\n";

// Sets or clears an inode flag (immutable, append-only); false where the file system or the
// process's capabilities do not allow it.
bool SetInodeFlag(const std::string& strPath, int nFlag, bool bOn) {
    int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int nFlags = 0;
    bool bOk = ioctl(fd, FS_IOC_GETFLAGS, &nFlags) == 0;
    if (bOk) {
        nFlags = bOn ? (nFlags | nFlag) : (nFlags & ~nFlag);
        bOk = ioctl(fd, FS_IOC_SETFLAGS, &nFlags) == 0;
    }
    close(fd);
    return bOk;
}

class RobustFault : public ::testing::Test {
  protected:
    void SetUp() override {
        char szDir[] = "/tmp/vorntag-fault-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szDir));
        m_strDir = szDir;
    }
    void TearDown() override {
        for (const std::string& s : m_flagged) {
            SetInodeFlag(s, FS_IMMUTABLE_FL, false);
            SetInodeFlag(s, FS_APPEND_FL, false);
        }
        std::string strCommand = "rm -rf '" + m_strDir + "'";
        EXPECT_EQ(0, system(strCommand.c_str()));
    }
    std::string Path(const std::string& strName) const { return m_strDir + "/" + strName; }

    // A tree with something to write, and its text, to show it is unchanged afterwards.
    static void Fill(CVornTag1* pTree) {
        CVornTag1* p = pTree->AddItem("doc", VORNTAG_TAGMODE_TAG);
        p->AddAttr("id", "1");
        for (int i = 0; i < 200; ++i) {
            p->AddItem("item", VORNTAG_TAGMODE_TAG);
            p->SetItemValue(static_cast<unsigned int>(i), ("value " + std::to_string(i)).c_str());
        }
    }
    static std::string Text(CVornTag1* pTree) {
        CString str;
        EXPECT_EQ(1, pTree->GetTagString(str));
        return str.Str();
    }
    bool Flag(const std::string& strPath, int nFlag) {
        if (!SetInodeFlag(strPath, nFlag, true)) return false;
        m_flagged.push_back(strPath);
        return true;
    }

    // Write must fail with a record and leave the tree and the file at pszExisting as they were.
    void ExpectWriteFails(const std::string& strPath, const std::string& strExisting,
                          const char* pszMessagePart) {
        TreeRoot tree;
        Fill(tree.get());
        const std::string strBefore = Text(tree.get());
        const std::string strOldContent = ReadFile(strExisting);
        EXPECT_EQ(0, tree->Write(strPath.c_str())) << strPath;
        EXPECT_EQ(1, tree->HasVornError());
        EXPECT_STREQ("VornTAG", tree->GetVornErrorSource());
        EXPECT_STREQ("", tree->GetVornErrorCode());
        EXPECT_NE(nullptr, strstr(tree->GetVornErrorMessage(), pszMessagePart))
            << tree->GetVornErrorMessage();
        EXPECT_EQ(strOldContent, ReadFile(strExisting));
        EXPECT_EQ(strBefore, Text(tree.get()));
        EXPECT_EQ(1, CVornTagTree::CheckIndex(*tree.get()));
    }

    // Read must fail with a record, keep the tree's child and leave no half-read children.
    void ExpectReadFails(const std::string& strPath, const char* pszMessagePart) {
        TreeRoot tree;
        tree->AddItem("before", VORNTAG_TAGMODE_TAG);
        EXPECT_EQ(0, tree->Read(strPath.c_str())) << strPath;
        EXPECT_EQ(1, tree->HasVornError());
        EXPECT_STREQ("VornTAG", tree->GetVornErrorSource());
        EXPECT_STREQ("", tree->GetVornErrorCode());
        EXPECT_NE(nullptr, strstr(tree->GetVornErrorMessage(), pszMessagePart))
            << strPath << ": " << tree->GetVornErrorMessage();
        ASSERT_EQ(1u, tree->GetItemCount());
        EXPECT_EQ(CString("before"), tree->GetItemName(0));
        EXPECT_EQ(1, CVornTagTree::CheckIndex(*tree.get()));
    }

    std::string m_strDir;
    std::vector<std::string> m_flagged;
};

// The message the library records when a file cannot be opened, in the system code page.
std::string OpenFailedMessage(bool bWrite) {
    CVornCodeStr text(
        bWrite ? "出力先ファイルがオープンできません。" : "タグファイルがオープンできません。",
        VORNTAG_STRTYPE_UTF8);
    return text.GetString(VORNTAG_STRTYPE_MBCS);
}

}  // namespace

TEST_F(RobustFault, WriteToAPathThatCannotBeOpenedKeepsWhatIsThere) {
    const std::string strFile = Path("file");
    WriteFile(strFile, kOld);
    const std::string strOpen = OpenFailedMessage(true);
    ExpectWriteFails(strFile + "/out.tag", strFile, strOpen.c_str());
    ExpectWriteFails(Path("missing/out.tag"), strFile, strOpen.c_str());
    ASSERT_EQ(0, mkdir(Path("folder").c_str(), 0755));
    ExpectWriteFails(Path("folder"), strFile, strOpen.c_str());
    struct stat st;
    EXPECT_EQ(0, stat(Path("folder").c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(RobustFault, WriteToAFullDeviceFails) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    WriteFile(Path("unrelated"), kOld);
    ExpectWriteFails("/dev/full", Path("unrelated"), strerror(ENOSPC));
}

TEST_F(RobustFault, ImmutableFileIsNotReplaced) {
    const std::string strFile = Path("out.tag");
    WriteFile(strFile, kOld);
    if (!Flag(strFile, FS_IMMUTABLE_FL)) GTEST_SKIP() << "inode flags cannot be set here";
    ExpectWriteFails(strFile, strFile, OpenFailedMessage(true).c_str());
    EXPECT_EQ(std::vector<std::string>{"out.tag"}, Entries(m_strDir));
}

TEST_F(RobustFault, FailedRenameKeepsTheOldFile) {
    // In an append-only folder new files can be made but no name can be replaced or removed.
    ASSERT_EQ(0, mkdir(Path("sub").c_str(), 0755));
    const std::string strFile = Path("sub/out.tag");
    WriteFile(strFile, kOld);
    if (!Flag(Path("sub"), FS_APPEND_FL)) GTEST_SKIP() << "inode flags cannot be set here";
    ExpectWriteFails(strFile, strFile, "rename");
}

TEST_F(RobustFault, FileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
    const std::string strFile = Path("out.tag");
    WriteFile(strFile, kOld);
    // The limit is set in a child, so that it cannot touch this process.
    int nFailed = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {512, 512};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 1;
        int nFailed = 0;
        for (const std::string& strPath : {strFile, Path("new.tag")}) {
            TreeRoot tree;
            Fill(tree.get());
            if (tree->Write(strPath.c_str()) != 0) nFailed |= 2;
            if (!strstr(tree->GetVornErrorMessage(), strerror(EFBIG))) nFailed |= 4;
        }
        if (ReadFile(strFile) != kOld) nFailed |= 8;
        for (const std::string& s : Entries(m_strDir)) {
            if (s != "out.tag" && s != "new.tag") nFailed |= 16;
        }
        return nFailed;
    });
    // 1: no limit; 2: a write succeeded; 4: no size message; 8: old file lost; 16: temp left.
    EXPECT_EQ(0, nFailed);
}

TEST_F(RobustFault, ReadOfWhatCannotBeOpenedKeepsTheTree) {
    const std::string strFile = Path("file");
    WriteFile(strFile, kOld);
    const std::string strOpen = OpenFailedMessage(false);
    ExpectReadFails(strFile + "/in.tag", strOpen.c_str());
    ExpectReadFails(Path("missing.tag"), strOpen.c_str());
    ExpectReadFails(m_strDir, strOpen.c_str());
}

TEST_F(RobustFault, ReadErrorKeepsTheTree) {
    // Reading a process's memory at address 0 fails with EIO.
    if (access("/proc/self/mem", R_OK) != 0) GTEST_SKIP() << "no /proc/self/mem";
    ExpectReadFails("/proc/self/mem", strerror(EIO));
}

TEST_F(RobustFault, FileShorterThanItsLengthKeepsTheTree) {
    // sysfs gives each attribute file the length of a page and far fewer bytes.
    const char* pszPath = "/sys/devices/system/cpu/online";
    struct stat st;
    if (stat(pszPath, &st) != 0 || static_cast<size_t>(st.st_size) <= ReadFile(pszPath).size())
        GTEST_SKIP() << "no sysfs file longer than its content";
    ExpectReadFails(pszPath, pszPath);
}

TEST_F(RobustFault, FileThatGrowsWhileReadIsReadWhole) {
    // A FIFO measures 0 bytes and then delivers the whole document.
    const std::string strFifo = Path("fifo");
    ASSERT_EQ(0, mkfifo(strFifo.c_str(), 0600));
    std::string strDoc = "<doc>";
    for (int i = 0; i < 20000; ++i) strDoc += "<i>" + std::to_string(i) + "</i>";
    strDoc += "</doc>";
    std::thread writer([&] {
        int fd = -1;
        // Non-blocking until the reader opens, so a reader that never comes cannot hang this.
        for (int n = 0; n < 1000 && fd < 0; ++n) {
            fd = open(strFifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        size_t nDone = 0;
        while (nDone < strDoc.size()) {
            ssize_t n = write(fd, strDoc.data() + nDone, strDoc.size() - nDone);
            if (n <= 0) break;
            nDone += static_cast<size_t>(n);
        }
        close(fd);
    });
    TreeRoot tree;
    int r = tree->Read(strFifo.c_str());
    writer.join();
    ASSERT_EQ(1, r) << tree->GetVornErrorMessage();
    ASSERT_EQ(1u, tree->GetItemCount());
    EXPECT_EQ(20000u, tree->Item(0u)->GetItemCount());
    EXPECT_EQ(CString("19999"), tree->Item(0u)->GetItemValue(19999));
}
