// The output sinks. The file sink buffers its output and converts many texts in one call where
// that gives the same bytes as converting each text alone.
#include <vorntag/VornOut.h>

#include <algorithm>
#include <cstring>

#include "frame/CodePage.h"
#include "writer/ByteSink.h"

namespace {

// Bytes gathered before a system call; also the size beyond which text is converted at once.
const size_t kOutBufferBytes = 64 * 1024;
// Largest piece handed to one CFile::Write, whose count is 32 bits.
const size_t kMaxWriteBytes = 1u << 30;

}  // namespace

CVornOut::~CVornOut() = default;

int CVornOut::SetString(const char* /*psz*/) {
    return 1;
}

CVornOutFile::CVornOutFile() : m_bOpen(0), m_eStrType(VORNTAG_STRTYPE_MBCS) {}

CVornOutFile::CVornOutFile(const char* pszPath, VORNTAG_STRTYPE eType) : CVornOutFile() {
    OpenOutFile(pszPath, eType);
    m_eStrType = eType;
}

CVornOutFile::~CVornOutFile() {
    try {
        CloseOutFile();
    } catch (...) {
        // A destructor cannot report; CloseOutFile has already let the descriptor go.
    }
}

int CVornOutFile::OpenOutFile(const char* pszPath, VORNTAG_STRTYPE eType) {
    if (m_bOpen) return 0;
    if (!m_file.Open(pszPath, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) return 0;
    m_eStrType = eType;
    m_bOpen = 1;
    m_strPending.clear();
    m_strBuffer.clear();
    return 1;
}

int CVornOutFile::CloseOutFile() {
    if (!m_bOpen) return 1;
    m_bOpen = 0;
    try {
        ConvertPending();
        FlushBuffer();
    } catch (...) {
        m_file.Abort();
        throw;
    }
    m_file.Close();
    return 1;
}

int CVornOutFile::IsOpen() {
    return m_bOpen;
}

int CVornOutFile::SetString(const char* psz) {
    if (!m_bOpen) return 0;
    const char* p = psz ? psz : "";
    const size_t n = strlen(p);
    if (n == 0) return 1;
    switch (m_eStrType) {
        case VORNTAG_STRTYPE_MBCS:
            AppendConverted(p, n);
            break;
        case VORNTAG_STRTYPE_UTF8:
        case VORNTAG_STRTYPE_UTF16:
            // Texts are joined only where that gives the bytes of converting each one alone:
            // behind a settled end, or before a byte that continues no character.
            if (!vorn::EndsSettled(m_strPending.data(), m_strPending.size()) &&
                !vorn::JoinsBefore(static_cast<unsigned char>(*p)))
                ConvertPending();
            if (n >= kOutBufferBytes) {
                // Converted as it is, without a copy.
                ConvertPending();
                AppendConverted(p, n);
                break;
            }
            m_strPending.append(p, n);
            // Converting apart at a text's end is always exact.
            if (m_strPending.size() >= kOutBufferBytes) ConvertPending();
            break;
        default:
            break;
    }
    return 1;
}

void CVornOutFile::ConvertPending() {
    if (m_strPending.empty()) return;
    AppendConverted(m_strPending.data(), m_strPending.size());
    m_strPending.clear();
}

// Puts the encoded form of the multibyte text p[0..n) behind the buffered bytes.
void CVornOutFile::AppendConverted(const char* p, size_t n) {
    const char* pOut = p;
    size_t nOut = n;
    if (m_eStrType == VORNTAG_STRTYPE_UTF8) {
        vorn::MbToUtf8(p, n, m_strScratch);
        pOut = m_strScratch.data();
        nOut = m_strScratch.size();
    } else if (m_eStrType == VORNTAG_STRTYPE_UTF16) {
        vorn::MbToUtf16(p, n, m_wstrScratch);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        for (char16_t& u : m_wstrScratch) u = static_cast<char16_t>((u >> 8) | (u << 8));
#endif
        pOut = reinterpret_cast<const char*>(m_wstrScratch.data());
        nOut = m_wstrScratch.size() * sizeof(char16_t);
    }
    if (m_strBuffer.size() + nOut > kOutBufferBytes) FlushBuffer();
    if (nOut >= kOutBufferBytes) {
        // Too big to be worth a copy: straight to the file.
        WriteOut(pOut, nOut);
        return;
    }
    if (m_strBuffer.capacity() < kOutBufferBytes) m_strBuffer.reserve(kOutBufferBytes);
    m_strBuffer.append(pOut, nOut);
}

void CVornOutFile::FlushBuffer() {
    if (m_strBuffer.empty()) return;
    WriteOut(m_strBuffer.data(), m_strBuffer.size());
    m_strBuffer.clear();
}

void CVornOutFile::WriteOut(const char* p, size_t n) {
    try {
        for (size_t nDone = 0; nDone < n;) {
            const size_t nPiece = std::min(n - nDone, kMaxWriteBytes);
            m_file.Write(p + nDone, static_cast<unsigned int>(nPiece));
            nDone += nPiece;
        }
    } catch (...) {
        // What failed to go out is not tried again.
        m_strBuffer.clear();
        m_strPending.clear();
        throw;
    }
}

CVornOutString::~CVornOutString() = default;

int CVornOutString::SetString(const char* psz) {
    if (psz) m_strText += psz;
    return 1;
}

int CVornOutString::Empty() {
    m_strText.Empty();
    return 1;
}

int CVornOutString::GetString(CString& str) {
    str = m_strText;
    return 1;
}

int CVornOutString::IsEmpty() {
    return m_strText.IsEmpty() ? 1 : 0;
}
