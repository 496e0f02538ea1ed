// CVornCodeStr: one text held in the system code page, UTF-8 and UTF-16.
#pragma once

#include <vorntag/VornCodePage.h>
#include <vorntag/VornExport.h>
#include <vorntag/VornTagTypes.h>

class VORNTAG_API CVornCodeStr {
public:
    CVornCodeStr();
    CVornCodeStr(const char* psz, VORNTAG_STRTYPE eType);
    CVornCodeStr(const WCHAR* pwsz, VORNTAG_STRTYPE eType);
    CVornCodeStr(const CVornCodeStr& other);
    CVornCodeStr& operator=(const CVornCodeStr& other);
    ~CVornCodeStr();

    int SetString(const char* psz, VORNTAG_STRTYPE eType);
    int SetWString(const WCHAR* pwsz, VORNTAG_STRTYPE eType);
    const char* GetString(VORNTAG_STRTYPE eType);
    const WCHAR* GetWString(VORNTAG_STRTYPE eType);
    int GetSize(VORNTAG_STRTYPE eType);
    int IsNull();
};
