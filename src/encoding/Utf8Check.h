// The check that a whole text is well-formed UTF-8, sixteen or thirty-two bytes at a time where
// the processor can, with the answer of the check one sequence at a time.
#pragma once

#include <cstddef>

namespace vorn {

// Whether p[0..n) is well-formed UTF-8 throughout: utf::WellFormedUtf8Prefix(p, n) == n.
bool IsWellFormedUtf8(const unsigned char* p, size_t n);

// The ways of the check, each with the same answer for every input; the fastest one that the
// processor has is taken. For the tests, which compare them.
enum class EUtf8Check { kScalar, kSsse3, kAvx2 };
bool Utf8CheckAvailable(EUtf8Check eWay);
// The check by one way, which must be available.
bool IsWellFormedUtf8By(EUtf8Check eWay, const unsigned char* p, size_t n);

}  // namespace vorn
