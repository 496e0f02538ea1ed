// The text of one load as the reader goes through it. When the load owns the buffer the text
// stands in (a file it read, a text it converted), the part behind the reader goes back to the
// system in steps, so that the text and the tree it becomes are never both whole. The places
// of faults stay exact: lines and characters are counted up to each step before it goes, and
// so are the places of the elements still open there, whose "unclosed" fault may name them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "frame/PageBuffer.h"
#include "reader/InputPlace.h"

namespace vorn {

class CInputWindow {
  public:
    // Bytes read between two steps.
    static constexpr size_t kStep = 256 * 1024;
    // For the tests, which look at many steps in short texts: the steps of the windows made
    // from now on (0: kStep again).
    static void SetStepForTests(size_t nStep) noexcept;

    // The text p[0..n); pOwned, when not null, is the buffer that holds it, which may be given
    // back behind the reader. A text without it is never changed.
    CInputWindow(const char* p, size_t n, CPageBuffer* pOwned);

    // The reader hands out the item at pItem with nDepth elements open: nothing before pItem
    // is read again, save the places asked of Place. When nDepth grew, the item handed out
    // before opened the element now innermost.
    void Pass(const char* pItem, unsigned int nDepth) {
        if (nDepth > m_nDepth) m_ppOpeners[nDepth & m_nDepthMask] = m_pLast;
        m_nDepth = nDepth;
        m_pLast = pItem;
        if (pItem >= m_pNextStep) Step(pItem);
    }
    // The text from pItem on is kept from here: no more steps.
    void Keep() { m_pNextStep = m_pEnd + 1; }
    // Line and column of the byte at p: the start of an open element's opener, or a byte at or
    // behind the last item passed. False when no place is known.
    bool Place(const char* p, long& nLine, long& nColumn) const;

  private:
    // More than the depth a load reaches.
    static constexpr unsigned int kDepths = 1024;
    struct OpenerPlace {
        const char* p;
        long nLine, nColumn;
    };
    void Step(const char* pItem);

    const char* const m_pText;
    const char* const m_pEnd;
    CPageBuffer* const m_pOwned;
    CPlaceCounter m_count;
    const size_t m_nStep;
    const char* m_pNextStep;
    const char* m_pLast = nullptr;
    unsigned int m_nDepth = 0;
    // The opener of the open element at each depth (from 1); a window that takes no steps
    // writes them all into one slot. Their places, once counted: for the opener at the same
    // depth when p is the same.
    std::unique_ptr<const char*[]> m_ppOwnOpeners;
    const char* m_pAnyOpener = nullptr;
    const char** m_ppOpeners = &m_pAnyOpener;
    unsigned int m_nDepthMask = 0;
    std::vector<OpenerPlace> m_places;
};

}  // namespace vorn
