// Blocks kept for the next load: each handed out once, up to the store's bound, and whole
// again after their pages went back to the system.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "frame/AsanPoison.h"
#include "frame/KeptBlocks.h"

namespace {

size_t PageSize() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

std::vector<char*> NewBlocks(size_t n, size_t nBytes) {
    std::vector<char*> blocks;
    for (size_t i = 0; i < n; ++i) blocks.push_back(static_cast<char*>(malloc(nBytes)));
    return blocks;
}

}  // namespace

TEST(FrameKeptBlocks, EachKeptBlockComesBackOnceUpToTheBound) {
    const size_t nBytes = 4 * PageSize();
    vorn::CKeptBlocks kept(nBytes, 2, 5);
    std::vector<char*> blocks = NewBlocks(6, nBytes);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(kept.Keep(blocks[i])) << i;
        EXPECT_EQ(i + 1, kept.Count());
    }
    EXPECT_FALSE(kept.Keep(blocks[5])) << "the store is full";
    EXPECT_EQ(5u, kept.Count());
    std::set<char*> taken;
    while (char* p = kept.Take()) {
        ASSERT_TRUE(taken.insert(p).second) << "handed out twice";
        // Kept blocks, those whose pages went back among them, hold their whole size again.
        memset(p, 0x5a, nBytes);
        for (size_t i = 0; i < nBytes; i += PageSize() / 2) ASSERT_EQ(0x5a, p[i]);
    }
    EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.begin() + 5), taken);
    EXPECT_EQ(0u, kept.Count());
    EXPECT_TRUE(kept.Keep(blocks[5])) << "room again once blocks were taken";
    EXPECT_EQ(blocks[5], kept.Take());
    for (char* p : blocks) free(p);
}

TEST(FrameKeptBlocks, ThreadsNeverShareABlock) {
    const size_t nBytes = 2 * PageSize();
    vorn::CKeptBlocks kept(nBytes, 3, 8);
    std::vector<char*> blocks = NewBlocks(8, nBytes);
    for (char* p : blocks) ASSERT_TRUE(kept.Keep(p));
    std::atomic<int> nClashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                char* p = kept.Take();
                if (!p) continue;
                const char chMine = static_cast<char>('a' + t);
                memset(p, chMine, nBytes);
                std::this_thread::yield();
                if (p[0] != chMine || p[nBytes - 1] != chMine) ++nClashes;
                EXPECT_TRUE(kept.Keep(p));
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(0, nClashes.load());
    EXPECT_EQ(8u, kept.Count());
    while (char* p = kept.Take()) free(p);
}

// A kept block is the heap's no more: text read from it after its last string went must be
// reported, not read silently, whether the block kept its pages or not.
TEST(FrameKeptBlocks, UseOfAKeptBlockIsReportedUnderAddressSanitizer) {
#ifndef VORN_ASAN
    GTEST_SKIP() << "only an AddressSanitizer build checks this";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t nBytes = 4 * PageSize();
    for (size_t nHot : {size_t{1}, size_t{0}}) {
        EXPECT_DEATH(
            {
                vorn::CKeptBlocks kept(nBytes, nHot, 4);
                char* p = static_cast<char*>(malloc(nBytes));
                ASSERT_TRUE(kept.Keep(p));
                static_cast<volatile char*>(p)[nBytes / 2] = 1;
            },
            "use-after-poison");
    }
#endif
}
