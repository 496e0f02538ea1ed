// The library's own way into a CString's buffer: adopting a buffer made elsewhere (a load's
// text block) and freeing one whose last string went.
#pragma once

#include <atomic>
#include <new>
#include <string_view>

#include <vorntag/VornString.h>

namespace vorn {

class CStringAccess {
  public:
    static CStringData* Data(const CString& s) noexcept { return s.GetData(); }
    // s drops its text and takes pData's, whose count already includes s.
    static void Adopt(CString& s, CStringData* pData) noexcept {
        // A string just made holds the shared empty buffer: no call to let it go.
        if (s.GetData()->nRefs.load(std::memory_order_relaxed) >= 0) s.ReleaseData();
        s.m_pchData = pData->Chars();
    }
    // A copy of s counted without a locked increment: only for a string no other thread can
    // reach yet (one made by the running load and held only by the tree it builds).
    static CString CopyUnshared(const CString& s) noexcept {
        CString copy;
        std::atomic<int>& nRefs = s.GetData()->nRefs;
        const int n = nRefs.load(std::memory_order_relaxed);
        if (n < 0) return copy;
        nRefs.store(n + 1, std::memory_order_relaxed);
        copy.m_pchData = s.m_pchData;
        return copy;
    }
    // CopyUnshared into s, which holds nothing yet (a string just made empty): no buffer of
    // s to let go.
    static void PlaceUnshared(CString& s, const CString& from) noexcept {
        std::atomic<int>& nRefs = from.GetData()->nRefs;
        const int n = nRefs.load(std::memory_order_relaxed);
        if (n < 0) return;
        nRefs.store(n + 1, std::memory_order_relaxed);
        s.m_pchData = from.m_pchData;
    }
    // A CopyUnshared of s made at pRoom, raw room for a string; s holds a buffer other than the
    // empty one.
    static CString& CopyUnsharedAt(void* pRoom, const CString& s) noexcept {
        char* const pch = s.m_pchData;
        std::atomic<int>& nRefs = s.GetData()->nRefs;
        nRefs.store(nRefs.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        CString& copy = *::new (pRoom) CString;
        copy.m_pchData = pch;
        return copy;
    }
    // s lets go of its buffer without counting down: the caller takes over its hold.
    static void Forget(CString& s) noexcept { s.m_pchData = &CString::m_sEmptyData.chZero; }
    // Frees a buffer no string holds any more (back to the heap or to its text block).
    static void Free(CStringData* pData) noexcept;
};

// The text of s, zero bytes included; valid until s changes or ends.
inline std::string_view ViewOf(const CString& s) noexcept {
    return std::string_view(s.GetString(), static_cast<size_t>(s.GetLength()));
}

}  // namespace vorn
