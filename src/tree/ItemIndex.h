// CVornItemIndex: a node's children in document order and the name index over them, made in
// one allocation at the first AddItem. Each key (a child name in the node's key form) stands
// for the children of that name in position order; positions live in the children
// themselves, so deleting a child renumbers only the children behind it and never walks the
// index.
//
// The index grows in three steps, each taken once and never undone:
// - scan: up to kScanChildren children under a case-sensitive key form keep no keys at all;
//   a child's key is its name, so a lookup looks through the children;
// - keyed: a short table of keys, each with its children, looked through in turn;
// - hashed: past kScanKeys keys a flat open-addressing table over the same keys.
// A key held by one child keeps it inline, so most keys cost no allocation of their own.
#pragma once

#include <vorntag/VornCollections.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CVornTag1;

class CVornItemIndex {
  public:
    static constexpr size_t kScanChildren = 8;
    static constexpr size_t kScanKeys = 8;
    // Upper bound on the slots reserved for a requested hash size, so a huge size set by a
    // client cannot exhaust memory.
    static constexpr unsigned int kMaxReservedBuckets = 65536;

    // The children of one key in position order: one inline, more on the heap.
    class List {
      public:
        List() noexcept : m_pOne(nullptr), m_nSize(0), m_nCap(1) {}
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
        // The index of the child at nPosition in this list, or -1.
        long IndexOf(unsigned int nPosition) const;

      private:
        void Reserve(size_t n);
        CVornTag1* const* Data() const { return m_nCap > 1 ? m_ppMany : &m_pOne; }
        CVornTag1** Data() { return m_nCap > 1 ? m_ppMany : &m_pOne; }
        union {
            CVornTag1* m_pOne;
            CVornTag1** m_ppMany;
        };
        uint32_t m_nSize;
        uint32_t m_nCap;
    };

    struct Entry {
        std::string strKey;
        List list;
    };

    // bFold: keys are upper-cased names (the owner's case flag is set).
    CVornItemIndex(unsigned int nHashSize, bool bFold) noexcept;
    CVornItemIndex(const CVornItemIndex&) = delete;
    CVornItemIndex& operator=(const CVornItemIndex&) = delete;
    ~CVornItemIndex();

    // The owner's children (its m_pItemArray points here).
    CPtrArray& Items() { return m_items; }

    // Keys below are in the owner's key form.
    size_t Count(const char* pKey, size_t nLen);
    CVornTag1* At(const char* pKey, size_t nLen, size_t nOccurrence);
    // The occurrence under the key of the child at nPosition, or -1.
    long OccurrenceOf(const char* pKey, size_t nLen, unsigned int nPosition);
    // Appends pChild, whose key this is, behind every child; on failure nothing changed.
    void Add(const char* pKey, size_t nLen, CVornTag1* pChild);
    // Takes the child at nOccurrence of the key out of the children and the index, renumbering
    // the children behind it; null when there is none.
    CVornTag1* Remove(const char* pKey, size_t nLen, size_t nOccurrence);
    // Moves pChild from the old key to the new one (a rename in place); on failure nothing
    // changed.
    void Rekey(CVornTag1* pChild, const char* pOld, size_t nOld, const char* pNew, size_t nNew);
    // Rebuilds the keys for a new key form; on failure nothing changed.
    void Refold(bool bFold);

    size_t KeyCount() const;

    // For checks.
    bool Folds() const { return m_bFold; }
    bool Scans() const { return !m_bKeyed; }
    const Entry& EntryAt(size_t i) const { return m_entries[i]; }
    Entry* FindEntry(const char* pKey, size_t nLen);

  private:
    static uint64_t Hash(const char* p, size_t n);
    bool Hashed() const { return !m_slots.empty(); }
    CVornTag1* Child(size_t i) const { return static_cast<CVornTag1*>(m_items.Data()[i]); }
    bool ChildHasKey(size_t i, const char* pKey, size_t nLen) const;
    // Builds keys for the children as they stand.
    void BuildKeys();
    Entry* Lookup(const char* pKey, size_t nLen, uint64_t& nHash);
    void Append(const char* pKey, size_t nLen, CVornTag1* pChild);
    void Insert(const char* pKey, size_t nLen, CVornTag1* pChild);
    Entry& AddKey(const char* pKey, size_t nLen, const uint64_t* pHash);
    void EraseFromEntry(Entry* pEntry, size_t k);
    void RemoveKey(size_t nEntry);
    void Rehash(size_t nSlots);
    size_t SlotOf(uint64_t nHash, uint32_t nEntry) const;
    void PlaceSlot(uint64_t nHash, uint32_t nEntry);
    void EraseSlot(size_t nSlot);
    void EraseChild(size_t nPos);

    CPtrArray m_items;
    std::vector<Entry> m_entries;
    // Hashed only: (upper 32 bits of the key's hash << 32) | (entry index + 1); 0 = empty.
    std::vector<uint64_t> m_slots;
    unsigned int m_nHashSize;
    bool m_bFold;
    bool m_bKeyed;
};
