#include "reader/InputWindow.h"

#include <atomic>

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
      // A text too short for a step, or one the load does not own, never takes one.
      m_pNextStep(pOwned && n > m_nStep ? p + m_nStep : m_pEnd + 1) {}

void vorn::CInputWindow::Track(unsigned int nDepth) {
    if (nDepth > m_nDepth) {
        const Opener opener = {m_pLast, 0, 0};
        if (nDepth > m_openers.size()) {
            m_openers.push_back(opener);
        } else {
            m_openers[nDepth - 1] = opener;
        }
    }
    m_nDepth = nDepth;
}

void vorn::CInputWindow::Step(const char* pItem) {
    // The open elements whose openers are about to go get their places first, front to back.
    for (unsigned int i = 0; i < m_nDepth; ++i) {
        Opener& opener = m_openers[i];
        if (opener.nLine != 0) continue;
        if (opener.p >= pItem) break;
        const size_t nAt = static_cast<size_t>(opener.p - m_pText);
        m_count.Advance(nAt);
        m_count.PlaceOf(nAt, opener.nLine, opener.nColumn);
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
    for (unsigned int i = 0; i < m_nDepth; ++i) {
        const Opener& opener = m_openers[i];
        if (opener.p == p && opener.nLine != 0) {
            nLine = opener.nLine;
            nColumn = opener.nColumn;
            return true;
        }
    }
    return false;
}
