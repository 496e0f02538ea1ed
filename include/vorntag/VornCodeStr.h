// CVornCodeStr: one text held in the system code page, UTF-8 and UTF-16: set it in one
// encoding, read it in any. Invalid sequences become U+FFFD, characters the system code page
// cannot hold '?' (VornCodePage.h).
#pragma once

#include <cstddef>

#include <vorntag/VornCodePage.h>
#include <vorntag/VornExport.h>
#include <vorntag/VornTagTypes.h>

class VORNTAG_API CVornCodeStr {
  public:
    // Empty: every GetString and GetWString gives null and GetSize -1.
    CVornCodeStr();
    // SetString(psz, eType) or SetWString(pwsz, eType); a type those refuse leaves it empty.
    CVornCodeStr(const char* psz, VORNTAG_STRTYPE eType);
    CVornCodeStr(const WCHAR* pwsz, VORNTAG_STRTYPE eType);
    CVornCodeStr(const CVornCodeStr& other);
    CVornCodeStr& operator=(const CVornCodeStr& other);
    ~CVornCodeStr();

    // Takes a copy of a zero-terminated text of type 1 (system code page) or 2 (UTF-8; a leading
    // byte-order mark is dropped). 1, or 0 with nothing changed for any other type.
    int SetString(const char* psz, VORNTAG_STRTYPE eType);
    // The same for UTF-16 text (type 3 only; a leading U+FEFF is dropped).
    int SetWString(const WCHAR* pwsz, VORNTAG_STRTYPE eType);
    // The text as type 1 or 2, converted on first request; null for type 3, another type or an
    // empty holder. The holder owns it: valid until the next Set or the holder's end.
    const char* GetString(VORNTAG_STRTYPE eType);
    // The text as UTF-16 (type 3 only), zero-terminated, little-endian; as GetString otherwise.
    const WCHAR* GetWString(VORNTAG_STRTYPE eType);
    // Length in bytes without the terminator in that encoding (UTF-16: twice the units); -1
    // for an empty holder or another type.
    int GetSize(VORNTAG_STRTYPE eType);
    // 1 while nothing was set (an empty text set is not null), else 0.
    int IsNull();

    // For the library's own loading: take over a buffer made with new[] that holds nLength
    // units and a terminator behind them, as SetString/SetWString would take a copy of it.
    __attribute__((visibility("hidden"))) int TakeString(char* pszBuffer, size_t nLength,
                                                         VORNTAG_STRTYPE eType);
    __attribute__((visibility("hidden"))) int TakeWString(WCHAR* pwszBuffer, size_t nLength);

  protected:
    // Makes the buffer of eType, just set, the source of the other two. They are derived from
    // it only when asked for, so a text is never converted into an encoding nobody reads.
    void SetMemberStr(VORNTAG_STRTYPE eType);
    void SJISToUTF16();
    void SJISToUTF8();
    void UTF16ToSJIS();
    void UTF16ToUTF8();
    void UTF8ToSJIS();
    void UTF8ToUTF16();
    void DataInit();

  private:
    // Derives the buffer of eType from the source when it is not there yet.
    __attribute__((visibility("hidden"))) void Derive(VORNTAG_STRTYPE eType);
    __attribute__((visibility("hidden"))) void FreeAll();
    __attribute__((visibility("hidden"))) void Swap(CVornCodeStr& other) noexcept;

    char* m_pszMultiByte;
    char* m_pszUtf8;
    WCHAR* m_pwszUtf16;
    // Lengths in units, without the terminator; meaningful while the buffer is set.
    size_t m_nMultiByte;
    size_t m_nUtf8;
    size_t m_nUtf16;
    // The encoding set last (0 while empty); the other buffers are derived from it.
    int m_nSource;
};
