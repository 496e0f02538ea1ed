// Code-page conversion between the system code page, UTF-8 and UTF-16, in the shape of the
// platform calls: a source length of -1 means zero-terminated (the terminator is counted); a
// destination size of 0 asks for the needed size. Invalid input and unmappable characters
// become the replacement character (U+FFFD toward UTF-16 and UTF-8, '?' toward the system code
// page); a conversion never stops early.
#pragma once

#include <vorntag/VornExport.h>

typedef char16_t WCHAR;

#ifndef CP_ACP
#define CP_ACP 0
#endif
#ifndef CP_UTF8
#define CP_UTF8 65001
#endif

// Sets the process-wide system code page (any name iconv accepts, or "UTF-8"); returns 1, or
// 0 and keeps the old setting when the name is unusable or ASCII does not stand for itself in
// it ("Shift_JIS" is refused for that reason: use "CP932"). Set it before trees are used, not
// while another thread converts. All text of the API (names, values, messages, CString) is in
// this code page; a UTF-8 program sets "UTF-8".
extern "C" VORNTAG_API int VornSetSystemCodePage(const char* pszName);
// The name set last, as it was given ("utf8" stays "utf8"), "CP932" until then.
extern "C" VORNTAG_API const char* VornGetSystemCodePage();

// CodePage is CP_ACP (the system code page) or CP_UTF8; any other number, 932 included,
// converts nothing and returns 0.
// Returns the number of UTF-16 units written (or needed when cchWideChar is 0); 0 on a bad
// argument or a destination that is too small.
VORNTAG_API int MultiByteToWideChar(unsigned int CodePage, unsigned long dwFlags,
                                    const char* lpMultiByteStr, int cbMultiByte,
                                    WCHAR* lpWideCharStr, int cchWideChar);
// Returns the number of bytes written (or needed when cbMultiByte is 0); 0 on a bad argument
// or a destination that is too small. lpDefaultChar and lpUsedDefaultChar are accepted for the
// platform's signature; '?' is always the replacement toward the system code page.
VORNTAG_API int WideCharToMultiByte(unsigned int CodePage, unsigned long dwFlags,
                                    const WCHAR* lpWideCharStr, int cchWideChar,
                                    char* lpMultiByteStr, int cbMultiByte,
                                    const char* lpDefaultChar, int* lpUsedDefaultChar);
