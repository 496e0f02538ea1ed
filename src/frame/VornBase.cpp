// CVornBaseClass (reference count and error record) and VornBpTrimString.
#include <vorntag/VornBase.h>

#include "frame/Blanks.h"

#include <cstring>
#include <string>

struct CVornBaseClass::ErrorRecord {
    std::string strSource;
    std::string strFile;
    long nLine = 0;
    std::string strMessage;
    std::string strCode;
    long nInputLine = 0;
    long nInputColumn = 0;
};

namespace {

const char* BaseName(const char* pszPath) {
    if (!pszPath) return "";
    const char* p = strrchr(pszPath, '/');
    return p ? p + 1 : pszPath;
}

}  // namespace

CVornBaseClass::CVornBaseClass() noexcept : m_nRefCount(1), m_pError(nullptr) {}

CVornBaseClass::CVornBaseClass(const CVornBaseClass& other)
    : m_nRefCount(1), m_pError(other.m_pError ? new ErrorRecord(*other.m_pError) : nullptr) {}

CVornBaseClass& CVornBaseClass::operator=(const CVornBaseClass& other) {
    if (this == &other) return *this;
    ErrorRecord* pCopy = other.m_pError ? new ErrorRecord(*other.m_pError) : nullptr;
    delete m_pError;
    m_pError = pCopy;
    return *this;
}

CVornBaseClass::~CVornBaseClass() {
    delete m_pError;
}

unsigned long CVornBaseClass::AddRef() {
    return ++m_nRefCount;
}

unsigned long CVornBaseClass::Release() {
    if (m_nRefCount == 0) return 0;
    unsigned long n = --m_nRefCount;
    if (n == 0) delete this;
    return n;
}

void CVornBaseClass::SetVornErrorInfo(const char* pszSource, const char* pszFile, long nLine,
                                      const char* pszMessage, const char* pszCode) {
    if (!m_pError) m_pError = new ErrorRecord;
    m_pError->strSource = pszSource ? pszSource : "";
    m_pError->strFile = BaseName(pszFile);
    m_pError->nLine = nLine;
    m_pError->strMessage = pszMessage ? pszMessage : "";
    m_pError->strCode = pszCode ? pszCode : "";
    m_pError->nInputLine = 0;
    m_pError->nInputColumn = 0;
}

void CVornBaseClass::ClearVornErrorInfo() {
    delete m_pError;
    m_pError = nullptr;
}

const char* CVornBaseClass::GetVornErrorSource() const {
    return m_pError ? m_pError->strSource.c_str() : "";
}

const char* CVornBaseClass::GetVornErrorFile() const {
    return m_pError ? m_pError->strFile.c_str() : "";
}

long CVornBaseClass::GetVornErrorLine() const {
    return m_pError ? m_pError->nLine : 0;
}

const char* CVornBaseClass::GetVornErrorMessage() const {
    return m_pError ? m_pError->strMessage.c_str() : "";
}

const char* CVornBaseClass::GetVornErrorCode() const {
    return m_pError ? m_pError->strCode.c_str() : "";
}

int CVornBaseClass::HasVornError() const {
    return m_pError ? 1 : 0;
}

CString VornBpTrimString(const char* pszText, VNBP_TRIM_MODE eMode) {
    if (!pszText) return CString();
    const char* pBegin = pszText;
    const char* pEnd = pszText + strlen(pszText);
    vorn::TrimBounds(pBegin, pEnd, eMode);
    return CString(pBegin, static_cast<int>(pEnd - pBegin));
}

void CVornBaseClass::SetVornErrorInputPlace(long nLine, long nColumn) {
    if (!m_pError) return;
    m_pError->nInputLine = nLine;
    m_pError->nInputColumn = nColumn;
}

long CVornBaseClass::GetVornErrorInputLine() const {
    return m_pError ? m_pError->nInputLine : 0;
}

long CVornBaseClass::GetVornErrorInputColumn() const {
    return m_pError ? m_pError->nInputColumn : 0;
}
