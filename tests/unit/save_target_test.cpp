// The safe save behind Write and VornSaveFile: a failed save leaves the folder exactly as it
// was, a killed one leaves no temporary file, open descriptors reached by name (/dev/stdout)
// are written through and never renamed over, and a replacement keeps the old file's owner,
// group, mode and extended attributes.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "ReaderTestUtil.h"
#include "RobustChild.h"
#include "TempDirTest.h"
#include "TestFiles.h"
#include "TestTree.h"

using readertest::HasError;
using readertest::Mb;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

const char kOld[] = "old content\r\n";
const char kDoc[] = "<a>x</a>\n";
const uid_t kNobody = 65534;
const gid_t kNogroup = 65534;

std::vector<std::string> Listing(const std::string& strDir) {
    std::vector<std::string> names = testfiles::Entries(strDir);
    std::sort(names.begin(), names.end());
    return names;
}

// Everything in the folder with the size and a hash of its bytes, to see that a failed save
// changed nothing.
std::vector<std::string> Snapshot(const std::string& strDir) {
    std::vector<std::string> state;
    for (const std::string& strName : Listing(strDir)) {
        const std::string strBytes = ReadFile(strDir + "/" + strName);
        state.push_back(strName + ": " + std::to_string(strBytes.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>()(strBytes)));
    }
    return state;
}

ino_t InodeOf(const std::string& strPath) {
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Reason(int nErr) {
    return strerror(nErr);
}

// One element "a" with the text "x", written with LF line ends: kDoc.
void MakeSmall(CVornTag1* pRoot) {
    pRoot->AddItem("a", VORNTAG_TAGMODE_TAG);
    pRoot->SetItemValue(0u, "x");
    pRoot->SetCarigType(VORNTAG_CARIGTYPE_LF);
}

// nItems top-level elements of 25 bytes each.
void MakeBig(CVornTag1* pRoot, int nItems) {
    for (int i = 0; i < nItems; ++i) {
        pRoot->AddItem("entry", VORNTAG_TAGMODE_TAG);
        pRoot->SetItemValue(static_cast<unsigned int>(i), "some text");
    }
    pRoot->SetCarigType(VORNTAG_CARIGTYPE_LF);
}

class WriterSafeSave : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (HasFatalFailure()) return;
        MakeSmall(m_root.get());
    }
    TreeRoot m_root;
};

// A small tmpfs where the system lets the test mount one (root); unmounted at the end.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& strDir, const char* pszSize) : m_strDir(strDir) {
        mkdir(strDir.c_str(), 0755);
        const std::string strOptions = std::string("size=") + pszSize;
        m_bMounted = mount("tmpfs", strDir.c_str(), "tmpfs", 0, strOptions.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_bMounted) umount2(m_strDir.c_str(), MNT_DETACH);
    }
    bool IsMounted() const { return m_bMounted; }

  private:
    std::string m_strDir;
    bool m_bMounted = false;
};

// A full file system, for a new path and an existing one (also reached through a link):
// the save fails with the system's reason and the caller's path, and the folder is exactly as
// it was. Where no tmpfs can be mounted, a file-size limit in a child stands in for it.
TEST_F(WriterSafeSave, FullFileSystemLeavesTheFolderAsItWas) {
    TreeRoot big;
    MakeBig(big.get(), 100000);
    const std::string strSmall = Path("small");
    SmallFileSystem fs(strSmall, "2m");
    const std::string strNew = strSmall + "/new.tag", strOld = strSmall + "/old.tag",
                      strLink = strSmall + "/link";
    WriteFile(strOld, kOld);
    ASSERT_EQ(0, symlink("old.tag", strLink.c_str()));
    const std::vector<std::string> before = Snapshot(strSmall);
    std::string strBytes;
    for (int i = 0; i < 100000; ++i) strBytes += "<entry>some text</entry>\n";

    if (fs.IsMounted()) {
        for (const std::string& strPath : {strNew, strOld, strLink}) {
            EXPECT_EQ(0, big->Write(strPath.c_str())) << strPath;
            const std::string strMessage = big->GetVornErrorMessage();
            EXPECT_NE(std::string::npos, strMessage.find(": " + strPath + ": " + Reason(ENOSPC)))
                << strMessage;
            EXPECT_EQ(before, Snapshot(strSmall)) << strPath;

            char szError[512];
            errno = 0;
            EXPECT_EQ(0, VornSaveFile(strPath.c_str(), strBytes.data(), strBytes.size(), szError,
                                      sizeof szError));
            EXPECT_EQ(ENOSPC, errno);
            EXPECT_EQ("write: " + strPath + ": " + Reason(ENOSPC), std::string(szError));
            EXPECT_EQ(before, Snapshot(strSmall)) << strPath;
        }
        // Nothing of the failed saves holds space: the document that fits goes in.
        EXPECT_EQ(1, m_root->Write(strNew.c_str()));
        EXPECT_EQ(kDoc, ReadFile(strNew));
    } else {
        printf("cannot mount a tmpfs: the full file system is checked with a file-size limit\n");
    }

    const int nFailed = RunInChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100000;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        int nResult = 0;
        for (const std::string& strPath : {strNew + "2", strOld, strLink}) {
            if (big->Write(strPath.c_str()) != 0) nResult |= 2;
            if (!strstr(big->GetVornErrorMessage(), (": " + strPath + ": ").c_str())) nResult |= 4;
            if (!strstr(big->GetVornErrorMessage(), Reason(EFBIG).c_str())) nResult |= 8;
            if (VornSaveFile(strPath.c_str(), strBytes.data(), strBytes.size(), nullptr, 0) != 0 ||
                errno != EFBIG)
                nResult |= 16;
        }
        return nResult;
    });
    EXPECT_EQ(0, nFailed);
    if (fs.IsMounted()) unlink(strNew.c_str());
    EXPECT_EQ(before, Snapshot(strSmall));
}

// True when the process has a descriptor open on a file in the folder (the temporary file).
bool HasFileOpenIn(pid_t pid, const std::string& strDir) {
    const std::string strFds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& strName : testfiles::Entries(strFds)) {
        char sz[4096];
        const ssize_t n = readlink((strFds + "/" + strName).c_str(), sz, sizeof sz - 1);
        if (n > 0 && std::string(sz, static_cast<size_t>(n)).rfind(strDir + "/", 0) == 0)
            return true;
    }
    return false;
}

// A root that stops in the middle of its output and tells the test so through a pipe, so that
// the test can kill the process while the temporary file is open and partly written. It stops
// only once the output file is open: the checks before it visit the same positions.
class StallingTag : public CVornTag1 {
  public:
    int m_fdSignal = -1;
    unsigned int m_nStallAt = 0;
    std::string m_strDir;
    CString GetItemName(unsigned int nPosition) override {
        if (nPosition == m_nStallAt && m_fdSignal >= 0 && HasFileOpenIn(getpid(), m_strDir)) {
            const char c = 's';
            if (write(m_fdSignal, &c, 1) != 1) _exit(3);
            for (;;) pause();
        }
        return CVornTag1::GetItemName(nPosition);
    }
};

bool UnnamedFilesWork(const std::string& strDir) {
    const int fd = open(strDir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// A save killed with SIGKILL in the middle of a large file leaves nothing behind, where the
// file system makes files without a name.
TEST_F(WriterSafeSave, KilledSaveLeavesNoTemporaryFile) {
    if (!UnnamedFilesWork(m_strDir)) {
        printf("no O_TMPFILE in %s: a killed save may leave a temporary file there\n",
               m_strDir.c_str());
        GTEST_SKIP();
    }
    for (bool bReplace : {false, true}) {
        const std::string strPath = Path("big.tag");
        unlink(strPath.c_str());
        if (bReplace) WriteFile(strPath, kOld);
        const std::vector<std::string> before = Snapshot(m_strDir);
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            StallingTag* root = new StallingTag;
            root->Initialize("root", VORNTAG_TAGMODE_TAG, 0);
            MakeBig(root, 40000);
            root->m_fdSignal = fds[1];
            root->m_strDir = m_strDir;
            root->m_nStallAt = 30000;  // some 750 KB written by then
            root->Write(strPath.c_str());
            _exit(2);
        }
        close(fds[1]);
        char c = 0;
        ASSERT_EQ(1, read(fds[0], &c, 1));
        close(fds[0]);
        EXPECT_TRUE(HasFileOpenIn(pid, m_strDir)) << "the save is not under way";
        kill(pid, SIGKILL);
        int nStatus = 0;
        ASSERT_EQ(pid, waitpid(pid, &nStatus, 0));
        EXPECT_TRUE(WIFSIGNALED(nStatus));
        EXPECT_EQ(before, Snapshot(m_strDir)) << (bReplace ? "replacing" : "new file");
    }
}

// How standard output is set up in the child before it writes.
enum class Out { kTruncatedFile, kAppendedFile, kPipe, kNull };

struct OutCase {
    Out eOut;
    const char* pszWhat;
};

// Write to a path that names the process's own standard output writes through it: after what
// the program printed before and before what it prints after, into the same open file (no
// rename, no truncation), whatever standard output is and however the path reaches it.
TEST_F(WriterSafeSave, StandardOutputByNameIsWrittenThrough) {
    ASSERT_EQ(0, symlink("/dev/stdout", Path("to-stdout").c_str()));
    ASSERT_EQ(0, symlink("to-stdout", Path("to-link").c_str()));
    const std::string kNames[] = {"/dev/stdout",    "/dev/fd/1",       "/proc/self/fd/1",
                                  "/proc/PID/fd/1", Path("to-stdout"), Path("to-link")};
    const OutCase kCases[] = {{Out::kTruncatedFile, "a file (>)"},
                              {Out::kAppendedFile, "a file (>>)"},
                              {Out::kPipe, "a pipe"},
                              {Out::kNull, "/dev/null"}};
    struct stat stNull;
    ASSERT_EQ(0, stat("/dev/null", &stNull));
    for (const OutCase& out : kCases) {
        for (const std::string& strName : kNames) {
            for (bool bBytes : {false, true}) {
                const std::string strWhat =
                    strName + " to " + out.pszWhat + (bBytes ? ", VornSaveFile" : ", Write");
                const std::string strFile = Path("out.txt");
                WriteFile(strFile, "earlier\n");
                const ino_t nInode = InodeOf(strFile);
                int fdsPipe[2] = {-1, -1};
                if (out.eOut == Out::kPipe) {
                    ASSERT_EQ(0, pipe(fdsPipe));
                }
                // The child must not inherit output of this process still in the buffer.
                fflush(stdout);
                const int nFailed = RunInChild([&] {
                    int fd = -1;
                    if (out.eOut == Out::kTruncatedFile)
                        fd = open(strFile.c_str(), O_WRONLY | O_TRUNC);
                    if (out.eOut == Out::kAppendedFile)
                        fd = open(strFile.c_str(), O_WRONLY | O_APPEND);
                    if (out.eOut == Out::kNull) fd = open("/dev/null", O_WRONLY);
                    if (out.eOut == Out::kPipe) {
                        close(fdsPipe[0]);
                        fd = fdsPipe[1];
                    }
                    if (fd < 0 || dup2(fd, STDOUT_FILENO) != STDOUT_FILENO) return 1;
                    close(fd);
                    std::string strPath = strName;
                    if (strPath == "/proc/PID/fd/1")
                        strPath = "/proc/" + std::to_string(getpid()) + "/fd/1";
                    printf("before\n");  // left in the buffer of stdout until the save
                    int nResult = 0;
                    const int r =
                        bBytes ? VornSaveFile(strPath.c_str(), kDoc, strlen(kDoc), nullptr, 0)
                               : m_root->Write(strPath.c_str());
                    if (r != 1) nResult |= 2;
                    if (write(STDOUT_FILENO, "after\n", 6) != 6) nResult |= 4;
                    close(STDOUT_FILENO);
                    return nResult;
                });
                std::string strPiped;
                if (out.eOut == Out::kPipe) {
                    close(fdsPipe[1]);
                    char buf[256];
                    ssize_t n;
                    while ((n = read(fdsPipe[0], buf, sizeof buf)) > 0)
                        strPiped.append(buf, static_cast<size_t>(n));
                    close(fdsPipe[0]);
                }
                EXPECT_EQ(0, nFailed) << strWhat;
                const std::string strWritten = std::string("before\n") + kDoc + "after\n";
                switch (out.eOut) {
                    case Out::kTruncatedFile:
                        EXPECT_EQ(strWritten, ReadFile(strFile)) << strWhat;
                        break;
                    case Out::kAppendedFile:
                        EXPECT_EQ("earlier\n" + strWritten, ReadFile(strFile)) << strWhat;
                        break;
                    case Out::kPipe:
                        EXPECT_EQ(strWritten, strPiped) << strWhat;
                        break;
                    case Out::kNull:
                        EXPECT_EQ("earlier\n", ReadFile(strFile)) << strWhat;
                        break;
                }
                // The same file, not a new one renamed over it.
                EXPECT_EQ(nInode, InodeOf(strFile)) << strWhat;
                struct stat st;
                ASSERT_EQ(0, stat("/dev/null", &st));
                EXPECT_TRUE(S_ISCHR(st.st_mode) && st.st_rdev == stNull.st_rdev) << strWhat;
                EXPECT_EQ((std::vector<std::string>{"out.txt", "to-link", "to-stdout"}),
                          Listing(m_strDir))
                    << strWhat;
            }
        }
    }
}

// Many threads saving different documents to one path at once, new or existing: every save
// succeeds, the file is one of the documents whole, and no temporary file stays.
TEST_F(WriterSafeSave, ConcurrentSavesToOnePathNeverTear) {
    const int kThreads = 16;
    const std::string strPath = Path("shared.tag");
    std::vector<std::unique_ptr<TreeRoot>> trees;
    for (int i = 0; i < kThreads; ++i) {
        trees.push_back(std::make_unique<TreeRoot>());
        MakeBig(trees.back()->get(), 2000 + i);
    }
    for (int nRound = 0; nRound < 6; ++nRound) {
        if (nRound % 2 == 0) unlink(strPath.c_str());
        std::atomic<int> nReady{0}, nSaved{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                ++nReady;
                while (nReady.load() < kThreads) std::this_thread::yield();
                if (i % 2 == 0) {
                    nSaved += trees[static_cast<size_t>(i)]->get()->Write(strPath.c_str());
                } else {
                    std::string strBytes;
                    for (int n = 0; n < 2000 + i; ++n) strBytes += "<entry>some text</entry>\n";
                    nSaved +=
                        VornSaveFile(strPath.c_str(), strBytes.data(), strBytes.size(), nullptr, 0);
                }
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(kThreads, nSaved.load());
        const std::string strNow = ReadFile(strPath);
        // Every document has a distinct number of lines.
        const size_t nLines = static_cast<size_t>(std::count(strNow.begin(), strNow.end(), '\n'));
        EXPECT_TRUE(nLines >= 2000 && nLines < 2000 + kThreads) << nLines;
        std::string strExpected;
        for (size_t n = 0; n < nLines; ++n) strExpected += "<entry>some text</entry>\n";
        EXPECT_EQ(strExpected, strNow);
        EXPECT_EQ(std::vector<std::string>{"shared.tag"}, Listing(m_strDir));
    }
}

// A pipe whose reader is gone fails the save with the system's reason, once the process
// ignores SIGPIPE.
TEST_F(WriterSafeSave, PipeWithoutAReaderFailsWithItsReason) {
    TreeRoot big;
    MakeBig(big.get(), 10000);
    const int nFailed = RunInChild([&] {
        signal(SIGPIPE, SIG_IGN);
        int fds[2];
        if (pipe(fds) != 0) return 1;
        close(fds[0]);
        const std::string strPath = "/dev/fd/" + std::to_string(fds[1]);
        int nResult = 0;
        if (big->Write(strPath.c_str()) != 0) nResult |= 2;
        if (big->GetVornErrorMessage() != "write: " + strPath + ": " + Reason(EPIPE)) nResult |= 4;
        char szError[256];
        if (VornSaveFile(strPath.c_str(), "b", 1, szError, sizeof szError) != 0 || errno != EPIPE)
            nResult |= 8;
        if ("write: " + strPath + ": " + Reason(EPIPE) != szError) nResult |= 16;
        return nResult;
    });
    EXPECT_EQ(0, nFailed);
}

// A descriptor of another process reached through /proc is written directly: the file it is
// open on gets the new content in place.
TEST_F(WriterSafeSave, DescriptorOfAnotherProcessIsWrittenDirectly) {
    const std::string strFile = Path("theirs.txt");
    WriteFile(strFile, "their old content, longer than the new\n");
    const ino_t nInode = InodeOf(strFile);
    const int fd = open(strFile.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string strPath = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
    const int nFailed = RunInChild([&] { return m_root->Write(strPath.c_str()) == 1 ? 0 : 1; });
    close(fd);
    EXPECT_EQ(0, nFailed);
    EXPECT_EQ(kDoc, ReadFile(strFile));
    EXPECT_EQ(nInode, InodeOf(strFile));
    EXPECT_EQ(std::vector<std::string>{"theirs.txt"}, Listing(m_strDir));
}

// Root replacing another user's file keeps its owner, group and mode.
TEST_F(WriterSafeSave, ReplacementKeepsOwnerGroupAndMode) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    for (bool bBytes : {false, true}) {
        const std::string strPath = Path(bBytes ? "bytes.tag" : "tree.tag");
        WriteFile(strPath, kOld);
        ASSERT_EQ(0, chown(strPath.c_str(), kNobody, kNogroup));
        ASSERT_EQ(0, chmod(strPath.c_str(), 02640));
        const int r = bBytes ? VornSaveFile(strPath.c_str(), kDoc, strlen(kDoc), nullptr, 0)
                             : m_root->Write(strPath.c_str());
        EXPECT_EQ(1, r);
        EXPECT_EQ(kDoc, ReadFile(strPath));
        struct stat st;
        ASSERT_EQ(0, stat(strPath.c_str(), &st));
        EXPECT_EQ(kNobody, st.st_uid) << strPath;
        EXPECT_EQ(kNogroup, st.st_gid) << strPath;
        EXPECT_EQ(02640u, st.st_mode & 07777) << strPath;
    }
}

// The binary form of a POSIX access ACL (system.posix_acl_access): a version, then entries of
// tag, permissions and id, sorted by tag and id.
std::string AccessAcl(uid_t nUser) {
    struct Entry {
        uint16_t nTag, nPerm;
        uint32_t nId;
    };
    const uint32_t nVersion = 2;
    const uint32_t kUndefined = 0xFFFFFFFFu;
    const Entry entries[] = {{0x01, 6, kUndefined},   // owner rw
                             {0x02, 4, nUser},        // the named user r
                             {0x04, 4, kUndefined},   // owning group r
                             {0x10, 4, kUndefined},   // mask r
                             {0x20, 0, kUndefined}};  // others none
    std::string str(reinterpret_cast<const char*>(&nVersion), sizeof nVersion);
    str.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return str;
}

std::string AttributeOf(const std::string& strPath, const char* pszName) {
    char buf[1024];
    const ssize_t n = getxattr(strPath.c_str(), pszName, buf, sizeof buf);
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<size_t>(n));
}

// A replacement keeps the old file's extended attributes, an access ACL among them.
TEST_F(WriterSafeSave, ReplacementKeepsExtendedAttributesAndAcl) {
    const std::string strPath = Path("attrs.tag");
    for (bool bBytes : {false, true}) {
        WriteFile(strPath, kOld);
        if (setxattr(strPath.c_str(), "user.vorntag", "kept", 4, 0) != 0) {
            printf("no user.* extended attributes in %s (%s): not checked\n", m_strDir.c_str(),
                   strerror(errno));
            GTEST_SKIP();
        }
        const std::string strAcl = AccessAcl(kNobody);
        const bool bAcl = setxattr(strPath.c_str(), "system.posix_acl_access", strAcl.data(),
                                   strAcl.size(), 0) == 0;
        if (!bAcl) printf("no ACLs in %s (%s): not checked\n", m_strDir.c_str(), strerror(errno));
        struct stat stOld;
        ASSERT_EQ(0, stat(strPath.c_str(), &stOld));
        const int r = bBytes ? VornSaveFile(strPath.c_str(), kDoc, strlen(kDoc), nullptr, 0)
                             : m_root->Write(strPath.c_str());
        EXPECT_EQ(1, r);
        EXPECT_EQ(kDoc, ReadFile(strPath));
        EXPECT_EQ("kept", AttributeOf(strPath, "user.vorntag"));
        if (bAcl) {
            EXPECT_EQ(strAcl, AttributeOf(strPath, "system.posix_acl_access"));
        }
        struct stat st;
        ASSERT_EQ(0, stat(strPath.c_str(), &st));
        EXPECT_EQ(stOld.st_mode, st.st_mode);
        EXPECT_EQ(std::vector<std::string>{"attrs.tag"}, Listing(m_strDir));
    }
}

// A folder's default ACL goes to new files, not to a replacement of a file without an ACL.
TEST_F(WriterSafeSave, ReplacementTakesNoAclFromTheFolder) {
    const std::string strPath = Path("plain.tag");
    WriteFile(strPath, kOld);
    ASSERT_EQ(0, chmod(strPath.c_str(), 0644));
    const std::string strAcl = AccessAcl(kNobody);
    if (setxattr(m_strDir.c_str(), "system.posix_acl_default", strAcl.data(), strAcl.size(), 0) !=
        0) {
        printf("no default ACLs in %s (%s): not checked\n", m_strDir.c_str(), strerror(errno));
        GTEST_SKIP();
    }
    for (bool bBytes : {false, true}) {
        const int r = bBytes ? VornSaveFile(strPath.c_str(), kDoc, strlen(kDoc), nullptr, 0)
                             : m_root->Write(strPath.c_str());
        EXPECT_EQ(1, r);
        EXPECT_EQ("(none)", AttributeOf(strPath, "system.posix_acl_access"));
        struct stat st;
        ASSERT_EQ(0, stat(strPath.c_str(), &st));
        EXPECT_EQ(0644u, st.st_mode & 07777);
    }
    // A new file does take it.
    EXPECT_EQ(1, m_root->Write(Path("new.tag").c_str()));
    EXPECT_EQ(strAcl, AttributeOf(Path("new.tag"), "system.posix_acl_access"));
}

// The replacement is a new file under the old name: another hard link to the old file keeps
// the old content (as the documentation says).
TEST_F(WriterSafeSave, HardLinksToTheOldFileKeepTheOldContent) {
    WriteFile(Path("file"), kOld);
    ASSERT_EQ(0, link(Path("file").c_str(), Path("twin").c_str()));
    EXPECT_EQ(1, m_root->Write(Path("file").c_str()));
    EXPECT_EQ(kDoc, ReadFile(Path("file")));
    EXPECT_EQ(kOld, ReadFile(Path("twin")));
}

// A link that leads nowhere yet makes the file it leads to, as opening it would; the link
// stays a link. A relative link is taken from the folder that holds it.
TEST_F(WriterSafeSave, DanglingLinkMakesTheFileItLeadsTo) {
    ASSERT_EQ(0, mkdir(Path("sub").c_str(), 0755));
    ASSERT_EQ(0, symlink("made", Path("link").c_str()));
    ASSERT_EQ(0, symlink("../made-too", Path("sub/link").c_str()));
    EXPECT_EQ(1, m_root->Write(Path("link").c_str()));
    EXPECT_EQ(1, VornSaveFile(Path("sub/link").c_str(), "b", 1, nullptr, 0));
    EXPECT_EQ(kDoc, ReadFile(Path("made")));
    EXPECT_EQ("b", ReadFile(Path("made-too")));
    struct stat st;
    ASSERT_EQ(0, lstat(Path("link").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ((std::vector<std::string>{"link", "made", "made-too", "sub"}), Listing(m_strDir));
    EXPECT_EQ(std::vector<std::string>{"link"}, Listing(Path("sub")));
}

TEST_F(WriterSafeSave, SaveFileWritesTheBytesAsWriteWould) {
    const mode_t nOldMask = umask(022);
    const std::string strBytes("\xEF\xBB\xBF<a>\0</a>\r\n", 13);
    EXPECT_EQ(1, VornSaveFile(Path("new").c_str(), strBytes.data(), strBytes.size(), nullptr, 0));
    umask(nOldMask);
    EXPECT_EQ(strBytes, ReadFile(Path("new")));
    struct stat st;
    ASSERT_EQ(0, stat(Path("new").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);

    ASSERT_EQ(0, chmod(Path("new").c_str(), 0604));
    EXPECT_EQ(1, VornSaveFile(Path("new").c_str(), "", 0, nullptr, 0));
    EXPECT_EQ("", ReadFile(Path("new")));
    ASSERT_EQ(0, stat(Path("new").c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
    EXPECT_EQ(1, VornSaveFile(Path("empty").c_str(), nullptr, 0, nullptr, 0));
    EXPECT_EQ((std::vector<std::string>{"empty", "new"}), Listing(m_strDir));
}

// Failures give 0, errno the system's reason and "op: path: reason" naming the caller's path,
// cut to the buffer and terminated; nothing on disk changes.
TEST_F(WriterSafeSave, SaveFileErrorsGiveErrnoAndAMessageNamingThePath) {
    WriteFile(Path("plain"), kOld);
    struct Case {
        std::string strPath;
        int nErr;
    };
    const Case kCases[] = {{Path("missing") + "/x", ENOENT},
                           {Path("plain") + "/x", ENOTDIR},
                           {m_strDir, EISDIR},
                           {"", ENOENT}};
    for (const Case& c : kCases) {
        char szError[512];
        memset(szError, 'z', sizeof szError);
        errno = 0;
        EXPECT_EQ(0, VornSaveFile(c.strPath.c_str(), "b", 1, szError, sizeof szError)) << c.strPath;
        EXPECT_EQ(c.nErr, errno) << c.strPath;
        EXPECT_EQ("open: " + c.strPath + ": " + Reason(c.nErr), std::string(szError));
    }
    errno = 0;
    EXPECT_EQ(0, VornSaveFile(nullptr, "b", 1, nullptr, 0));
    EXPECT_EQ(ENOENT, errno);

    char szError[512];
    errno = 0;
    EXPECT_EQ(0, VornSaveFile(Path("n").c_str(), nullptr, 1, szError, sizeof szError));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ("write: " + Path("n") + ": " + Reason(EINVAL), std::string(szError));

    // Cut to fit, always terminated.
    const std::string strFull = "open: " + m_strDir + ": " + Reason(EISDIR);
    char szSmall[12];
    memset(szSmall, 'z', sizeof szSmall);
    EXPECT_EQ(0, VornSaveFile(m_strDir.c_str(), "b", 1, szSmall, sizeof szSmall));
    EXPECT_EQ(strFull.substr(0, sizeof szSmall - 1), std::string(szSmall));
    szSmall[0] = 'z';
    EXPECT_EQ(0, VornSaveFile(m_strDir.c_str(), "b", 1, szSmall, 1));
    EXPECT_EQ('\0', szSmall[0]);

    EXPECT_EQ((std::vector<std::string>{"plain"}), Listing(m_strDir));
    EXPECT_EQ(kOld, ReadFile(Path("plain")));
}

// A file that may not be written is not replaced, by Write (with its own message) nor by
// VornSaveFile (EACCES); permission bits bind only an unprivileged user.
TEST_F(WriterSafeSave, FileThatMayNotBeWrittenIsKept) {
    ASSERT_EQ(0, chmod(m_strDir.c_str(), 0777));
    const std::string strPath = Path("readonly");
    WriteFile(strPath, kOld);
    ASSERT_EQ(0, chmod(strPath.c_str(), 0444));
    const int nFailed = RunInChild([&] {
        if (geteuid() == 0 && (setgid(kNogroup) != 0 || setuid(kNobody) != 0)) return 1;
        int nResult = 0;
        if (m_root->Write(strPath.c_str()) != 0) nResult |= 2;
        if (!HasError(m_root.get(), "", Mb("出力先ファイルがオープンできません。"))) nResult |= 4;
        char szError[256];
        if (VornSaveFile(strPath.c_str(), "b", 1, szError, sizeof szError) != 0) nResult |= 8;
        if (errno != EACCES) nResult |= 16;
        if ("open: " + strPath + ": " + Reason(EACCES) != szError) nResult |= 32;
        return nResult;
    });
    EXPECT_EQ(0, nFailed);
    EXPECT_EQ(kOld, ReadFile(strPath));
    EXPECT_EQ(std::vector<std::string>{"readonly"}, Listing(m_strDir));
}

}  // namespace
