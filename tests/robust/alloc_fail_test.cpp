// Memory exhaustion at every allocation of a load, a save, a rendering and a copy: this
// executable replaces the global operator new with one that fails the Nth allocation on
// request, for N from 1 until the operation completes without meeting the failure, and counts
// the library's memory taken outside operator new (node slabs, code-page tables) through the
// same countdown, by the library's fail hook. Each failed run must give 0 or std::bad_alloc,
// keep no memory (the live allocation count and the node pool's slots in use return to their
// values before the run) and leave a sound tree: after a load without children (or as it was,
// when the load failed before it reached the tree), after anything else unchanged. A refused
// code-page table is no failure: the conversion takes its other path, with the same result.
#include <vorntag/VornTag.h>

#include <gtest/gtest.h>

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>

#include "frame/RawMemory.h"
#include "tree/NodePool.h"
#include "tree/TagTree.h"
#include "BareRoot.h"
#include "TestFiles.h"

using baretest::Mb;
using baretest::Root;
using testfiles::ReadFile;

namespace {

struct Injection {
    bool bArmed = false;
    long nCountdown = 0;
    bool bHit = false;
};
Injection g_injection;
long g_nLive = 0;
// Requests of the library's memory gate that were refused, over the process.
long g_nRawRefused = 0;

// VORNTAG_ALLOC_TRACE=1 prints the stack of every allocation made to fail.
const bool g_bTrace = getenv("VORNTAG_ALLOC_TRACE") != nullptr;

// True when this allocation is the one to fail.
bool FailNow() {
    if (!g_injection.bArmed || --g_injection.nCountdown != 0) return false;
    g_injection.bHit = true;
    if (g_bTrace) {
        void* frames[32];
        int n = backtrace(frames, 32);
        backtrace_symbols_fd(frames, n, 2);
        write(2, "--\n", 3);
    }
    return true;
}

void* Allocate(size_t n) {
    if (FailNow()) return nullptr;
    void* p = malloc(n ? n : 1);
    if (p) ++g_nLive;
    return p;
}

void* AllocateAligned(size_t n, std::align_val_t al) {
    if (FailNow()) return nullptr;
    void* p = nullptr;
    size_t nAlign =
        static_cast<size_t>(al) < sizeof(void*) ? sizeof(void*) : static_cast<size_t>(al);
    if (posix_memalign(&p, nAlign, n ? n : 1) != 0) return nullptr;
    ++g_nLive;
    return p;
}

void Free(void* p) {
    if (!p) return;
    --g_nLive;
    free(p);
}

bool RefuseRaw(size_t) {
    if (!FailNow()) return false;
    ++g_nRawRefused;
    return true;
}

// The library's memory outside operator new shares the countdown from the start.
const bool g_bRawHooked = (vorn::SetRawFailHook(&RefuseRaw), true);

}  // namespace

void* operator new(size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new(size_t n, std::align_val_t al) {
    if (void* p = AllocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t al) {
    if (void* p = AllocateAligned(n, al)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    Free(p);
}

namespace {

// A document with what each part of loading handles: a declaration, attributes quoted and
// not, entities, Japanese text, nesting and repeated names.
const char* const kDocUtf8 =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
    "<設定 版=\"2\">\r\n"
    "  <窓 id=main 幅=\"640\" 高=480>\r\n"
    "    <題>トム &amp; ジェリー &lt;1&gt;</題>\r\n"
    "    <項目/><項目 x=\"1\"/><項目>値</項目>\r\n"
    "  </窓>\r\n"
    "  <空></空>\r\n"
    "</設定>\r\n";

std::string Text(CVornTag1* p) {
    CString str;
    EXPECT_EQ(1, p->GetTagString(str));
    return str.Str();
}

bool IndexesSound(CVornTag1* p) {
    if (CVornTagTree::CheckIndex(*p) != 1) return false;
    for (unsigned int i = 0; i < p->GetItemCount(); ++i) {
        if (!IndexesSound(p->Item(i))) return false;
    }
    return true;
}

// What one run saw.
struct Outcome {
    int r = -1;
    bool bThrew = false;
    bool bOtherException = false;
};

Outcome RunArmed(long nFailAt, const std::function<int()>& op) {
    Outcome o;
    g_injection = Injection{true, nFailAt, false};
    try {
        o.r = op();
    } catch (const std::bad_alloc&) {
        o.bThrew = true;
    } catch (...) {
        o.bOtherException = true;
    }
    g_injection.bArmed = false;
    return o;
}

// Runs a scenario with the Nth allocation failing, N = 1, 2, ... until a run meets no
// failure; returns the number of runs that failed an allocation. scenario(nFailAt) builds its
// objects, runs the operation armed, checks them and releases them; the live count must come
// back to where it was.
long ForEachAllocation(const std::function<bool(long)>& scenario) {
    EXPECT_TRUE(g_bRawHooked);
    scenario(0);  // warms up what a thread keeps once (converters, caches)
    for (long n = 1; n < 1000000; ++n) {
        long nLiveBefore = g_nLive;
        // Also gives the thread's cached slots back, so the pool asks for slabs afresh.
        size_t nSlotsBefore = vorn::NodePoolUsageNow().nSlots;
        bool bHit = scenario(n);
        EXPECT_EQ(nLiveBefore, g_nLive) << "memory kept after failing allocation " << n;
        EXPECT_EQ(nSlotsBefore, vorn::NodePoolUsageNow().nSlots)
            << "nodes kept after failing allocation " << n;
        if (!bHit) return n - 1;
        if (::testing::Test::HasFailure()) return n;
    }
    ADD_FAILURE() << "the operation never completed";
    return 0;
}

// A load into a tree holding one child: it either completes, or fails (0 or bad_alloc) and
// leaves the tree without children or untouched; either way the tree stays usable. Returns the
// number of runs that failed an allocation.
long CheckLoad(const std::function<int(CVornTag1*)>& load, const std::string& strExpected) {
    long nFailures = ForEachAllocation([&](long n) {
        Root tree;
        tree->AddItem("old", VORNTAG_TAGMODE_TAG);
        Outcome o = RunArmed(n, [&] { return load(tree.get()); });
        bool bHit = g_injection.bHit;
        EXPECT_FALSE(o.bOtherException) << n;
        if (!bHit) {
            EXPECT_EQ(1, o.r);
            EXPECT_EQ("<old></old>" + strExpected, Text(tree.get()));
        } else {
            EXPECT_TRUE(o.bThrew || o.r == 0) << n << ": a failed allocation ended in success";
            if (o.r == 0) {
                EXPECT_EQ(1, tree->HasVornError()) << n;
            }
            // Without children, or as it was when the load failed before it touched the tree.
            bool bAsItWas = o.bThrew && tree->GetItemCount() == 1 && tree->GetItemName(0) == "old";
            EXPECT_TRUE(tree->GetItemCount() == 0 || bAsItWas)
                << n << ": " << tree->GetItemCount() << " children after a failed load";
            EXPECT_TRUE(IndexesSound(tree.get())) << n;
            EXPECT_EQ(1, tree->SetTagString("<z/>")) << n;
        }
        return bHit;
    });
    // A small document makes few allocations as it loads (its text blocks; the attribute lists
    // of an element share one, a loaded element's name keys wait for a lookup, and the reader's
    // own lists of one tag's attributes and of the open elements stand in place until a
    // document outgrows them); the floor shows the run went through them.
    EXPECT_GT(nFailures, 0);
    return nFailures;
}

// An operation that must leave the tree as it was when it fails. bReports: the operation has a
// result, so a failed allocation must show in it (TagCopy has none and skips what it cannot
// copy).
void CheckUnchanged(const std::function<void(CVornTag1*)>& build,
                    const std::function<int(CVornTag1*)>& op,
                    const std::function<void(CVornTag1*, bool)>& check, bool bReports = true) {
    long nFailures = ForEachAllocation([&](long n) {
        Root tree;
        build(tree.get());
        std::string strBefore = Text(tree.get());
        Outcome o = RunArmed(n, [&] { return op(tree.get()); });
        bool bHit = g_injection.bHit;
        EXPECT_FALSE(o.bOtherException) << n;
        EXPECT_EQ(strBefore, Text(tree.get())) << n;
        EXPECT_TRUE(IndexesSound(tree.get())) << n;
        if (bHit && bReports) {
            EXPECT_TRUE(o.bThrew || o.r == 0) << n << ": a failed allocation ended in success";
        }
        check(tree.get(), bHit && (o.bThrew || o.r == 0));
        return bHit;
    });
    EXPECT_GT(nFailures, 0);
}

class RobustAlloc : public ::testing::Test {
  protected:
    void SetUp() override {
        char szDir[] = "/tmp/vorntag-alloc-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(szDir));
        m_strDir = szDir;
        m_strDoc = Mb(kDocUtf8);
        Root tree;
        ASSERT_EQ(1, tree->SetTagString(m_strDoc.c_str())) << tree->GetVornErrorMessage();
        m_strExpected = Text(tree.get());
    }
    void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + m_strDir + "'").c_str())); }

    std::string m_strDir;
    std::string m_strDoc;       // the document in the system code page
    std::string m_strExpected;  // what its tree renders to
};

}  // namespace

// Enough elements that the load takes node slabs of its own: a refused slab fails the load as
// a failed operator new does.
TEST_F(RobustAlloc, LoadThatTakesNodeSlabs) {
    std::string strDoc = "<list>";
    std::string strExpected = "<list>";
    for (int i = 0; i < 700; ++i) {
        strDoc += "<i/>";
        strExpected += "<i></i>";
    }
    strDoc += "</list>";
    strExpected += "</list>";
    long nRefusedBefore = g_nRawRefused;
    CheckLoad([&](CVornTag1* t) { return t->SetTagString(strDoc.c_str()); }, strExpected);
    EXPECT_GT(g_nRawRefused, nRefusedBefore) << "no slab request met the failure";
}

// A document past the room the reader keeps in place for a tag's attributes, for the open
// elements and for their children: each list then takes a heap buffer, and a refused one
// fails the load as any other allocation does.
TEST_F(RobustAlloc, LoadPastTheReadersRoomInPlace) {
    std::string strDoc = "<list>";
    std::string strExpected = "<list>";
    std::string strAttrs;
    for (int i = 0; i < 20; ++i)
        strAttrs += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    strDoc += "<many" + strAttrs + "/>";
    strExpected += "<many" + strAttrs + "></many>";
    for (int i = 0; i < 100; ++i) {
        strDoc += "<i>x</i>";
        strExpected += "<i>x</i>";
    }
    for (int i = 0; i < 40; ++i) {
        strDoc += "<d>";
        strExpected += "<d>";
    }
    for (int i = 0; i < 40; ++i) {
        strDoc += "</d>";
        strExpected += "</d>";
    }
    strDoc += "</list>";
    strExpected += "</list>";
    // Besides the text blocks and the index of the wide element: the three lists' buffers.
    EXPECT_GT(CheckLoad([&](CVornTag1* t) { return t->SetTagString(strDoc.c_str()); }, strExpected),
              3);
}

// The tables of a code page not used before in the process are built on its first conversion;
// refused, the conversion takes the iconv path and gives the same text.
TEST(RobustAllocTables, RefusedTablesGiveTheSameConversion) {
    ASSERT_EQ(1, VornSetSystemCodePage("CP936"));
    const char16_t awText[] = u"\u4e2d\u6587 text \u00e9";
    const int nText = static_cast<int>(sizeof awText / sizeof awText[0]);
    auto convert = [&](std::u16string& wBack) {
        char acMb[64];
        int nMb =
            WideCharToMultiByte(CP_ACP, 0, awText, nText, acMb, sizeof acMb, nullptr, nullptr);
        WCHAR awBack[64];
        int nBack = MultiByteToWideChar(CP_ACP, 0, acMb, nMb, awBack, 64);
        wBack.assign(awBack, static_cast<size_t>(nBack > 0 ? nBack : 0));
        return std::string(acMb, static_cast<size_t>(nMb > 0 ? nMb : 0));
    };
    long nRefusedBefore = g_nRawRefused;
    std::u16string wRefused, wBuilt;
    g_injection = Injection{true, 1, false};
    std::string strRefused = convert(wRefused);
    g_injection.bArmed = false;
    EXPECT_GT(g_nRawRefused, nRefusedBefore) << "no table was asked for";
    std::string strBuilt = convert(wBuilt);
    EXPECT_EQ(strBuilt, strRefused);
    EXPECT_EQ(wBuilt, wRefused);
    EXPECT_EQ(std::u16string(awText, static_cast<size_t>(nText)), wBuilt);
    ASSERT_EQ(1, VornSetSystemCodePage("CP932"));
}

TEST_F(RobustAlloc, SetTagStringInEachStringType) {
    CheckLoad([&](CVornTag1* t) { return t->SetTagString(m_strDoc.c_str()); }, m_strExpected);
    CheckLoad(
        [&](CVornTag1* t) {
            t->SetStrType(VORNTAG_STRTYPE_UTF8);
            return t->SetTagString(kDocUtf8);
        },
        m_strExpected);
}

TEST_F(RobustAlloc, ReadInEachStringType) {
    for (VORNTAG_STRTYPE eType :
         {VORNTAG_STRTYPE_MBCS, VORNTAG_STRTYPE_UTF8, VORNTAG_STRTYPE_UTF16}) {
        const std::string strPath = m_strDir + "/doc" + std::to_string(eType) + ".tag";
        {
            Root tree;
            ASSERT_EQ(1, tree->SetTagString(m_strDoc.c_str()));
            tree->SetStrType(eType);
            ASSERT_EQ(1, tree->Write(strPath.c_str()));
        }
        CheckLoad(
            [&](CVornTag1* t) {
                t->SetStrType(eType);
                return t->Read(strPath.c_str());
            },
            m_strExpected);
    }
}

TEST_F(RobustAlloc, WriteKeepsTheOldFileAndTheTree) {
    const std::string strPath = m_strDir + "/out.tag";
    const std::string strOld = "<old/>";
    std::string strNew;
    {
        Root tree;
        ASSERT_EQ(1, tree->SetTagString(m_strDoc.c_str()));
        tree->SetStrType(VORNTAG_STRTYPE_UTF8);
        ASSERT_EQ(1, tree->Write(strPath.c_str()));
        strNew = ReadFile(strPath);
    }
    CheckUnchanged(
        [&](CVornTag1* t) {
            std::ofstream(strPath, std::ios::binary | std::ios::trunc) << strOld;
            t->SetTagString(m_strDoc.c_str());
            t->SetStrType(VORNTAG_STRTYPE_UTF8);
        },
        [&](CVornTag1* t) { return t->Write(strPath.c_str()); },
        [&](CVornTag1*, bool bFailed) { EXPECT_EQ(bFailed ? strOld : strNew, ReadFile(strPath)); });
}

TEST_F(RobustAlloc, GetTagStringAndTagCopyLeaveTheTreeAsItWas) {
    auto build = [&](CVornTag1* t) { t->SetTagString(m_strDoc.c_str()); };
    CheckUnchanged(
        build,
        [&](CVornTag1* t) {
            CString str;
            int r = t->GetTagString(str);
            if (r == 1) {
                EXPECT_EQ(m_strExpected, str.Str());
            }
            return r;
        },
        [](CVornTag1*, bool) {});
    // A copy of the tree's first child into a new child of its own: on failure the new child
    // is gone again and the rest is as it was.
    CheckUnchanged(
        build,
        [&](CVornTag1* t) {
            CVornTag1* pDest = t->AddItem("copy", VORNTAG_TAGMODE_TAG);
            if (!pDest) return 0;
            try {
                pDest->TagCopy(t->Item(1u), 1);
            } catch (...) {
                t->DeleteItem(t->GetItemCount() - 1);
                throw;
            }
            t->DeleteItem(t->GetItemCount() - 1);
            return 1;
        },
        [](CVornTag1*, bool) {}, false);
}

// A loaded element's name keys are built at the first lookup by name. Without the memory for
// them every lookup under case-sensitive names still gives its answer, from the children.
TEST_F(RobustAlloc, LookupsByNameWithoutMemoryForTheKeys) {
    const char* const kNames[] = {"a", "b", "c"};
    std::string strDoc = "<p>";
    for (int i = 0; i < 30; ++i) strDoc += std::string("<") + kNames[i % 3] + "/>";
    strDoc += "</p>";
    auto build = [&](CVornTag1* t) { ASSERT_EQ(1, t->SetTagString(strDoc.c_str())); };
    CheckUnchanged(
        build,
        [&](CVornTag1* t) {
            CVornTag1* p = t->Item(0u);
            int bAgrees = p->GetItemMapCount() == 3;
            for (int k = 0; k < 3; ++k) {
                bAgrees &= p->GetItemMapArrayCount(kNames[k]) == 10;
                for (unsigned int i = 0; i < 10; ++i)
                    bAgrees &= p->Item(kNames[k], i) == p->Item(3 * i + static_cast<unsigned>(k));
                bAgrees &= p->Item(kNames[k], 10u) == nullptr;
            }
            bAgrees &= p->GetItemMapArrayCount("d") == 0 && p->Item("d", 0u) == nullptr;
            return bAgrees;
        },
        [](CVornTag1*, bool bFailed) { EXPECT_FALSE(bFailed) << "a lookup failed or threw"; },
        false);
}
