// The table that holds the error records of the objects that failed.
#pragma once

#include <cstddef>

namespace vorn {

// Records held for objects alive now; for tests, which check that an object takes its record
// with it.
size_t LiveErrorRecords() noexcept;

}  // namespace vorn
