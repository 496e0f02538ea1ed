#include "tree/ItemKeys.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "tree/TagTree.h"

namespace {

// Keys come from documents, so the hash is seeded per process: crafted names cannot be made
// to collide in advance and turn the table into a list.
uint64_t MakeSeed() {
    static const int s_nAnchor = 0;
    uint64_t n = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&s_nAnchor));
    n ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return n | 1;
}

const uint64_t g_nSeed = MakeSeed();

inline uint64_t Mix(uint64_t a, uint64_t b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

const uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
const uint64_t kMul2 = 0xD6E8FEB86659FD93ull;

unsigned int OrderOf(const CVornTag1* p) {
    return CVornTagTree::Order(*p);
}

}  // namespace

// ---- List

CVornItemKeys::List::List(List&& other) noexcept
    : m_pOne(other.m_pOne), m_nSize(other.m_nSize), m_nCap(other.m_nCap), m_nFront(other.m_nFront) {
    other.m_pOne = nullptr;
    other.m_nSize = 0;
    other.m_nCap = 1;
    other.m_nFront = 0;
}

CVornItemKeys::List& CVornItemKeys::List::operator=(List&& other) noexcept {
    if (this == &other) return *this;
    if (m_nCap > 1) delete[] m_ppMany;
    m_pOne = other.m_pOne;
    m_nSize = other.m_nSize;
    m_nCap = other.m_nCap;
    m_nFront = other.m_nFront;
    other.m_pOne = nullptr;
    other.m_nSize = 0;
    other.m_nCap = 1;
    other.m_nFront = 0;
    return *this;
}

CVornItemKeys::List::~List() {
    if (m_nCap > 1) delete[] m_ppMany;
}

// Room for n entries behind the front. A front of a quarter of the room or more is closed up
// instead of growing, so the room stays within a small factor of the entries.
void CVornItemKeys::List::Reserve(size_t n) {
    if (m_nFront + n <= m_nCap) return;
    if (m_nCap > 1 && n <= m_nCap && m_nFront >= m_nCap / 4) {
        memmove(m_ppMany, m_ppMany + m_nFront, m_nSize * sizeof(CVornTag1*));
        m_nFront = 0;
        return;
    }
    if (n > 0x80000000u) throw std::bad_alloc();
    size_t nCap = m_nCap;
    while (nCap < n) nCap *= 2;
    CVornTag1** pNew = new CVornTag1*[nCap];
    if (m_nSize) memcpy(pNew, Data(), m_nSize * sizeof(CVornTag1*));
    if (m_nCap > 1) delete[] m_ppMany;
    m_ppMany = pNew;
    m_nCap = static_cast<uint32_t>(nCap);
    m_nFront = 0;
}

void CVornItemKeys::List::PushBack(CVornTag1* p) {
    Reserve(static_cast<size_t>(m_nSize) + 1);
    Data()[m_nSize++] = p;
}

void CVornItemKeys::List::InsertAt(size_t k, CVornTag1* p) {
    Reserve(static_cast<size_t>(m_nSize) + 1);
    CVornTag1** d = Data();
    memmove(d + k + 1, d + k, (m_nSize - k) * sizeof(CVornTag1*));
    d[k] = p;
    ++m_nSize;
}

void CVornItemKeys::List::EraseAt(size_t k) {
    CVornTag1** d = Data();
    if (m_nCap > 1 && k < m_nSize / 2) {
        memmove(d + 1, d, k * sizeof(CVornTag1*));
        ++m_nFront;
    } else {
        memmove(d + k, d + k + 1, (m_nSize - k - 1) * sizeof(CVornTag1*));
    }
    if (--m_nSize == 0) m_nFront = 0;
}

size_t CVornItemKeys::List::LowerBound(unsigned int nOrder) const {
    const CVornTag1* const* d = Data();
    size_t lo = 0, hi = m_nSize;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (OrderOf(d[mid]) < nOrder) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

long CVornItemKeys::List::IndexOf(const CVornTag1* pChild, size_t nHint) const {
    size_t n = m_nSize;
    if (n == 0) return -1;
    const CVornTag1* const* d = Data();
    // A list that holds every child, and the last and first children, are found without a
    // search.
    if (nHint < n && d[nHint] == pChild) return static_cast<long>(nHint);
    if (d[n - 1] == pChild) return static_cast<long>(n - 1);
    if (d[0] == pChild) return 0;
    size_t k = LowerBound(OrderOf(pChild));
    if (k == n || d[k] != pChild) return -1;
    return static_cast<long>(k);
}

// ---- Keys

CVornItemKeys::CVornItemKeys(unsigned int nHashSize) noexcept
    : m_nHashSize(std::min(nHashSize, kMaxReservedBuckets)) {}

uint64_t CVornItemKeys::Hash(const char* p, size_t n) {
    uint64_t h = Mix(g_nSeed ^ n, kMul1);
    while (n >= 8) {
        uint64_t w;
        memcpy(&w, p, 8);
        h = Mix(h ^ w, kMul2);
        p += 8;
        n -= 8;
    }
    uint64_t w = 0;
    memcpy(&w, p, n);
    return Mix(h ^ w, kMul1);
}

CVornItemKeys::Entry* CVornItemKeys::Lookup(const char* pKey, size_t nLen, uint64_t& nHash) {
    if (!Hashed()) {
        for (Entry& e : m_entries) {
            if (e.strKey.size() == nLen && memcmp(e.strKey.data(), pKey, nLen) == 0) return &e;
        }
        return nullptr;
    }
    nHash = Hash(pKey, nLen);
    const uint64_t nTag = static_cast<uint32_t>(nHash);
    size_t nMask = m_slots.size() - 1;
    for (size_t i = nHash & nMask; m_slots[i] != 0; i = (i + 1) & nMask) {
        if ((m_slots[i] >> 32) != nTag) continue;
        Entry& e = m_entries[static_cast<uint32_t>(m_slots[i]) - 1];
        if (e.strKey.size() == nLen && memcmp(e.strKey.data(), pKey, nLen) == 0) return &e;
    }
    return nullptr;
}

CVornItemKeys::Entry* CVornItemKeys::Find(const char* pKey, size_t nLen) {
    uint64_t nHash;
    return Lookup(pKey, nLen, nHash);
}

CVornItemKeys::Entry& CVornItemKeys::AppendEntry(const char* pKey, size_t nLen, CVornTag1* pChild) {
    uint64_t nHash;
    Entry* pEntry = Lookup(pKey, nLen, nHash);
    if (pEntry) {
        pEntry->list.PushBack(pChild);
        return *pEntry;
    }
    // The first child of a key goes inline: it cannot fail once the entry exists.
    Entry& entry = AddKey(pKey, nLen, Hashed() ? &nHash : nullptr);
    entry.list.PushBack(pChild);
    return entry;
}

void CVornItemKeys::Insert(const char* pKey, size_t nLen, CVornTag1* pChild) {
    uint64_t nHash;
    Entry* pEntry = Lookup(pKey, nLen, nHash);
    if (!pEntry) {
        AddKey(pKey, nLen, Hashed() ? &nHash : nullptr).list.PushBack(pChild);
        return;
    }
    List& list = pEntry->list;
    list.InsertAt(list.LowerBound(OrderOf(pChild)), pChild);
}

CVornItemKeys::Entry& CVornItemKeys::AddKey(const char* pKey, size_t nLen, const uint64_t* pHash) {
    size_t nKeys = m_entries.size() + 1;
    bool bTable = Hashed() || nKeys > kScanKeys;
    if (bTable && nKeys * 2 > m_slots.size()) {
        size_t nSlots = std::max<size_t>(m_slots.size() * 2, 32);
        while (nSlots < m_nHashSize) nSlots *= 2;
        // A slot keeps the low 32 bits of its key's hash, from which its home is found.
        if (nSlots > (size_t{1} << 32)) throw std::bad_alloc();
        // Rehash before the entry exists, so a failed allocation leaves everything as it was.
        Rehash(nSlots);
    }
    m_entries.push_back(Entry{std::string(pKey, nLen), List()});
    if (bTable) {
        PlaceSlot(pHash ? *pHash : Hash(pKey, nLen), static_cast<uint32_t>(m_entries.size() - 1));
    }
    return m_entries.back();
}

void CVornItemKeys::Erase(Entry* pEntry, size_t k) {
    pEntry->list.EraseAt(k);
    if (pEntry->list.empty()) RemoveKey(static_cast<size_t>(pEntry - m_entries.data()));
}

void CVornItemKeys::RemoveKey(size_t nEntry) {
    size_t nLast = m_entries.size() - 1;
    if (Hashed()) {
        const std::string& s = m_entries[nEntry].strKey;
        EraseSlot(SlotOf(Hash(s.data(), s.size()), static_cast<uint32_t>(nEntry)));
        if (nEntry != nLast) {
            const std::string& t = m_entries[nLast].strKey;
            size_t nSlot = SlotOf(Hash(t.data(), t.size()), static_cast<uint32_t>(nLast));
            m_slots[nSlot] = ((m_slots[nSlot] >> 32) << 32) | (static_cast<uint64_t>(nEntry) + 1);
        }
    }
    if (nEntry != nLast) m_entries[nEntry] = std::move(m_entries[nLast]);
    m_entries.pop_back();
}

// ---- Hash table

void CVornItemKeys::Rehash(size_t nSlots) {
    std::vector<uint64_t> slots(nSlots, 0);
    m_slots.swap(slots);
    for (size_t k = 0; k < m_entries.size(); ++k) {
        const std::string& s = m_entries[k].strKey;
        PlaceSlot(Hash(s.data(), s.size()), static_cast<uint32_t>(k));
    }
}

size_t CVornItemKeys::SlotOf(uint64_t nHash, uint32_t nEntry) const {
    size_t nMask = m_slots.size() - 1;
    size_t i = nHash & nMask;
    while (static_cast<uint32_t>(m_slots[i]) != nEntry + 1) i = (i + 1) & nMask;
    return i;
}

void CVornItemKeys::PlaceSlot(uint64_t nHash, uint32_t nEntry) {
    size_t nMask = m_slots.size() - 1;
    size_t i = nHash & nMask;
    while (m_slots[i] != 0) i = (i + 1) & nMask;
    m_slots[i] = (static_cast<uint64_t>(static_cast<uint32_t>(nHash)) << 32) |
                 (static_cast<uint64_t>(nEntry) + 1);
}

// Linear probing without tombstones: later members of the cluster move back into the gap.
void CVornItemKeys::EraseSlot(size_t nSlot) {
    size_t nMask = m_slots.size() - 1;
    size_t nGap = nSlot;
    for (size_t i = (nGap + 1) & nMask; m_slots[i] != 0; i = (i + 1) & nMask) {
        // The home from the hash bits the slot keeps: no key is read.
        size_t nHome = (m_slots[i] >> 32) & nMask;
        // The member stays when its home lies cyclically in (gap, i].
        bool bStays = nGap <= i ? (nGap < nHome && nHome <= i) : (nGap < nHome || nHome <= i);
        if (bStays) continue;
        m_slots[nGap] = m_slots[i];
        nGap = i;
    }
    m_slots[nGap] = 0;
}
