// CVornBaseClass (reference count and error record) and VornBpTrimString.
#include <vorntag/VornBase.h>

#include "frame/Blanks.h"
#include "frame/ErrorRecords.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <mutex>
#include <string>

namespace {

struct ErrorRecord {
    std::string strSource;
    std::string strFile;
    long nLine = 0;
    std::string strMessage;
    std::string strCode;
    long nInputLine = 0;
    long nInputColumn = 0;
};

// The records of the objects that failed, by number. An object keeps only the number, so that
// the many objects that never fail (every node of a tree) do not pay a pointer for it. A
// record is changed and removed only by its own object, which is not to be used from two
// threads at once: the lock guards the table, not the records, which never move.
class CErrorRecords {
  public:
    ErrorRecord* Find(unsigned int nRecord) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_records.find(nRecord);
        return it == m_records.end() ? nullptr : it->second.get();
    }
    unsigned int Add(std::unique_ptr<ErrorRecord> pRecord) {
        std::lock_guard<std::mutex> lock(m_mutex);
        do {
            ++m_nLast;
        } while (m_nLast == 0 || m_records.count(m_nLast) != 0);
        m_records.emplace(m_nLast, std::move(pRecord));
        return m_nLast;
    }
    void Remove(unsigned int nRecord) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.erase(nRecord);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records.size();
    }

  private:
    std::mutex m_mutex;
    // A tree map, since it holds no memory while empty.
    std::map<unsigned int, std::unique_ptr<ErrorRecord>> m_records;
    unsigned int m_nLast = 0;
};

// Never destroyed, as objects may fail or end while the process ends; in static storage, so
// that the table holds no memory while no object has failed.
CErrorRecords& Records() {
    alignas(CErrorRecords) static unsigned char s_abStore[sizeof(CErrorRecords)];
    static CErrorRecords* s_pRecords = ::new (s_abStore) CErrorRecords;
    return *s_pRecords;
}

const ErrorRecord* RecordOf(unsigned int nRecord) {
    return nRecord ? Records().Find(nRecord) : nullptr;
}

unsigned int CopyOf(unsigned int nRecord) {
    const ErrorRecord* pRecord = RecordOf(nRecord);
    return pRecord ? Records().Add(std::make_unique<ErrorRecord>(*pRecord)) : 0;
}

const char* BaseName(const char* pszPath) {
    if (!pszPath) return "";
    const char* p = strrchr(pszPath, '/');
    return p ? p + 1 : pszPath;
}

}  // namespace

size_t vorn::LiveErrorRecords() noexcept {
    return Records().Count();
}

CVornBaseClass::CVornBaseClass() noexcept
    : CVornBaseClass(static_cast<const CVornTagTree*>(nullptr)) {}

CVornBaseClass::CVornBaseClass(const CVornBaseClass& other)
    : m_nRefCount(1), m_nErrorRecord(CopyOf(other.m_nErrorRecord)) {}

CVornBaseClass& CVornBaseClass::operator=(const CVornBaseClass& other) {
    if (this == &other) return *this;
    unsigned int nCopy = CopyOf(other.m_nErrorRecord);
    if (m_nErrorRecord) Records().Remove(m_nErrorRecord);
    m_nErrorRecord = nCopy;
    return *this;
}

CVornBaseClass::~CVornBaseClass() {
    if (m_nErrorRecord) Records().Remove(m_nErrorRecord);
}

unsigned long CVornBaseClass::AddRef() {
    return ++m_nRefCount;
}

unsigned long CVornBaseClass::Release() {
    if (m_nRefCount == 0) return 0;
    unsigned int n = --m_nRefCount;
    if (n == 0) delete this;
    return n;
}

void CVornBaseClass::SetVornErrorInfo(const char* pszSource, const char* pszFile, long nLine,
                                      const char* pszMessage, const char* pszCode) {
    ErrorRecord* pRecord = m_nErrorRecord ? Records().Find(m_nErrorRecord) : nullptr;
    if (!pRecord) {
        auto pNew = std::make_unique<ErrorRecord>();
        pRecord = pNew.get();
        m_nErrorRecord = Records().Add(std::move(pNew));
    }
    pRecord->strSource = pszSource ? pszSource : "";
    pRecord->strFile = BaseName(pszFile);
    pRecord->nLine = nLine;
    pRecord->strMessage = pszMessage ? pszMessage : "";
    pRecord->strCode = pszCode ? pszCode : "";
    pRecord->nInputLine = 0;
    pRecord->nInputColumn = 0;
}

void CVornBaseClass::ClearVornErrorInfo() {
    if (m_nErrorRecord) Records().Remove(m_nErrorRecord);
    m_nErrorRecord = 0;
}

const char* CVornBaseClass::GetVornErrorSource() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->strSource.c_str() : "";
}

const char* CVornBaseClass::GetVornErrorFile() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->strFile.c_str() : "";
}

long CVornBaseClass::GetVornErrorLine() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->nLine : 0;
}

const char* CVornBaseClass::GetVornErrorMessage() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->strMessage.c_str() : "";
}

const char* CVornBaseClass::GetVornErrorCode() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->strCode.c_str() : "";
}

int CVornBaseClass::HasVornError() const {
    return m_nErrorRecord ? 1 : 0;
}

CString VornBpTrimString(const char* pszText, VNBP_TRIM_MODE eMode) {
    if (!pszText) return CString();
    const char* pBegin = pszText;
    const char* pEnd = pszText + strlen(pszText);
    vorn::TrimBounds(pBegin, pEnd, eMode);
    return CString(pBegin, static_cast<int>(pEnd - pBegin));
}

void CVornBaseClass::SetVornErrorInputPlace(long nLine, long nColumn) {
    ErrorRecord* pRecord = m_nErrorRecord ? Records().Find(m_nErrorRecord) : nullptr;
    if (!pRecord) return;
    pRecord->nInputLine = nLine;
    pRecord->nInputColumn = nColumn;
}

long CVornBaseClass::GetVornErrorInputLine() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->nInputLine : 0;
}

long CVornBaseClass::GetVornErrorInputColumn() const {
    const ErrorRecord* pRecord = RecordOf(m_nErrorRecord);
    return pRecord ? pRecord->nInputColumn : 0;
}
