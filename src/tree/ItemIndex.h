// CVornItemIndex: a node's name index. Each key (a child name in the node's key form) maps to
// the children of that name in position order; positions live in the children themselves, so
// deleting a child renumbers only the children behind it and never walks the index.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

class CVornTag1;

class CVornItemIndex {
  public:
    typedef std::vector<CVornTag1*> List;

    // Upper bound on the buckets reserved for a requested hash size, so a huge size set by a
    // client cannot exhaust memory.
    static constexpr unsigned int kMaxReservedBuckets = 65536;

    explicit CVornItemIndex(unsigned int nHashSize);

    List* Find(const std::string& strKey);
    // Appends a child that stands behind every child already indexed.
    void Append(const std::string& strKey, CVornTag1* pChild);
    // Inserts a child at its place by position (a child renamed in place).
    void Insert(const std::string& strKey, CVornTag1* pChild);
    // Removes the entry at nOccurrence of the key's list, and the key when it empties.
    void RemoveAt(const std::string& strKey, List& list, size_t nOccurrence);
    // Removes the child from the key's list; false when it is not there.
    bool Remove(const std::string& strKey, CVornTag1* pChild);
    // The index of the child in the list by its position, or -1.
    static long IndexOf(const List& list, unsigned int nPosition);

    size_t KeyCount() const { return m_map.size(); }
    const std::unordered_map<std::string, List>& Map() const { return m_map; }

  private:
    std::unordered_map<std::string, List> m_map;
};
