// The system code page through iconv, for code pages other than UTF-8.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr char kIconvWide[] = "UTF-16LE";
#else
constexpr char kIconvWide[] = "UTF-16BE";
#endif

constexpr size_t kIconvFailed = static_cast<size_t>(-1);

// An iconv descriptor that closes itself.
class CIconv {
  public:
    CIconv() = default;
    CIconv(const char* pszTo, const char* pszFrom) : m_cd(iconv_open(pszTo, pszFrom)) {}
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    ~CIconv() { Close(); }

    void Open(const char* pszTo, const char* pszFrom) {
        Close();
        m_cd = iconv_open(pszTo, pszFrom);
    }
    void Close() {
        if (IsOpen()) iconv_close(m_cd);
        m_cd = NoDescriptor();
    }
    bool IsOpen() const { return m_cd != NoDescriptor(); }
    iconv_t Get() const { return m_cd; }
    void Reset() const {
        if (IsOpen()) iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    }

  private:
    static iconv_t NoDescriptor() { return reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }

    iconv_t m_cd = NoDescriptor();
};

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

// The bytes of the one character p[0..nUnits) (a surrogate pair, for the table converter) in
// pOut[0..nBytes), which may be none (iconv drops some characters); false when the code page
// cannot hold it or the bytes would not fit in nCap.
bool IconvEncodeChar(const char* pszName, unsigned nGeneration, const char16_t* p, size_t nUnits,
                     char* pOut, size_t nCap, size_t& nBytes);

}  // namespace vorn
