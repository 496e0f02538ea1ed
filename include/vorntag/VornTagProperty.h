// CVornTagProperty1: the settings shared by every node of one tree. Clients do not use it
// directly: CVornTag1's GetTrimMode/SetTrimMode and the other settings operations forward here.
#pragma once

#include <vorntag/VornBase.h>
#include <vorntag/VornExport.h>
#include <vorntag/VornTagFactory.h>
#include <vorntag/VornTagTypes.h>

class VORNTAG_API CVornTagProperty1 : public CVornTagBaseClass {
  public:
    CVornTagProperty1() noexcept;
    CVornTagProperty1(const CVornTagProperty1&) = delete;
    CVornTagProperty1& operator=(const CVornTagProperty1&) = delete;
    ~CVornTagProperty1() override;

    // Each getter returns what its setter stored; every setter stores its value unchecked and
    // returns 1. A new object has trim mode 0 (Initialize sets 2), type 1, CR LF and size 0.
    virtual VNBP_TRIM_MODE GetTrimMode();
    virtual int SetTrimMode(VNBP_TRIM_MODE eMode);
    virtual VORNTAG_STRTYPE GetStrType();
    virtual int SetStrType(VORNTAG_STRTYPE eType);
    // The line-end string of the kind: "\r\n", "\n", "\r", or null for any other kind.
    virtual char* GetCarig();
    virtual VORNTAG_CARIGTYPE GetCarigType();
    virtual int SetCarigType(VORNTAG_CARIGTYPE eType);
    virtual int SetItemHashSize(unsigned int nSize);
    virtual unsigned int GetItemHashSize();

  private:
    VNBP_TRIM_MODE m_eTrimMode;
    VORNTAG_STRTYPE m_eStrType;
    VORNTAG_CARIGTYPE m_eCarigType;
    // Points into m_szCarigBuf or is null: the line end never needs the heap.
    char* m_pszCarig;
    unsigned int m_nItemHashSize;
    char m_szCarigBuf[3];
};
