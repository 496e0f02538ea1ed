// CVornTagProperty1: the settings shared by every node of one tree.
#include <vorntag/VornTagProperty.h>

CVornTagProperty1::CVornTagProperty1() noexcept
    : m_eTrimMode(VNBP_TRIM_NONE),
      m_eStrType(VORNTAG_STRTYPE_MBCS),
      m_eCarigType(VORNTAG_CARIGTYPE_NONE),
      m_pszCarig(nullptr),
      m_nItemHashSize(0),
      m_szCarigBuf{} {
    // Sets the type, the buffer and the pointer together, replacing the NONE and null given above,
    // so a new object starts with CR LF.
    CVornTagProperty1::SetCarigType(VORNTAG_CARIGTYPE_CRLF);
}

CVornTagProperty1::~CVornTagProperty1() = default;

VNBP_TRIM_MODE CVornTagProperty1::GetTrimMode() {
    return m_eTrimMode;
}

int CVornTagProperty1::SetTrimMode(VNBP_TRIM_MODE eMode) {
    m_eTrimMode = eMode;
    return 1;
}

VORNTAG_STRTYPE CVornTagProperty1::GetStrType() {
    return m_eStrType;
}

// Takes any value and reports success; IsValidStrType is the test for a known one.
int CVornTagProperty1::SetStrType(VORNTAG_STRTYPE eType) {
    m_eStrType = eType;
    return 1;
}

// Points into this object's own buffer: it lasts as long as the object, and a later SetCarigType
// rewrites the same bytes.
char* CVornTagProperty1::GetCarig() {
    return m_pszCarig;
}

VORNTAG_CARIGTYPE CVornTagProperty1::GetCarigType() {
    return m_eCarigType;
}

int CVornTagProperty1::SetCarigType(VORNTAG_CARIGTYPE eType) {
    m_eCarigType = eType;
    // Null unless one of the three known types below sets it again. Any other type is still stored
    // and still returns 1.
    m_pszCarig = nullptr;
    switch (eType) {
        case VORNTAG_CARIGTYPE_CRLF:
            m_szCarigBuf[0] = '\r';
            m_szCarigBuf[1] = '\n';
            m_szCarigBuf[2] = '\0';
            break;
        case VORNTAG_CARIGTYPE_LF:
            m_szCarigBuf[0] = '\n';
            m_szCarigBuf[1] = '\0';
            break;
        case VORNTAG_CARIGTYPE_CR:
            m_szCarigBuf[0] = '\r';
            m_szCarigBuf[1] = '\0';
            break;
        default:
            return 1;
    }
    m_pszCarig = m_szCarigBuf;
    return 1;
}

// A node reads the size when it makes its index, so a change reaches only indexes made afterwards.
int CVornTagProperty1::SetItemHashSize(unsigned int nSize) {
    m_nItemHashSize = nSize;
    return 1;
}

unsigned int CVornTagProperty1::GetItemHashSize() {
    return m_nItemHashSize;
}
