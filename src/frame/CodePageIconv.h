// The system code page through iconv, for code pages other than UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace vorn {

// Checks that pszName is usable as the system code page (iconv knows it both ways, ASCII bytes
// stand for themselves, non-ASCII characters never begin with an ASCII byte) and fills abLead
// with its lead bytes. Returns false when it is not usable.
bool ProbeIconvCodePage(const char* pszName, unsigned char (&abLead)[256]);

// Conversions with the code page pszName; nGeneration changes whenever the system code page
// does, so that each thread's cached descriptors are reopened. Lead bytes come from
// g_abLeadByte.
void IconvMbToUtf16(const char* pszName, unsigned nGeneration, const char* p, size_t n,
                    std::u16string& out);
void IconvUtf16ToMb(const char* pszName, unsigned nGeneration, const char16_t* p, size_t n,
                    std::string& out);

}  // namespace vorn
