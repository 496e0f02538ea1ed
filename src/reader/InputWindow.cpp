#include "reader/InputWindow.h"

#include <atomic>

#include "reader/TagReader.h"

namespace {

std::atomic<size_t> g_nStepForTests{0};

size_t StepNow() noexcept {
    const size_t nStep = g_nStepForTests.load(std::memory_order_relaxed);
    return nStep ? nStep : vorn::CInputWindow::kStep;
}

}  // namespace

void vorn::CInputWindow::SetStepForTests(size_t nStep) noexcept {
    g_nStepForTests.store(nStep, std::memory_order_relaxed);
}

vorn::CInputWindow::CInputWindow(const char* p, size_t n, CPageBuffer* pOwned)
    : m_pText(p),
      m_pEnd(p + n),
      m_pOwned(pOwned),
      m_count(p, n),
      m_nStep(StepNow()),
      m_pNextStep(m_pEnd + 1) {
    static_assert(CVornTagReader::kMaxDepth < kDepths, "a slot for each depth");
    // A text too short for a step, or in a buffer that gives nothing back (one the load does
    // not own, or one of the heap), never takes one.
    if (!pOwned || !pOwned->CanGiveBack() || n <= m_nStep) return;
    m_ppOwnOpeners.reset(new const char*[kDepths]);
    m_ppOpeners = m_ppOwnOpeners.get();
    m_nDepthMask = kDepths - 1;
    m_places.resize(kDepths);
    m_pNextStep = p + m_nStep;
}

void vorn::CInputWindow::Step(const char* pItem) {
    // The open elements whose openers are about to go get their places first, front to back.
    for (unsigned int nDepth = 1; nDepth <= m_nDepth; ++nDepth) {
        const char* pOpener = m_ppOpeners[nDepth];
        if (pOpener >= pItem) break;
        OpenerPlace& place = m_places[nDepth];
        if (place.p == pOpener) continue;
        const size_t nAt = static_cast<size_t>(pOpener - m_pText);
        m_count.Advance(nAt);
        place.p = pOpener;
        m_count.PlaceOf(nAt, place.nLine, place.nColumn);
    }
    m_count.Advance(static_cast<size_t>(pItem - m_pText));
    m_pOwned->GiveBack(static_cast<size_t>(pItem - m_pOwned->Data()));
    m_pNextStep = pItem + m_nStep;
}

bool vorn::CInputWindow::Place(const char* p, long& nLine, long& nColumn) const {
    const size_t nAt = static_cast<size_t>(p - m_pText);
    if (nAt >= m_count.At()) {
        m_count.PlaceOf(nAt, nLine, nColumn);
        return true;
    }
    if (!m_ppOwnOpeners) return false;
    for (unsigned int nDepth = 1; nDepth <= m_nDepth; ++nDepth) {
        const OpenerPlace& place = m_places[nDepth];
        if (m_ppOpeners[nDepth] == p && place.p == p) {
            nLine = place.nLine;
            nColumn = place.nColumn;
            return true;
        }
    }
    return false;
}
