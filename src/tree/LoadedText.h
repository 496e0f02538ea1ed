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
        if (!name.empty()) {
            const size_t i = FrontOf(name);
            if (const CString* p = AtFront(i, name)) return *p;
            if (const CString* p = AtFront(i + 1, name)) return *p;
        }
        return Shared(name);
    }
    // A string of its own in the load's blocks.
    CString Value(std::string_view value) {
        CString str;
        m_arena.Assign(str, value.data(), value.size());
        return str;
    }
    CTextArena& Arena() { return m_arena; }
    // While true, every name Name gave is the one string of its bytes, so that names compare
    // by their buffers. Once false it stays so.
    bool SharesEveryName() const { return m_nUsed < kMaxNames; }

  private:
    struct Slot {
        uint32_t nHash = 0;
        CString str;
    };
    // Past this many distinct names a load shares no more: names that never repeat would
    // only fill the table.
    static constexpr size_t kMaxNames = 4096;

    const CString& Shared(std::string_view name);
    // The slot holding name, or the free slot where it goes.
    size_t FindSlot(uint32_t nHash, std::string_view name) const;
    void Grow();

    // The slots last found for names of that length and those bytes, looked at first: a
    // document repeats a few names, and this spares hashing them. Each place FrontOf gives
    // holds two entries: a name goes into the first, the one there moving to the second, so
    // two names of one place do not push each other out. The name's bytes are kept with it,
    // so the comparison need not wait for the slot.
    struct Front {
        const char* pName = nullptr;
        uint32_t nLength = 0;
        uint32_t nSlot = 0;  // slot index + 1; 0 = none
    };
    static constexpr size_t kFrontSlots = 256;
    // Notes nSlot's name first in the place starting at entry i.
    void SetFront(size_t i, size_t nSlot);
    const CString* AtFront(size_t i, std::string_view name) const {
        const Front& front = m_aFront[i];
        if (front.nSlot != 0 && SameBytes(std::string_view(front.pName, front.nLength), name))
            return &m_slots[front.nSlot - 1].str;
        return nullptr;
    }
    // The first entry of name's place.
    static size_t FrontOf(std::string_view name) {
        const size_t nSecond = name.size() > 1 ? static_cast<unsigned char>(name[1]) : 0;
        return (name.size() * 7 + static_cast<unsigned char>(name.front()) * 3 + nSecond * 5 +
                static_cast<unsigned char>(name.back())) &
               (kFrontSlots - 2);
    }

    CTextArena m_arena;
    std::vector<Slot> m_slots;
    Front m_aFront[kFrontSlots];
    size_t m_nUsed = 0;
    // Returned for a name the table has no room for.
    CString m_strLoose;
};

}  // namespace vorn
