// Giving the memory of a consumed part of a large buffer back to the system while the rest of
// the buffer is still in use.
#pragma once

namespace vorn {

// Gives back the memory of the whole blocks of 2 MiB (the size of a large page, so that none
// is split) within [pFrom, pTo); reading there afterwards gives zeros. The range must lie in
// a buffer that the caller alone owns and will not read there again. Returns where the part
// not given back starts, for the next call's pFrom.
const char* ReleasePages(const char* pFrom, const char* pTo) noexcept;

}  // namespace vorn
