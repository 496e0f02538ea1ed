// A small deterministic generator (splitmix64): the same seed gives the same document on every
// machine and every standard library, which std::uniform_int_distribution does not promise.
#pragma once

#include <cstddef>
#include <cstdint>

class CRandom {
  public:
    explicit CRandom(uint64_t nSeed) : m_nState(nSeed) {}

    uint64_t Next() {
        uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in [0, n); n must be above 0. The slight bias of the modulo does not matter here.
    uint64_t Below(uint64_t n) { return Next() % n; }
    uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
    bool Chance(unsigned nPercent) { return Below(100) < nPercent; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

  private:
    uint64_t m_nState;
};
