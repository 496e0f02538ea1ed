// CVornItemKeys: the keys of a node's name index, each with the node's children of that key
// in position order. A short table is looked through in turn; past kScanKeys keys a flat
// open-addressing table over the same entries takes over. A key held by one child keeps it
// inline, so most keys cost no allocation of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CVornTag1;

class CVornItemKeys {
  public:
    static constexpr size_t kScanKeys = 8;
    // Upper bound on the slots reserved for a requested hash size, so a huge size set by a
    // client cannot exhaust memory.
    static constexpr unsigned int kMaxReservedBuckets = 65536;

    // The children of one key in position order: one inline, more on the heap, where
    // erasing near the front moves the front part, so a list emptied from the front costs
    // linear time.
    class List {
      public:
        List() noexcept : m_pOne(nullptr), m_nSize(0), m_nCap(1), m_nFront(0) {}
        List(List&& other) noexcept;
        List& operator=(List&& other) noexcept;
        List(const List&) = delete;
        List& operator=(const List&) = delete;
        ~List();

        size_t size() const { return m_nSize; }
        bool empty() const { return m_nSize == 0; }
        CVornTag1* operator[](size_t k) const { return Data()[k]; }

        void PushBack(CVornTag1* p);
        void InsertAt(size_t k, CVornTag1* p);
        void EraseAt(size_t k);
        // The index of pChild in this list, or -1; nHint is where it stands when the list
        // holds every child of the node.
        long IndexOf(const CVornTag1* pChild, size_t nHint) const;
        // Where a child of that order goes.
        size_t LowerBound(unsigned int nOrder) const;

      private:
        void Reserve(size_t n);
        CVornTag1* const* Data() const { return m_nCap > 1 ? m_ppMany + m_nFront : &m_pOne; }
        CVornTag1** Data() { return m_nCap > 1 ? m_ppMany + m_nFront : &m_pOne; }
        union {
            CVornTag1* m_pOne;
            CVornTag1** m_ppMany;
        };
        uint32_t m_nSize;
        uint32_t m_nCap;
        uint32_t m_nFront;  // entries before the first, on the heap
    };

    struct Entry {
        std::string strKey;
        List list;
    };

    explicit CVornItemKeys(unsigned int nHashSize) noexcept;

    Entry* Find(const char* pKey, size_t nLen);
    // Appends a child that stands behind every child already held.
    void Append(const char* pKey, size_t nLen, CVornTag1* pChild) {
        AppendEntry(pKey, nLen, pChild);
    }
    // The same, giving the key's entry, valid until the next key is added.
    Entry& AppendEntry(const char* pKey, size_t nLen, CVornTag1* pChild);
    // Inserts a child at its place by position (a child renamed in place).
    void Insert(const char* pKey, size_t nLen, CVornTag1* pChild);
    // Erases entry k of the entry's list, and the key when its list empties; the entry
    // pointer is no longer valid afterwards.
    void Erase(Entry* pEntry, size_t k);

    size_t Size() const { return m_entries.size(); }
    const Entry& At(size_t i) const { return m_entries[i]; }

    // The hash of names that come from documents: seeded per process.
    static uint64_t Hash(const char* p, size_t n);

  private:
    bool Hashed() const { return !m_slots.empty(); }
    // The key's entry or null; nHash receives the key's hash in hashed mode.
    Entry* Lookup(const char* pKey, size_t nLen, uint64_t& nHash);
    // A new key at the end of the entries, placed in the table when there is one; pHash is
    // the key's hash when it is known.
    Entry& AddKey(const char* pKey, size_t nLen, const uint64_t* pHash);
    void RemoveKey(size_t nEntry);
    void Rehash(size_t nSlots);
    size_t SlotOf(uint64_t nHash, uint32_t nEntry) const;
    void PlaceSlot(uint64_t nHash, uint32_t nEntry);
    void EraseSlot(size_t nSlot);

    std::vector<Entry> m_entries;
    // Hashed only: (low 32 bits of the key's hash << 32) | (entry index + 1); 0 = empty.
    std::vector<uint64_t> m_slots;
    unsigned int m_nHashSize;
};
