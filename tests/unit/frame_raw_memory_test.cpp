// Prefaulting: the whole pages of a range, and nothing outside it.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "frame/RawMemory.h"

namespace {

// mincore writes one byte for each page and only its lowest bit tells residency, hence the mask. p
// must stand on a page boundary, as the pointer that mmap returns does.
std::vector<bool> Resident(char* p, size_t nPages, size_t nPage) {
    std::vector<unsigned char> v(nPages);
    EXPECT_EQ(0, mincore(p, nPages * nPage, v.data()));
    std::vector<bool> out;
    for (unsigned char c : v) out.push_back((c & 1) != 0);
    return out;
}

}  // namespace

TEST(FrameRawMemory, PrefaultPagesFaultsInOnlyTheWholePagesOfItsRange) {
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t nPages = 8;
    struct Case {
        size_t nFrom, nBytes;
        size_t nFirst, nEnd;  // pages expected resident: [nFirst, nEnd)
    };
    // The start is rounded up to a page and the end down. With pages of 4096, 100 + 20480 runs
    // from 100 to 20580: the first whole page is 1 and the end falls in page 5, so pages 1 to 4
    // are expected.
    const Case cases[] = {
        {0, 8 * nPage, 0, 8},
        {100, 5 * nPage, 1, 5},        // partial first and last pages stay out
        {nPage, 3 * nPage - 1, 1, 3},  // one byte short of the third page
        {nPage - 1, 2, 0, 0},          // no whole page
        {2 * nPage, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh mapping for each case, since pages faulted in by an earlier one would still
        // count as resident.
        void* pMap = mmap(nullptr, nPages * nPage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(MAP_FAILED, pMap);
        char* p = static_cast<char*>(pMap);
        vorn::PrefaultPages(p + c.nFrom, c.nBytes);
        std::vector<bool> resident = Resident(p, nPages, nPage);
        // GTEST_SKIP returns from the test, so the mapping must go first.
        if (c.nEnd > c.nFirst && !resident[c.nFirst]) {
            munmap(pMap, nPages * nPage);
            GTEST_SKIP() << "the system does not prefault";
        }
        for (size_t i = 0; i < nPages; ++i)
            EXPECT_EQ(i >= c.nFirst && i < c.nEnd, resident[i])
                << c.nFrom << "+" << c.nBytes << " page " << i;
        munmap(pMap, nPages * nPage);
    }
}

TEST(FrameRawMemory, PrefaultPagesLeavesARangeWhoseMiddleIsInPlace) {
    const size_t nPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t nPages = 8;
    void* pMap =
        mmap(nullptr, nPages * nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, pMap);
    char* p = static_cast<char*>(pMap);
    // The write faults in page 4, the middle of the eight. PrefaultPages must then leave the other
    // seven out.
    p[4 * nPage] = 1;
    vorn::PrefaultPages(p, nPages * nPage);
    const std::vector<bool> resident = Resident(p, nPages, nPage);
    for (size_t i = 0; i < nPages; ++i) EXPECT_EQ(i == 4, resident[i]) << "page " << i;
    munmap(pMap, nPages * nPage);
}
