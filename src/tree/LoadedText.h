// The strings of one load: written into the load's text blocks, and one string per distinct
// name, which every node and attribute of that name shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <vorntag/VornString.h>

#include "frame/ByteFind.h"
#include "frame/StringAccess.h"
#include "frame/TextBlock.h"

namespace vorn {

class CLoadedText {
  public:
    // nTextSize: the size of the text being loaded.
    explicit CLoadedText(size_t nTextSize) : m_arena(nTextSize) {}
    CLoadedText(const CLoadedText&) = delete;
    CLoadedText& operator=(const CLoadedText&) = delete;

    // The string for a name; the same bytes give the same shared string.
    CString Name(std::string_view name) { return CStringAccess::CopyUnshared(SharedName(name)); }
    // The load's own string for a name, to be copied (CStringAccess::CopyUnshared or
    // PlaceUnshared) before the next name is asked for.
    const CString& SharedName(std::string_view name) {
        if (Slot* pSlot = SlotOf(name)) return pSlot->str;
        if (name.empty()) m_strLoose.Empty();
        return m_strLoose;
    }
    // A string of its own in the load's blocks.
    CString Value(std::string_view value) {
        CString str;
        m_arena.Assign(str, value.data(), value.size());
        return str;
    }
    // Value, made in the raw room at pRoom.
    void PlaceValue(CString* pRoom, std::string_view value) {
        m_arena.MakeAt(pRoom, value.data(), value.size());
    }
    CTextArena& Arena() { return m_arena; }

    // A distinct name of the load, with the place its bytes last had in a tag's attributes.
    struct Slot {
        uint32_t nHash = 0;  // 0 = free
        // The tag (as NextTag counts them) where the name last stood, and its position there.
        uint32_t nTag = 0;
        uint32_t nPos = 0;
        CString str;
    };
    // The table's slot of a name, made when new; null for the empty name and, once the table
    // is full, for a name not in it (m_strLoose then holds its string until the next name).
    // Valid until the next name is asked for.
    Slot* SlotOf(std::string_view name) {
        if (name.empty()) return nullptr;
        const size_t i = FrontOf(name);
        if (Slot* p = AtFront(i, name)) return p;
        if (Slot* p = AtFront(i + 1, name)) return p;
        return NewSlotOf(name);
    }
    // The string of the name SlotOf last gave no slot for, until the next name is asked for.
    const CString& LooseName() const { return m_strLoose; }
    // A number of its own for the next tag's attributes, never a Slot's nTag yet.
    uint32_t NextTag() {
        if (++m_nTag == 0) ForgetTags();
        return m_nTag;
    }

  private:
    // Past this many distinct names a load shares no more: names that never repeat would
    // only fill the table.
    static constexpr size_t kMaxNames = 4096;

    // SlotOf for a name not at its front entries.
    Slot* NewSlotOf(std::string_view name);
    // The slot holding name, or the free slot where it goes.
    size_t FindSlot(uint32_t nHash, std::string_view name) const;
    void Grow();
    // NextTag came round: every slot's tag goes back to none.
    void ForgetTags() noexcept;

    // The slots last found for names of that length and those bytes, looked at first: a
    // document repeats a few names, and this spares hashing them. Each place FrontOf gives
    // holds two entries: a name goes into the first, the one there moving to the second, so
    // two names of one place do not push each other out. The name's bytes are kept with it,
    // so the comparison need not wait for the slot.
    struct Front {
        const char* pName = nullptr;
        size_t nLength = 0;
        Slot* pSlot = nullptr;
    };
    static constexpr size_t kFrontSlots = 256;
    // Notes nSlot's name first in the place starting at entry i.
    void SetFront(size_t i, size_t nSlot);
    Slot* AtFront(size_t i, std::string_view name) {
        const Front& front = m_aFront[i];
        if (front.pSlot && SameBytes(std::string_view(front.pName, front.nLength), name))
            return front.pSlot;
        return nullptr;
    }
    // The first entry of name's place: from its length and its first, middle and last bytes.
    static size_t FrontOf(std::string_view name) {
        const size_t n = name.size();
        const auto Byte = [&name](size_t i) {
            return static_cast<size_t>(static_cast<unsigned char>(name[i]));
        };
        return (n * 7 + Byte(0) * 3 + Byte(n / 2) * 5 + Byte(n - 1)) & (kFrontSlots - 2);
    }

    CTextArena m_arena;
    std::vector<Slot> m_slots;
    Front m_aFront[kFrontSlots];
    size_t m_nUsed = 0;
    uint32_t m_nTag = 0;
    // The string of a name the table has no room for, and of the empty name.
    CString m_strLoose;
};

}  // namespace vorn
