#include "tree/LoadedText.h"

#include <algorithm>
#include <iterator>

#include "frame/StringAccess.h"
#include "tree/ItemKeys.h"

const CString& vorn::CLoadedText::Shared(std::string_view name) {
    if (name.empty()) {
        m_strLoose.Empty();
        return m_strLoose;
    }
    uint32_t& nFront = m_anFront[FrontOf(name)];
    if (nFront != 0 && ViewOf(m_slots[nFront - 1].str) == name) return m_slots[nFront - 1].str;
    if (m_slots.empty()) Grow();
    // 0 marks a free slot.
    const uint32_t nHash =
        static_cast<uint32_t>(CVornItemKeys::Hash(name.data(), name.size())) | 1u;
    size_t i = FindSlot(nHash, name);
    if (m_slots[i].nHash != 0) {
        nFront = static_cast<uint32_t>(i + 1);
        return m_slots[i].str;
    }
    if (m_nUsed >= kMaxNames) {
        m_strLoose = Value(name);
        return m_strLoose;
    }
    if ((m_nUsed + 1) * 2 > m_slots.size()) {
        Grow();
        i = FindSlot(nHash, name);
    }
    m_slots[i].str = Value(name);
    m_slots[i].nHash = nHash;
    ++m_nUsed;
    nFront = static_cast<uint32_t>(i + 1);
    return m_slots[i].str;
}

size_t vorn::CLoadedText::FindSlot(uint32_t nHash, std::string_view name) const {
    const size_t nMask = m_slots.size() - 1;
    size_t i = nHash & nMask;
    for (; m_slots[i].nHash != 0; i = (i + 1) & nMask) {
        if (m_slots[i].nHash == nHash && ViewOf(m_slots[i].str) == name) break;
    }
    return i;
}

void vorn::CLoadedText::Grow() {
    // Slots move: the front entries would point at the wrong ones.
    std::fill(std::begin(m_anFront), std::end(m_anFront), 0u);
    std::vector<Slot> old(m_slots.empty() ? 32 : m_slots.size() * 2);
    old.swap(m_slots);
    const size_t nMask = m_slots.size() - 1;
    for (Slot& slot : old) {
        if (slot.nHash == 0) continue;
        size_t i = slot.nHash & nMask;
        while (m_slots[i].nHash != 0) i = (i + 1) & nMask;
        m_slots[i].nHash = slot.nHash;
        m_slots[i].str = std::move(slot.str);
    }
}
