// The conversion tables of each code page that has been the system code page, kept by name so
// that switching back and forth builds them once. Each direction is built on its first use, under
// one lock; readers take a published table with a single atomic load.
#include <atomic>
#include <cstring>
#include <mutex>

#include "frame/CodePageTable.h"

namespace vorn {
namespace {

constexpr size_t kMaxName = 128;  // as long as a system code page name can be
// More code pages than any program switches between; the ones past it keep the iconv path.
constexpr size_t kMaxEntries = 16;

struct CCodePageEntry {
    char m_szName[kMaxName];
    std::atomic<const CDecodeTable*> m_pDecode{nullptr};
    std::atomic<const CEncodeTable*> m_pEncode{nullptr};
    std::atomic<bool> m_bDecodeNotPlain{false};
    std::atomic<bool> m_bEncodeNotPlain{false};
};

// Statically initialised, with the default code page in place, for code that runs before main.
CCodePageEntry g_aEntries[kMaxEntries] = {{"CP932"}};
size_t g_nEntries = 1;
std::mutex g_mutex;  // guards g_nEntries, new entries' names and every build
std::atomic<CCodePageEntry*> g_pSystem{&g_aEntries[0]};

template <class T>
const T* Built(std::atomic<const T*>& pTable, std::atomic<bool>& bNotPlain, const char* pszName,
               ETableBuild (*pfnBuild)(const char*, const T*&)) {
    const T* t = pTable.load(std::memory_order_acquire);
    if (t != nullptr || bNotPlain.load(std::memory_order_acquire)) return t;
    std::lock_guard<std::mutex> lock(g_mutex);
    t = pTable.load(std::memory_order_acquire);
    if (t != nullptr || bNotPlain.load(std::memory_order_acquire)) return t;
    switch (pfnBuild(pszName, t)) {
        case ETableBuild::kBuilt:
            pTable.store(t, std::memory_order_release);
            return t;
        case ETableBuild::kNotPlain:
            bNotPlain.store(true, std::memory_order_release);
            return nullptr;
        case ETableBuild::kFailed:
            break;
    }
    return nullptr;
}

}  // namespace

void SelectCodePageTables(const char* pszName) {
    std::lock_guard<std::mutex> lock(g_mutex);
    CCodePageEntry* pEntry = nullptr;
    if (pszName != nullptr && std::strlen(pszName) < kMaxName) {
        for (size_t i = 0; i < g_nEntries && pEntry == nullptr; ++i)
            if (std::strcmp(g_aEntries[i].m_szName, pszName) == 0) pEntry = &g_aEntries[i];
        if (pEntry == nullptr && g_nEntries < kMaxEntries) {
            pEntry = &g_aEntries[g_nEntries++];
            std::strcpy(pEntry->m_szName, pszName);
        }
    }
    g_pSystem.store(pEntry, std::memory_order_release);
}

const CDecodeTable* SystemDecodeTable() {
    CCodePageEntry* e = g_pSystem.load(std::memory_order_acquire);
    if (e == nullptr) return nullptr;
    return Built(e->m_pDecode, e->m_bDecodeNotPlain, e->m_szName, &BuildDecodeTable);
}

const CEncodeTable* SystemEncodeTable() {
    CCodePageEntry* e = g_pSystem.load(std::memory_order_acquire);
    if (e == nullptr) return nullptr;
    return Built(e->m_pEncode, e->m_bEncodeNotPlain, e->m_szName, &BuildEncodeTable);
}

}  // namespace vorn
