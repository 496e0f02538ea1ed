// Every file call that Read and Write make, failing, interrupted or transferring less than
// asked. This executable defines the C library's open, read, write, close, rename, fsync,
// fchmod and fstat itself (the library is linked in statically, so its calls land here); each
// passes through to the real call unless a test armed it to act on its Nth use.
//
// A failure must give 0 with a record, keep the tree, and keep an existing file whole (or, for a
// failure after the new file is in place that the design lets pass, give 1 with the new file
// whole); no temporary file may be left. Interrupted and short transfers must not change the
// result at all.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tree/TagTree.h"
#include "BareRoot.h"
#include "TestFiles.h"

using baretest::Root;
using testfiles::Entries;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

enum class Call { kOpen, kRead, kWrite, kClose, kRename, kFsync, kFchmod, kFstat };
enum class Mode { kFail, kInterrupt, kShort };

const char* NameOf(Call c) {
    static const char* const kNames[] = {"open",   "read",  "write",  "close",
                                         "rename", "fsync", "fchmod", "fstat"};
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
};
Injection g_injection;

template <typename F>
F RealFunction(const char* pszName) {
    void* p = dlsym(RTLD_NEXT, pszName);
    if (!p) abort();
    return reinterpret_cast<F>(p);
}

#define REAL(name) static auto real = RealFunction<decltype(&::name)>(#name)

bool IsDirectory(int fd) {
    REAL(fstat);
    struct stat st;
    return real(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// True when this call is the one to act on.
bool Take(Call c, int fd = -1) {
    Injection& in = g_injection;
    if (!in.bArmed || in.eCall != c || ++in.nSeen != in.nNth) return false;
    in.bHit = true;
    in.bHitDirectory = fd >= 0 && IsDirectory(fd);
    return true;
}

Mode TakenMode() {
    return g_injection.eMode;
}

}  // namespace

extern "C" int open(const char* pszPath, int nFlags, ...) {
    REAL(open);
    mode_t nMode = 0;
    if (nFlags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, nFlags);
        nMode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    if (Take(Call::kOpen)) {
        errno = TakenMode() == Mode::kInterrupt ? EINTR : EMFILE;
        return -1;
    }
    return real(pszPath, nFlags, nMode);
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
    return real(pszOld, pszNew);
}

extern "C" int fsync(int fd) {
    REAL(fsync);
    if (Take(Call::kFsync, fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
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

namespace {

// VORNTAG_FAULT_TRACE=1 prints every run and its result.
const bool g_bTrace = getenv("VORNTAG_FAULT_TRACE") != nullptr;

const Call kAllCalls[] = {Call::kOpen,   Call::kRead,  Call::kWrite,  Call::kClose,
                          Call::kRename, Call::kFsync, Call::kFchmod, Call::kFstat};
const char kOld[] = "<old>kept</old>\r\n";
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
    Armed(Call c, Mode m, int n) { g_injection = Injection{true, c, m, n, 0, false, false}; }
    ~Armed() { g_injection.bArmed = false; }
};

std::string Describe(Call c, Mode m, int n) {
    static const char* const kModes[] = {"failing", "interrupted", "short"};
    return std::string(NameOf(c)) + " call " + std::to_string(n) + " " +
           kModes[static_cast<int>(m)];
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
    }
    void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + m_strDir + "'").c_str())); }

    // Runs Write with the nth call of c acting as m; false once a run no longer reaches it.
    bool WriteOnce(Call c, Mode m, int n, bool bReplace, int& nFailures) {
        const std::string strPath = m_strDir + "/out.tag";
        unlink(strPath.c_str());
        if (bReplace) WriteFile(strPath, kOld);
        CVornTag1* tree = m_tree.get();
        int r;
        bool bHit, bHitDirectory;
        {
            Armed armed(c, m, n);
            r = tree->Write(strPath.c_str());
            bHit = g_injection.bHit;
            bHitDirectory = g_injection.bHitDirectory;
        }
        const std::string strWhat = Describe(c, m, n) + (bReplace ? ", replacing" : ", new file");
        if (g_bTrace) fprintf(stderr, "%s: hit %d, result %d\n", strWhat.c_str(), bHit, r);
        EXPECT_EQ(m_strExpected, Text(tree)) << strWhat;
        const std::string strNow = ReadFile(strPath);
        if (r == 1) {
            EXPECT_EQ(m_strNewFile, strNow) << strWhat << ": success with a wrong file";
            EXPECT_FALSE(bHit && m == Mode::kFail && !bHitDirectory &&
                         (c == Call::kWrite || c == Call::kClose || c == Call::kRename))
                << strWhat << ": a failed transfer reported as success";
        } else {
            ++nFailures;
            EXPECT_TRUE(bHit && m == Mode::kFail) << strWhat << ": " << tree->GetVornErrorMessage();
            EXPECT_EQ(1, tree->HasVornError()) << strWhat;
            EXPECT_STREQ("VornTAG", tree->GetVornErrorSource()) << strWhat;
            EXPECT_STRNE("", tree->GetVornErrorMessage()) << strWhat;
            if (bReplace) {
                EXPECT_EQ(kOld, strNow) << strWhat << ": the old file was lost";
            }
        }
        std::vector<std::string> left = Entries(m_strDir);
        bool bOnlyTarget = left.empty() || (left.size() == 1 && left[0] == "out.tag");
        EXPECT_TRUE(bOnlyTarget) << strWhat << ": a temporary file was left";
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
    for (bool bReplace : {true, false}) {
        for (Call c : kAllCalls) {
            int nFailures = ForEachCall(c, Mode::kFail, [&](Call c2, Mode m, int n, int& nf) {
                return WriteOnce(c2, m, n, bReplace, nf);
            });
            // Every write has an open, a write and a close of its file that must fail it; a
            // replacement also a flush and a rename.
            bool bMustFail = c == Call::kOpen || c == Call::kWrite || c == Call::kClose ||
                             (bReplace && (c == Call::kFsync || c == Call::kRename));
            if (bMustFail) {
                EXPECT_GE(nFailures, 1) << NameOf(c) << (bReplace ? ", replacing" : "");
            }
        }
    }
}

TEST_F(RobustSyscall, WriteCarriesOnThroughInterruptedAndShortTransfers) {
    for (Call c : {Call::kOpen, Call::kWrite, Call::kClose}) {
        for (Mode m : {Mode::kInterrupt, Mode::kShort}) {
            if (c != Call::kWrite && m == Mode::kShort) continue;
            EXPECT_EQ(0, ForEachCall(c, m, [&](Call c2, Mode m2, int n, int& nf) {
                          return WriteOnce(c2, m2, n, true, nf);
                      }));
        }
    }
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
