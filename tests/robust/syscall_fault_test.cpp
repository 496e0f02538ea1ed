// Every file call that Read and Write make, failing, interrupted or transferring less than
// asked. This executable defines the C library's open, openat, read, write, close, rename,
// renameat, linkat, fsync, fchmod, fstat, fstatat, fcntl's copies of a descriptor and the
// extended-attribute calls itself (the library is linked in statically, so its calls land
// here); each passes through to the real call unless a test armed it to act on its Nth use.
// It can also refuse files without a name (O_TMPFILE), as some file systems do, so that both
// ways of making the temporary file are run.
//
// A failure must give 0 with a record, keep the tree, and keep an existing file whole (or, for
// a failure after the new file is in place that may pass, such as the folder's flush, give 1
// with the new file whole); no temporary file may be left. Interrupted and short transfers must
// not change the result at all.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tree/TagTree.h"
#include "BareRoot.h"
#include "TestFiles.h"

using baretest::Root;
using testfiles::Entries;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

enum class Call { kOpen, kRead, kWrite, kClose, kRename, kLink, kFsync, kFchmod, kFstat, kXattr };
// kOther: an open that creates a file gives a descriptor of another file instead.
enum class Mode { kFail, kInterrupt, kShort, kOther };

const char* NameOf(Call c) {
    static const char* const kNames[] = {"open", "read",  "write",  "close", "rename",
                                         "link", "fsync", "fchmod", "fstat", "xattr"};
    return kNames[static_cast<int>(c)];
}

struct Injection {
    bool bArmed = false;
    Call eCall = Call::kOpen;
    Mode eMode = Mode::kFail;
    int nNth = 0;
    int nSeen = 0;
    bool bHit = false;
    // Whether the call that was hit worked on a directory (a folder flush after the rename).
    bool bHitDirectory = false;
    // Whether it closed a file that had been flushed already, so that nothing could be lost.
    bool bHitFlushed = false;
};
Injection g_injection;

// Refuses files without a name, as a file system without O_TMPFILE does.
bool g_bRefuseUnnamed = false;
// The file that an open of Mode::kOther gives.
std::string g_strDecoy;

// A file that the next linkat makes first, as another process saving the same new file would.
std::string g_strMadeBeforeLink;

// The calls made while logging, in order, with what they worked on and whether they worked.
struct Logged {
    Call eCall;
    bool bDirectory;
    bool bOk;
};
bool g_bLogging = false;
std::vector<Logged> g_log;

// Files that an fsync flushed, by device and inode.
std::set<std::pair<dev_t, ino_t>> g_flushed;

template <typename F>
F RealFunction(const char* pszName) {
    void* p = dlsym(RTLD_NEXT, pszName);
    if (!p) abort();
    return reinterpret_cast<F>(p);
}

#define REAL(name) static auto real = RealFunction<decltype(&::name)>(#name)

bool StatOf(int fd, struct stat& st) {
    REAL(fstat);
    return fd >= 0 && real(fd, &st) == 0;
}

bool IsDirectory(int fd) {
    struct stat st;
    return StatOf(fd, st) && S_ISDIR(st.st_mode);
}

bool IsFlushed(int fd) {
    struct stat st;
    return StatOf(fd, st) && g_flushed.count({st.st_dev, st.st_ino}) > 0;
}

// True when this call is the one to act on.
bool Take(Call c, int fd = -1) {
    Injection& in = g_injection;
    if (!in.bArmed || in.eCall != c || ++in.nSeen != in.nNth) return false;
    in.bHit = true;
    in.bHitDirectory = fd >= 0 && IsDirectory(fd);
    in.bHitFlushed = c == Call::kClose && IsFlushed(fd);
    return true;
}

Mode TakenMode() {
    return g_injection.eMode;
}

// Notes the result of a call that was let through; returns it.
template <typename R>
R Log(Call c, int fd, R r) {
    if (g_bLogging) {
        const int nErr = errno;
        g_log.push_back(Logged{c, IsDirectory(fd), r >= 0});
        errno = nErr;
    }
    return r;
}

bool IsUnnamed(int nFlags) {
    return (nFlags & O_TMPFILE) == O_TMPFILE;
}

mode_t ModeArgument(int nFlags, va_list ap) {
    return nFlags & O_CREAT || IsUnnamed(nFlags) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

// One of the opens: fails, is interrupted or yields the decoy when it is the one armed. A
// copy of a descriptor counts as an open (of the file the copy is meant to be of), one that
// the system never interrupts.
template <typename Real>
int Open(bool bUnnamed, bool bCreates, bool bCopy, Real real) {
    if (bUnnamed && g_bRefuseUnnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const bool bMayTake = (g_injection.eMode != Mode::kOther || bCreates) &&
                          (g_injection.eMode != Mode::kInterrupt || !bCopy);
    if (bMayTake && Take(Call::kOpen)) {
        if (TakenMode() == Mode::kOther) {
            const int fd = real();
            REAL(open);
            const int fdDecoy = real(g_strDecoy.c_str(), O_WRONLY, 0);
            if (fd >= 0 && fdDecoy >= 0) dup2(fdDecoy, fd);
            if (fdDecoy >= 0) close(fdDecoy);
            return fd;
        }
        errno = TakenMode() == Mode::kInterrupt ? EINTR : EMFILE;
        return -1;
    }
    const int fd = real();
    return Log(Call::kOpen, fd, fd);
}

template <typename Real>
int Open(int nFlags, Real real) {
    return Open(IsUnnamed(nFlags), nFlags & O_CREAT || IsUnnamed(nFlags), false, real);
}

}  // namespace

extern "C" int open(const char* pszPath, int nFlags, ...) {
    REAL(open);
    va_list ap;
    va_start(ap, nFlags);
    const mode_t nMode = ModeArgument(nFlags, ap);
    va_end(ap);
    return Open(nFlags, [&] { return real(pszPath, nFlags, nMode); });
}

extern "C" int openat(int fdDir, const char* pszPath, int nFlags, ...) {
    REAL(openat);
    va_list ap;
    va_start(ap, nFlags);
    const mode_t nMode = ModeArgument(nFlags, ap);
    va_end(ap);
    return Open(nFlags, [&] { return real(fdDir, pszPath, nFlags, nMode); });
}

// Every command the library uses takes an integer or nothing; one word is passed on either way.
extern "C" int fcntl(int fd, int nCmd, ...) {
    REAL(fcntl);
    va_list ap;
    va_start(ap, nCmd);
    const long nArg = va_arg(ap, long);
    va_end(ap);
    if (nCmd == F_DUPFD || nCmd == F_DUPFD_CLOEXEC)
        return Open(false, true, true, [&] { return real(fd, nCmd, nArg); });
    return real(fd, nCmd, nArg);
}

extern "C" ssize_t read(int fd, void* pBuf, size_t nCount) {
    REAL(read);
    if (Take(Call::kRead, fd)) {
        if (TakenMode() == Mode::kShort) return real(fd, pBuf, nCount > 1 ? nCount / 2 : nCount);
        errno = TakenMode() == Mode::kInterrupt ? EINTR : EIO;
        return -1;
    }
    return real(fd, pBuf, nCount);
}

extern "C" ssize_t write(int fd, const void* pBuf, size_t nCount) {
    REAL(write);
    if (Take(Call::kWrite, fd)) {
        if (TakenMode() == Mode::kShort) return real(fd, pBuf, nCount > 1 ? nCount / 2 : nCount);
        errno = TakenMode() == Mode::kInterrupt ? EINTR : ENOSPC;
        return -1;
    }
    return real(fd, pBuf, nCount);
}

extern "C" int close(int fd) {
    REAL(close);
    if (Take(Call::kClose, fd)) {
        // The descriptor is released even when close reports an error.
        real(fd);
        errno = TakenMode() == Mode::kInterrupt ? EINTR : EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int rename(const char* pszOld, const char* pszNew) noexcept {
    REAL(rename);
    if (Take(Call::kRename)) {
        errno = EIO;
        return -1;
    }
    return Log(Call::kRename, -1, real(pszOld, pszNew));
}

extern "C" int renameat(int fdOld, const char* pszOld, int fdNew, const char* pszNew) noexcept {
    REAL(renameat);
    if (Take(Call::kRename)) {
        errno = EIO;
        return -1;
    }
    return Log(Call::kRename, -1, real(fdOld, pszOld, fdNew, pszNew));
}

extern "C" int linkat(int fdOld, const char* pszOld, int fdNew, const char* pszNew,
                      int nFlags) noexcept {
    REAL(linkat);
    if (Take(Call::kLink)) {
        errno = EIO;
        return -1;
    }
    if (!g_strMadeBeforeLink.empty()) {
        WriteFile(g_strMadeBeforeLink, "theirs\n");
        g_strMadeBeforeLink.clear();
    }
    return Log(Call::kLink, -1, real(fdOld, pszOld, fdNew, pszNew, nFlags));
}

extern "C" int fsync(int fd) {
    REAL(fsync);
    if (Take(Call::kFsync, fd)) {
        errno = EIO;
        return -1;
    }
    const int r = real(fd);
    struct stat st;
    if (r == 0 && StatOf(fd, st)) g_flushed.insert({st.st_dev, st.st_ino});
    return Log(Call::kFsync, fd, r);
}

extern "C" int fchmod(int fd, mode_t nMode) noexcept {
    REAL(fchmod);
    if (Take(Call::kFchmod, fd)) {
        errno = EPERM;
        return -1;
    }
    return real(fd, nMode);
}

extern "C" int fstat(int fd, struct stat* pStat) noexcept {
    REAL(fstat);
    if (Take(Call::kFstat, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, pStat);
}

extern "C" int fstatat(int fdDir, const char* pszPath, struct stat* pStat, int nFlags) noexcept {
    REAL(fstatat);
    if (Take(Call::kFstat)) {
        errno = EIO;
        return -1;
    }
    return real(fdDir, pszPath, pStat, nFlags);
}

extern "C" ssize_t llistxattr(const char* pszPath, char* pList, size_t nSize) noexcept {
    REAL(llistxattr);
    if (Take(Call::kXattr)) {
        errno = EIO;
        return -1;
    }
    return real(pszPath, pList, nSize);
}

extern "C" ssize_t lgetxattr(const char* pszPath, const char* pszName, void* pValue,
                             size_t nSize) noexcept {
    REAL(lgetxattr);
    if (Take(Call::kXattr)) {
        errno = EIO;
        return -1;
    }
    return real(pszPath, pszName, pValue, nSize);
}

extern "C" int fsetxattr(int fd, const char* pszName, const void* pValue, size_t nSize,
                         int nFlags) noexcept {
    REAL(fsetxattr);
    if (Take(Call::kXattr, fd)) {
        errno = ENOTSUP;
        return -1;
    }
    return real(fd, pszName, pValue, nSize, nFlags);
}

namespace {

// VORNTAG_FAULT_TRACE=1 prints every run and its result.
const bool g_bTrace = getenv("VORNTAG_FAULT_TRACE") != nullptr;

const Call kAllCalls[] = {Call::kOpen, Call::kRead,  Call::kWrite,  Call::kClose, Call::kRename,
                          Call::kLink, Call::kFsync, Call::kFchmod, Call::kFstat, Call::kXattr};
const char kOld[] = "<old>kept</old>\r\n";
const char kDecoy[] = "decoy\n";
// An extended attribute of the old file, which a replacement keeps.
const char kAttrName[] = "user.vorntag";
const char kAttrValue[] = "kept";
// Items of the document that the reading tests load: big enough for short reads to matter.
const int kReadItems = 1000;

std::string Text(CVornTag1* p) {
    CString str;
    EXPECT_EQ(1, p->GetTagString(str));
    return str.Str();
}

// A document of nItems items; 4000 make about 130 KB.
void Fill(CVornTag1* pTree, int nItems) {
    CVornTag1* p = pTree->AddItem("doc", VORNTAG_TAGMODE_TAG);
    for (int i = 0; i < nItems; ++i) {
        CVornTag1* c = p->AddItem("item", VORNTAG_TAGMODE_TAG);
        c->AddAttr("n", std::to_string(i).c_str());
        p->SetItemValue(static_cast<unsigned int>(i), "value &amp; more");
    }
}

struct Armed {
    Armed(Call c, Mode m, int n) { g_injection = Injection{true, c, m, n, 0, false, false, false}; }
    ~Armed() { g_injection.bArmed = false; }
};

std::string Describe(Call c, Mode m, int n) {
    static const char* const kModes[] = {"failing", "interrupted", "short", "giving another file"};
    return std::string(NameOf(c)) + " call " + std::to_string(n) + " " +
           kModes[static_cast<int>(m)] + (g_bRefuseUnnamed ? ", named temporary file" : "");
}

std::string AttributeOf(const std::string& strPath) {
    char sz[64];
    const ssize_t n = getxattr(strPath.c_str(), kAttrName, sz, sizeof sz);
    return n < 0 ? std::string() : std::string(sz, static_cast<size_t>(n));
}

// Runs the body once with files without a name refused and once with them allowed.
template <typename Body>
void BothWaysOfMakingTheTemporaryFile(Body body) {
    for (bool bRefuse : {false, true}) {
        g_bRefuseUnnamed = bRefuse;
        body();
    }
    g_bRefuseUnnamed = false;
}

class RobustSyscall : public ::testing::Test {
  protected:
    void SetUp() override {
        char szDir[] = "/tmp/vorntag-syscall-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szDir));
        m_strDir = szDir;
        Fill(m_tree.get(), 4000);
        m_strExpected = Text(m_tree.get());
        Root small;
        Fill(small.get(), kReadItems);
        m_strExpectedRead = Text(small.get());
        ASSERT_EQ(1, m_tree->Write((m_strDir + "/reference.tag").c_str()));
        m_strNewFile = ReadFile(m_strDir + "/reference.tag");
        unlink((m_strDir + "/reference.tag").c_str());
        g_strDecoy = m_strDir + "/decoy";
        WriteFile(g_strDecoy, kDecoy);
        m_bAttrs = setxattr(g_strDecoy.c_str(), kAttrName, "x", 1, 0) == 0;
        if (!m_bAttrs) printf("no user.* extended attributes under /tmp: not checked\n");
        removexattr(g_strDecoy.c_str(), kAttrName);
    }
    void TearDown() override {
        g_bRefuseUnnamed = false;
        g_bLogging = false;
        EXPECT_EQ(0, system(("rm -rf '" + m_strDir + "'").c_str()));
    }

    // Runs Write with the nth call of c acting as m; false once a run no longer reaches it.
    bool WriteOnce(Call c, Mode m, int n, bool bReplace, int& nFailures) {
        const std::string strPath = m_strDir + "/out.tag";
        unlink(strPath.c_str());
        if (bReplace) {
            WriteFile(strPath, kOld);
            if (m_bAttrs) setxattr(strPath.c_str(), kAttrName, kAttrValue, strlen(kAttrValue), 0);
        }
        CVornTag1* tree = m_tree.get();
        int r;
        Injection hit;
        {
            Armed armed(c, m, n);
            r = tree->Write(strPath.c_str());
            hit = g_injection;
        }
        const bool bHit = hit.bHit;
        const std::string strWhat = Describe(c, m, n) + (bReplace ? ", replacing" : ", new file");
        if (g_bTrace) fprintf(stderr, "%s: hit %d, result %d\n", strWhat.c_str(), bHit, r);
        EXPECT_EQ(m_strExpected, Text(tree)) << strWhat;
        const std::string strNow = ReadFile(strPath);
        if (r == 1) {
            EXPECT_EQ(m_strNewFile, strNow) << strWhat << ": success with a wrong file";
            // A transfer that failed may have lost bytes; a check of the file that failed
            // proves nothing.
            const bool bLost = c == Call::kWrite || c == Call::kRename || c == Call::kLink ||
                               c == Call::kFstat || (c == Call::kClose && !hit.bHitFlushed);
            EXPECT_FALSE(bHit && m == Mode::kFail && !hit.bHitDirectory && bLost)
                << strWhat << ": a failed transfer or check reported as success";
            EXPECT_FALSE(bHit && m == Mode::kOther) << strWhat << ": written through another file";
            if (bReplace && m_bAttrs && !(bHit && c == Call::kXattr)) {
                EXPECT_EQ(kAttrValue, AttributeOf(strPath)) << strWhat;
            }
        } else {
            ++nFailures;
            EXPECT_TRUE(bHit && (m == Mode::kFail || m == Mode::kOther))
                << strWhat << ": " << tree->GetVornErrorMessage();
            EXPECT_NE(Call::kXattr, c) << strWhat << ": a refused attribute failed the save";
            EXPECT_EQ(1, tree->HasVornError()) << strWhat;
            EXPECT_STREQ("VornTAG", tree->GetVornErrorSource()) << strWhat;
            const std::string strMessage = tree->GetVornErrorMessage();
            EXPECT_NE("", strMessage) << strWhat;
            // A file error names the path the caller gave, never the temporary file.
            if (strMessage.find(": ") != std::string::npos) {
                EXPECT_NE(std::string::npos, strMessage.find(": " + strPath + ": "))
                    << strWhat << ": " << strMessage;
            }
            EXPECT_EQ(std::string::npos, strMessage.find(".tmp")) << strWhat << ": " << strMessage;
            if (bReplace) {
                EXPECT_EQ(kOld, strNow) << strWhat << ": the old file was lost";
            }
        }
        EXPECT_EQ(kDecoy, ReadFile(g_strDecoy)) << strWhat;
        std::vector<std::string> left = Entries(m_strDir);
        std::sort(left.begin(), left.end());
        const std::vector<std::string> kOnlyDecoy = {"decoy"}, kBoth = {"decoy", "out.tag"};
        EXPECT_TRUE(left == kOnlyDecoy || left == kBoth)
            << strWhat << ": a temporary file was left";
        return bHit;
    }

    // Runs Read with the nth call of c acting as m; false once a run no longer reaches it.
    bool ReadOnce(Call c, Mode m, int n, VORNTAG_STRTYPE eType, int& nFailures) {
        const std::string strPath = m_strDir + "/in" + std::to_string(eType) + ".tag";
        Root tree;
        tree->AddItem("before", VORNTAG_TAGMODE_TAG);
        tree->SetStrType(eType);
        int r;
        bool bHit;
        {
            Armed armed(c, m, n);
            r = tree->Read(strPath.c_str());
            bHit = g_injection.bHit;
        }
        const std::string strWhat = Describe(c, m, n) + ", type " + std::to_string(eType);
        if (g_bTrace) fprintf(stderr, "%s: hit %d, result %d\n", strWhat.c_str(), bHit, r);
        if (r == 1) {
            EXPECT_EQ("<before></before>" + m_strExpectedRead, Text(tree.get())) << strWhat;
            EXPECT_FALSE(bHit && m == Mode::kFail && c == Call::kRead)
                << strWhat << ": a failed read reported as success";
        } else {
            ++nFailures;
            EXPECT_TRUE(bHit && m == Mode::kFail) << strWhat << ": " << tree->GetVornErrorMessage();
            EXPECT_EQ(1, tree->HasVornError()) << strWhat;
            EXPECT_STREQ("", tree->GetVornErrorCode()) << strWhat;
            // The file was never loaded, so the tree keeps what it had.
            EXPECT_EQ(1u, tree->GetItemCount()) << strWhat;
            EXPECT_EQ(CString("before"), tree->GetItemName(0)) << strWhat;
        }
        EXPECT_EQ(1, CVornTagTree::CheckIndex(*tree.get())) << strWhat;
        return bHit;
    }

    std::string m_strDir;
    Root m_tree;                    // what Write writes; no run may change it
    std::string m_strExpected;      // the tree rendered
    std::string m_strNewFile;       // the file Write makes of it
    std::string m_strExpectedRead;  // the smaller tree the reading tests load, rendered
    bool m_bAttrs = false;          // whether the folder's file system keeps user.* attributes
};

// Runs once(c, m, n, failures) for n = 1, 2, ... until the nth call is no longer reached;
// returns the number of failed runs.
template <typename Once>
int ForEachCall(Call c, Mode m, Once once) {
    int nFailures = 0;
    for (int n = 1; n < 10000; ++n) {
        if (!once(c, m, n, nFailures) || ::testing::Test::HasFailure()) break;
    }
    return nFailures;
}

}  // namespace

TEST_F(RobustSyscall, WriteSurvivesEveryFailingCall) {
    BothWaysOfMakingTheTemporaryFile([&] {
        for (bool bReplace : {true, false}) {
            for (Call c : kAllCalls) {
                int nFailures = ForEachCall(c, Mode::kFail, [&](Call c2, Mode m, int n, int& nf) {
                    return WriteOnce(c2, m, n, bReplace, nf);
                });
                // Every save opens, writes, closes, flushes and checks its file (each can fail
                // it); a file without a name is linked into the folder, a named one renamed, and
                // a replacement also takes the old file's permission bits and is renamed over it.
                const bool bUnnamed = !g_bRefuseUnnamed;
                const bool bMustFail = c == Call::kOpen || c == Call::kWrite || c == Call::kClose ||
                                       c == Call::kFsync || c == Call::kFstat ||
                                       (bUnnamed && c == Call::kLink) ||
                                       ((bReplace || !bUnnamed) && c == Call::kRename) ||
                                       (bReplace && c == Call::kFchmod);
                if (bMustFail) {
                    EXPECT_GE(nFailures, 1)
                        << Describe(c, Mode::kFail, 0) << (bReplace ? ", replacing" : ", new file");
                }
            }
        }
    });
}

TEST_F(RobustSyscall, WriteCarriesOnThroughInterruptedAndShortTransfers) {
    BothWaysOfMakingTheTemporaryFile([&] {
        for (Call c : {Call::kOpen, Call::kWrite, Call::kClose}) {
            for (Mode m : {Mode::kInterrupt, Mode::kShort}) {
                if (c != Call::kWrite && m == Mode::kShort) continue;
                EXPECT_EQ(0, ForEachCall(c, m, [&](Call c2, Mode m2, int n, int& nf) {
                              return WriteOnce(c2, m2, n, true, nf);
                          }));
            }
        }
    });
}

// The temporary file opened must be the one made: an open that gives another file fails the
// save, and the other file is not written.
TEST_F(RobustSyscall, WriteFailsWhenTheTemporaryFileOpenedIsAnotherFile) {
    BothWaysOfMakingTheTemporaryFile([&] {
        for (bool bReplace : {true, false}) {
            EXPECT_GE(ForEachCall(Call::kOpen, Mode::kOther,
                                  [&](Call c2, Mode m, int n, int& nf) {
                                      return WriteOnce(c2, m, n, bReplace, nf);
                                  }),
                      1);
        }
    });
}

// A new file that someone else makes while the save is under way is replaced as any existing
// file would be: the last save wins, whole, and no temporary file stays.
TEST_F(RobustSyscall, NewFileMadeMeanwhileIsReplaced) {
    const std::string strPath = m_strDir + "/out.tag";
    g_strMadeBeforeLink = strPath;
    EXPECT_EQ(1, m_tree->Write(strPath.c_str())) << m_tree->GetVornErrorMessage();
    EXPECT_TRUE(g_strMadeBeforeLink.empty()) << "never linked";
    g_strMadeBeforeLink.clear();
    EXPECT_EQ(m_strNewFile, ReadFile(strPath));
    std::vector<std::string> left = Entries(m_strDir);
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"decoy", "out.tag"}), left);
}

// The folder is flushed once the new file has its name there, so that the name survives a
// crash; a file without a name is linked, a named one renamed.
TEST_F(RobustSyscall, FolderIsFlushedAfterTheFileIsInPlace) {
    const std::string strPath = m_strDir + "/out.tag";
    BothWaysOfMakingTheTemporaryFile([&] {
        for (bool bReplace : {true, false}) {
            unlink(strPath.c_str());
            if (bReplace) WriteFile(strPath, kOld);
            g_log.clear();
            g_bLogging = true;
            const int r = m_tree->Write(strPath.c_str());
            g_bLogging = false;
            const std::string strWhat = std::string(bReplace ? "replacing" : "new file") +
                                        (g_bRefuseUnnamed ? ", named temporary file" : "");
            ASSERT_EQ(1, r) << strWhat;
            EXPECT_EQ(m_strNewFile, ReadFile(strPath)) << strWhat;
            size_t nPlaced = g_log.size(), nFileFlush = g_log.size(), nLinks = 0;
            for (size_t i = 0; i < g_log.size(); ++i) {
                const Logged& e = g_log[i];
                if (!e.bOk) continue;
                if (e.eCall == Call::kLink) ++nLinks;
                if (e.eCall == Call::kRename || e.eCall == Call::kLink) nPlaced = i;
                if (e.eCall == Call::kFsync && !e.bDirectory && nPlaced == g_log.size())
                    nFileFlush = i;
            }
            ASSERT_LT(nPlaced, g_log.size()) << strWhat << ": never linked or renamed";
            EXPECT_LT(nFileFlush, nPlaced) << strWhat << ": the file was not flushed first";
            bool bFolderFlushed = false;
            for (size_t i = nPlaced + 1; i < g_log.size(); ++i)
                bFolderFlushed |= g_log[i].eCall == Call::kFsync && g_log[i].bDirectory;
            EXPECT_TRUE(bFolderFlushed) << strWhat;
            // Both ways were taken.
            EXPECT_EQ(g_bRefuseUnnamed, nLinks == 0) << strWhat;
        }
    });
}

TEST_F(RobustSyscall, ReadSurvivesEveryFailingAndInterruptedCall) {
    for (VORNTAG_STRTYPE eType :
         {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8, VORNTAG_STRTYPE_UTF16}) {
        {
            Root tree;
            tree->SetStrType(eType);
            Fill(tree.get(), kReadItems);
            ASSERT_EQ(1, tree->Write((m_strDir + "/in" + std::to_string(eType) + ".tag").c_str()));
        }
        for (Call c : {Call::kOpen, Call::kRead, Call::kClose, Call::kFstat}) {
            int nFailures = ForEachCall(c, Mode::kFail, [&](Call c2, Mode m, int n, int& nf) {
                return ReadOnce(c2, m, n, eType, nf);
            });
            // Opening, measuring and reading the file must each be able to fail the load.
            if (c != Call::kClose) {
                EXPECT_GE(nFailures, 1) << NameOf(c);
            }
        }
        for (Call c : {Call::kOpen, Call::kRead}) {
            for (Mode m : {Mode::kInterrupt, Mode::kShort}) {
                if (c == Call::kOpen && m == Mode::kShort) continue;
                EXPECT_EQ(0, ForEachCall(c, m, [&](Call c2, Mode m2, int n, int& nf) {
                              return ReadOnce(c2, m2, n, eType, nf);
                          }));
            }
        }
    }
}
