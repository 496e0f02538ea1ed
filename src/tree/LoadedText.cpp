/*
 * Finds or makes the shared string of a name the front entries missed, by linear probing in a
 * table at most half full. The name then goes to the front; growing the table makes earlier slot
 * pointers and indexes stale.
 */
#include "tree/LoadedText.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "frame/ByteFind.h"
#include "frame/StringAccess.h"
#include "tree/ItemKeys.h"

vorn::CLoadedText::Slot* vorn::CLoadedText::NewSlotOf(std::string_view name) {
    const size_t nFront = FrontOf(name);
    if (m_slots.empty()) Grow();
    // 0 marks a free slot.
    const uint32_t nHash =
        static_cast<uint32_t>(CVornItemKeys::Hash(name.data(), name.size())) | 1u;
    size_t i = FindSlot(nHash, name);
    if (m_slots[i].nHash != 0) {
        SetFront(nFront, i);
        return &m_slots[i];
    }
    if (m_nUsed >= kMaxNames) {
        m_strLoose = Value(name);
        return nullptr;
    }
    // A 17th name in 32 slots gives 34 > 32, so the table grows to 64 first; the free slots left
    // are what end a probe.
    if ((m_nUsed + 1) * 2 > m_slots.size()) {
        Grow();
        i = FindSlot(nHash, name);
    }
    // The string comes before the hash: should making it throw, the slot still reads as free.
    m_slots[i].str = Value(name);
    m_slots[i].nHash = nHash;
    ++m_nUsed;
    SetFront(nFront, i);
    return &m_slots[i];
}

void vorn::CLoadedText::SetFront(size_t i, size_t nSlot) {
    // FrontOf gives even indexes up to 254, so i + 1 stays inside the array.
    m_aFront[i + 1] = m_aFront[i];
    Front& front = m_aFront[i];
    const CString& str = m_slots[nSlot].str;
    front.pName = str.GetString();
    front.nLength = static_cast<size_t>(str.GetLength());
    front.pSlot = &m_slots[nSlot];
}

size_t vorn::CLoadedText::FindSlot(uint32_t nHash, std::string_view name) const {
    const size_t nMask = m_slots.size() - 1;
    size_t i = nHash & nMask;
    for (; m_slots[i].nHash != 0; i = (i + 1) & nMask) {
        if (m_slots[i].nHash == nHash && SameBytes(ViewOf(m_slots[i].str), name)) break;
    }
    return i;
}

void vorn::CLoadedText::Grow() {
    // Slots move: the front entries would point at the wrong ones.
    std::fill(std::begin(m_aFront), std::end(m_aFront), Front());
    std::vector<Slot> old(m_slots.empty() ? 32 : m_slots.size() * 2);
    old.swap(m_slots);
    const size_t nMask = m_slots.size() - 1;
    for (Slot& slot : old) {
        if (slot.nHash == 0) continue;
        size_t i = slot.nHash & nMask;
        while (m_slots[i].nHash != 0) i = (i + 1) & nMask;
        m_slots[i] = std::move(slot);
    }
}

void vorn::CLoadedText::ForgetTags() noexcept {
    for (Slot& slot : m_slots) slot.nTag = 0;
    // 0 means no tag in a slot, so counting resumes at 1.
    m_nTag = 1;
}
