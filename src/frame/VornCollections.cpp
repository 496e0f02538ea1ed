// The out-of-range exception and the string-keyed map.
#include <vorntag/VornCollections.h>

const char* CInvalidArgException::what() const noexcept {
    return "invalid argument";
}

void VornThrowInvalidArg() {
    throw CInvalidArgException();
}

CMapStringToPtr::CMapStringToPtr(int /*nBlockSize*/) {}

// The hint is capped at kMaxHashTableSize, so a huge nHashSize can't reserve memory without bound.
// Without bAllocNow the call does nothing.
void CMapStringToPtr::InitHashTable(unsigned int nHashSize, bool bAllocNow) {
    if (!bAllocNow) return;
    m_map.reserve(nHashSize < kMaxHashTableSize ? nHashSize : kMaxHashTableSize);
}

// On a miss rValue keeps what the caller had in it. A null key stands for the empty key, here as
// in the other keyed methods.
bool CMapStringToPtr::Lookup(const char* key, void*& rValue) const {
    auto it = m_map.find(key ? key : "");
    if (it == m_map.end()) return false;
    rValue = it->second;
    return true;
}

void CMapStringToPtr::SetAt(const char* key, void* newValue) {
    m_map[key ? key : ""] = newValue;
}

// A missing key is added with a null value, so merely reading through this operator can grow the
// map; Lookup does not.
void*& CMapStringToPtr::operator[](const char* key) {
    return m_map[key ? key : ""];
}

bool CMapStringToPtr::RemoveKey(const char* key) {
    return m_map.erase(key ? key : "") != 0;
}

void CMapStringToPtr::RemoveAll() {
    m_map.clear();
    // The walk holds iterators into the map, which clear() has just made invalid. With the walk
    // empty, GetNextAssoc throws for an old POSITION.
    m_walk.clear();
}

// A walk takes a snapshot of the entries; POSITION is the 1-based index of the next one.
POSITION CMapStringToPtr::GetStartPosition() const {
    m_walk.clear();
    if (m_map.empty()) return nullptr;
    m_walk.reserve(m_map.size());
    for (auto it = m_map.begin(); it != m_map.end(); ++it) m_walk.push_back(it);
    return reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

void CMapStringToPtr::GetNextAssoc(POSITION& rPos, CString& rKey, void*& rValue) const {
    size_t i = static_cast<size_t>(reinterpret_cast<uintptr_t>(rPos));
    if (i == 0 || i > m_walk.size()) VornThrowInvalidArg();
    rKey = m_walk[i - 1]->first;
    rValue = m_walk[i - 1]->second;
    // With three entries rPos goes 1, 2, 3 and then null, which ends the caller's loop.
    rPos =
        (i < m_walk.size()) ? reinterpret_cast<POSITION>(static_cast<uintptr_t>(i + 1)) : nullptr;
}
