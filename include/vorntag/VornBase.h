// The base library: CVornBaseClass (reference count and error record) and VornBpTrimString.
#pragma once

#include <vorntag/VornExport.h>
#include <vorntag/VornString.h>

enum VNBP_TRIM_MODE : int {
    VNBP_TRIM_NONE = 0,
    VNBP_TRIM_LEFT = 1,
    VNBP_TRIM_BOTH = 2,
    VNBP_TRIM_RIGHT = 3,
};

// text trimmed of ASCII white space (space, tab, CR, LF, VT, FF) as mode says; any mode
// outside the list trims nothing.
VORNTAG_API CString VornBpTrimString(const char* pszText, VNBP_TRIM_MODE eMode);

class VORNTAG_API CVornBaseClass {
  public:
    CVornBaseClass() noexcept;
    CVornBaseClass(const CVornBaseClass& other);
    CVornBaseClass& operator=(const CVornBaseClass& other);
    virtual ~CVornBaseClass();

    // Both return the count after the call; Release returns 0 when it destroyed the object.
    virtual unsigned long AddRef();
    virtual unsigned long Release();

  protected:
    virtual void SetVornErrorInfo(const char* pszSource, const char* pszFile, long nLine,
                                  const char* pszMessage, const char* pszCode);
    virtual void ClearVornErrorInfo();
    // Adds the place in the input to the record made by the last SetVornErrorInfo.
    void SetVornErrorInputPlace(long nLine, long nColumn);

  public:
    // Readers of the error record; each gives "" (never null) or 0 where nothing was recorded.
    const char* GetVornErrorSource() const;
    const char* GetVornErrorFile() const;
    long GetVornErrorLine() const;
    const char* GetVornErrorMessage() const;
    const char* GetVornErrorCode() const;
    int HasVornError() const;
    // Line (from 1) of the input where the last recorded load failure was found; 0 where none.
    long GetVornErrorInputLine() const;
    // Column (from 1, in characters) of that place; 0 where no place applies.
    long GetVornErrorInputColumn() const;

  private:
    struct ErrorRecord;
    unsigned long m_nRefCount;
    // Allocated at the first failure, so a node that never failed pays only this pointer.
    ErrorRecord* m_pError;
};
