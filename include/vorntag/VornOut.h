// Output sinks: CVornOut receives the serializer's text; CVornOutFile writes it to a file in
// one of the three encodings; CVornOutString collects it.
#pragma once

#include <string>

#include <vorntag/VornExport.h>
#include <vorntag/VornFile.h>
#include <vorntag/VornString.h>
#include <vorntag/VornTagTypes.h>

// The sink the serializer (CVornTag1::TagOut) writes to; derive from it to take the text
// elsewhere. SetString receives one piece of multibyte text at a time and returns 1.
class VORNTAG_API CVornOut {
  public:
    CVornOut() = default;
    CVornOut(const CVornOut&) {}
    CVornOut& operator=(const CVornOut&) { return *this; }
    virtual ~CVornOut();
    virtual int SetString(const char* psz);
};

// Writes each text in the sink's encoding with no byte-order mark: the system code page's
// bytes, UTF-8, or UTF-16 little-endian code units. Output is buffered; a file error thrown
// by the platform (CFileException) passes out of SetString or CloseOutFile.
class VORNTAG_API CVornOutFile : public CVornOut {
  public:
    CVornOutFile();
    CVornOutFile(const char* pszPath, VORNTAG_STRTYPE eType);
    CVornOutFile(const CVornOutFile&) = delete;
    CVornOutFile& operator=(const CVornOutFile&) = delete;
    // Writes out what is still buffered and closes; errors are dropped here, so a caller who
    // needs to know closes with CloseOutFile first.
    ~CVornOutFile() override;

    // Opens pszPath for writing, creating or truncating it in place (unlike Write, which
    // replaces a file only when complete): 1, or 0 when already open or the open fails.
    int OpenOutFile(const char* pszPath, VORNTAG_STRTYPE eType);
    // Writes out the buffered text and closes (1 also when not open); a write or close error
    // throws CFileException.
    int CloseOutFile();
    // 1 while open.
    int IsOpen();
    // Converts psz from the system code page to the sink's encoding and writes it: 1, or 0
    // (nothing written) when not open.
    int SetString(const char* psz) override;

    // The open descriptor, or -1.
    int GetHandle() const { return m_file.GetHandle(); }

  protected:
    CFile m_file;
    int m_bOpen;
    VORNTAG_STRTYPE m_eStrType;

  private:
    void ConvertPending();
    void AppendConverted(const char* p, size_t n);
    void FlushBuffer();
    void WriteOut(const char* p, size_t n);

    // Texts of types 2 and 3 waiting to be converted in one piece; texts are joined only
    // where that gives the bytes of converting each one alone.
    std::string m_strPending;
    // Encoded bytes waiting to be written.
    std::string m_strBuffer;
    std::string m_strScratch;
    std::u16string m_wstrScratch;
};

class VORNTAG_API CVornOutString : public CVornOut {
  public:
    CVornOutString() = default;
    CVornOutString(const CVornOutString& other) : CVornOut(other), m_strText(other.m_strText) {}
    CVornOutString& operator=(const CVornOutString& other) {
        m_strText = other.m_strText;
        return *this;
    }
    ~CVornOutString() override;

    // Appends psz to the text collected; returns 1.
    int SetString(const char* psz) override;
    // Drops the text collected; returns 1.
    int Empty();
    // Copies the text collected into str; returns 1.
    int GetString(CString& str);
    // 1 while no text has been collected.
    int IsEmpty();

  protected:
    CString m_strText;
};
