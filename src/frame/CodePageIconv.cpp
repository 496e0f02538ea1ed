// System code page <-> UTF-16 through iconv. ASCII runs are copied by hand (the code page was
// checked to keep ASCII as itself); only the non-ASCII runs go through iconv, each run taken whole
// so that iconv sees every double-byte character with its trail byte.
#include "frame/CodePageIconv.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "frame/CodePage.h"
#include "frame/UtfCore.h"

namespace vorn {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kUnmappable = '?';
constexpr size_t kEncodePiece = 128;  // UTF-16 units given to iconv at once
constexpr const char* kWide = kIconvWide;

// iconv_open costs far more than a conversion, so each thread keeps its descriptors until the
// system code page changes.
struct ThreadDescriptors {
    unsigned nGeneration = 0;
    CIconv toWide;
    CIconv fromWide;
    bool bToWideTried = false;
    bool bFromWideTried = false;
};

thread_local ThreadDescriptors t_descriptors;

ThreadDescriptors& Descriptors(unsigned nGeneration) {
    ThreadDescriptors& t = t_descriptors;
    if (t.nGeneration != nGeneration) {
        t.toWide.Close();
        t.fromWide.Close();
        t.bToWideTried = t.bFromWideTried = false;
        t.nGeneration = nGeneration;
    }
    return t;
}

const CIconv& ToWide(const char* pszName, unsigned nGeneration) {
    ThreadDescriptors& t = Descriptors(nGeneration);
    if (!t.bToWideTried) {
        t.toWide.Open(kWide, pszName);
        t.bToWideTried = true;
    }
    return t.toWide;
}

const CIconv& FromWide(const char* pszName, unsigned nGeneration) {
    ThreadDescriptors& t = Descriptors(nGeneration);
    if (!t.bFromWideTried) {
        t.fromWide.Open(pszName, kWide);
        t.bFromWideTried = true;
    }
    return t.fromWide;
}

// The output string with a write position; grows on demand and is cut to size at the end.
template <class T>
class COutBuffer {
  public:
    COutBuffer(std::basic_string<T>& s, size_t nGuess) : m_s(s) { m_s.resize(nGuess); }
    T* Reserve(size_t nMore) {
        if (m_s.size() - m_n < nMore) m_s.resize(std::max(m_s.size() * 2, m_n + nMore));
        return &m_s[m_n];
    }
    void Commit(size_t nCount) { m_n += nCount; }
    void Put(T u) {
        *Reserve(1) = u;
        ++m_n;
    }
    char* FreeBytes(size_t& nBytes) {
        nBytes = (m_s.size() - m_n) * sizeof(T);
        return reinterpret_cast<char*>(&m_s[0] + m_n);
    }
    void CommitBytes(const char* pEnd) {
        m_n = static_cast<size_t>(pEnd - reinterpret_cast<const char*>(m_s.data())) / sizeof(T);
    }
    void Grow() { m_s.resize(m_s.size() * 2 + 64); }
    void Finish() { m_s.resize(m_n); }

  private:
    std::basic_string<T>& m_s;
    size_t m_n = 0;
};

// Converts as far as iconv goes; returns 0 when all input was taken, else iconv's errno (never
// E2BIG: the output grows instead).
template <class T>
int Run(const CIconv& cd, char*& pIn, size_t& nIn, COutBuffer<T>& out) {
    for (;;) {
        size_t nFree;
        char* pOut = out.FreeBytes(nFree);
        const size_t r = iconv(cd.Get(), &pIn, &nIn, &pOut, &nFree);
        const int nErr = errno;
        out.CommitBytes(pOut);
        if (r != kIconvFailed) return 0;
        if (nErr != E2BIG) return nErr;
        out.Grow();
    }
}

// Writes out what the converter still holds and returns it to its initial state.
template <class T>
void Flush(const CIconv& cd, COutBuffer<T>& out) {
    for (;;) {
        size_t nFree;
        char* pOut = out.FreeBytes(nFree);
        const size_t r = iconv(cd.Get(), nullptr, nullptr, &pOut, &nFree);
        const int nErr = errno;
        out.CommitBytes(pOut);
        if (r != kIconvFailed || nErr != E2BIG) return;
        out.Grow();
    }
}

// End of the run of non-ASCII characters starting at i: trail bytes (which may be ASCII) belong
// to their lead byte.
size_t NonAsciiEnd(const unsigned char* s, size_t i, size_t n) {
    while (i < n && s[i] >= 0x80) i += IsLeadByte(s[i]) ? 2 : 1;
    return std::min(i, n);
}

// Whether p[0..n), found cut short at the end of the input, begins some character: iconv asks
// for the rest of a sequence on its first bytes alone, even where a byte it holds already rules
// the sequence out (GB18030 "\x81\x30&"), and such bytes are no truncated character.
bool BeginsSomeCharacter(const CIconv& cd, const char* p, size_t n) {
    constexpr size_t kMaxTail = 15;  // longer than any character: leave it to iconv
    if (n > kMaxTail) return true;
    char abIn[kMaxTail + 1];
    std::memcpy(abIn, p, n);
    bool bBegins = false;
    for (int b = 0; b < 256 && !bBegins; ++b) {
        abIn[n] = static_cast<char>(b);
        cd.Reset();
        char* pIn = abIn;
        size_t nIn = n + 1;
        char16_t awOut[4 * (kMaxTail + 1)];
        char* pOut = reinterpret_cast<char*>(awOut);
        size_t nFree = sizeof awOut;
        const bool bFailed = iconv(cd.Get(), &pIn, &nIn, &pOut, &nFree) == kIconvFailed;
        bBegins = !bFailed || pIn != abIn || errno != EILSEQ;
    }
    cd.Reset();
    return bBegins;
}

size_t DecodeRun(const CIconv& cd, const unsigned char* s, size_t i, size_t n,
                 COutBuffer<char16_t>& out) {
    size_t nEnd = NonAsciiEnd(s, i, n);
    if (!cd.IsOpen()) {
        for (; i < nEnd; ++i) out.Put(kReplacement);
        return nEnd;
    }
    cd.Reset();
    char* pIn = const_cast<char*>(reinterpret_cast<const char*>(s + i));
    size_t nIn = nEnd - i;
    for (;;) {
        const int nErr = Run(cd, pIn, nIn, out);
        if (nErr == 0) break;
        if (nErr == EINVAL && nEnd < n) {
            // Cut inside a character of more than two bytes: give iconv what follows, as a
            // conversion of the whole input would.
            nEnd = NonAsciiEnd(s, nEnd + 1, n);
            nIn = nEnd - static_cast<size_t>(reinterpret_cast<unsigned char*>(pIn) - s);
            continue;
        }
        Flush(cd, out);
        out.Put(kReplacement);
        if (nIn == 0) break;
        // A truncated tail is one sequence.
        const bool bTruncated = nErr == EINVAL && BeginsSomeCharacter(cd, pIn, nIn);
        const size_t nSkip = bTruncated ? nIn : 1;
        pIn += nSkip;
        nIn -= nSkip;
    }
    Flush(cd, out);
    return nEnd;
}

using utf::IsHighSurrogate;
using utf::IsLowSurrogate;

size_t EncodeRun(const CIconv& cd, const char16_t* p, size_t i, size_t n, COutBuffer<char>& out) {
    size_t nEnd = i;
    while (nEnd < n && p[nEnd] >= 0x80) ++nEnd;
    if (!cd.IsOpen()) {
        for (; i < nEnd; ++i) {
            if (IsHighSurrogate(p[i]) && i + 1 < nEnd && IsLowSurrogate(p[i + 1])) ++i;
            out.Put(kUnmappable);
        }
        return nEnd;
    }
    cd.Reset();
    size_t k = i;
    while (k < nEnd) {
        // glibc redoes its conversion of all the input it was given whenever a character
        // proves unmappable: bounded pieces keep that linear. The descriptor's state runs on
        // from piece to piece, and no piece ends between the halves of a surrogate pair.
        size_t nStop = std::min(nEnd, k + kEncodePiece);
        if (nStop < nEnd && IsHighSurrogate(p[nStop - 1])) ++nStop;
        char* pIn = const_cast<char*>(reinterpret_cast<const char*>(p + k));
        size_t nIn = (nStop - k) * sizeof(char16_t);
        const int nErr = Run(cd, pIn, nIn, out);
        k = static_cast<size_t>(pIn - reinterpret_cast<const char*>(p)) / sizeof(char16_t);
        if (nErr == 0) continue;
        Flush(cd, out);
        out.Put(kUnmappable);
        k += (IsHighSurrogate(p[k]) && k + 1 < nEnd && IsLowSurrogate(p[k + 1])) ? 2 : 1;
    }
    Flush(cd, out);
    return nEnd;
}

// Converts the whole input from the initial state; false on any error or lossy substitution.
bool ConvertExactly(const CIconv& cd, const void* pData, size_t nBytes, std::string& out) {
    cd.Reset();
    out.assign(nBytes * 8 + 32, '\0');
    char* pIn = const_cast<char*>(static_cast<const char*>(pData));
    size_t nIn = nBytes;
    char* pOut = &out[0];
    size_t nFree = out.size();
    if (iconv(cd.Get(), &pIn, &nIn, &pOut, &nFree) != 0) return false;
    if (iconv(cd.Get(), nullptr, nullptr, &pOut, &nFree) != 0) return false;
    out.resize(static_cast<size_t>(pOut - &out[0]));
    return true;
}

bool AsciiStandsForItself(const CIconv& toWide, const CIconv& fromWide) {
    unsigned char abBytes[128];
    char16_t awUnits[128];
    for (int i = 0; i < 128; ++i) {
        abBytes[i] = static_cast<unsigned char>(i);
        awUnits[i] = static_cast<char16_t>(i);
    }
    std::string s;
    if (!ConvertExactly(toWide, abBytes, sizeof abBytes, s) || s.size() != sizeof awUnits ||
        std::memcmp(s.data(), awUnits, sizeof awUnits) != 0)
        return false;
    return ConvertExactly(fromWide, awUnits, sizeof awUnits, s) && s.size() == sizeof abBytes &&
           std::memcmp(s.data(), abBytes, sizeof abBytes) == 0;
}

// A character that the code page holds must neither begin with an ASCII byte (UTF-7, HZ,
// ISO-2022 escapes) nor disturb the ASCII around it (shift states).
bool NonAsciiKeepsClearOfAscii(const CIconv& fromWide) {
    static const char16_t kProbes[] = {u'あ', u'é', u'中', u'ア', u'ｱ', u'Ж'};
    for (char16_t ch : kProbes) {
        const char16_t awText[] = {u'<', ch, u'>'};
        std::string s;
        if (!ConvertExactly(fromWide, awText, sizeof awText, s)) continue;  // not held
        if (s.size() < 3 || s.front() != '<' || s.back() != '>' ||
            static_cast<unsigned char>(s[1]) < 0x80)
            return false;
    }
    return true;
}

void FillLeadBytes(const CIconv& toWide, unsigned char (&abLead)[256]) {
    std::memset(abLead, 0, sizeof abLead);
    for (int b = 0x80; b < 0x100; ++b) {
        toWide.Reset();
        char chByte = static_cast<char>(b);
        char* pIn = &chByte;
        size_t nIn = 1;
        char16_t awOut[8];
        char* pOut = reinterpret_cast<char*>(awOut);
        size_t nFree = sizeof awOut;
        if (iconv(toWide.Get(), &pIn, &nIn, &pOut, &nFree) == kIconvFailed && errno == EINVAL)
            abLead[b] = 1;
    }
}

}  // namespace

bool ProbeIconvCodePage(const char* pszName, unsigned char (&abLead)[256]) {
    const CIconv toWide(kWide, pszName);
    const CIconv fromWide(pszName, kWide);
    if (!toWide.IsOpen() || !fromWide.IsOpen()) return false;
    if (!AsciiStandsForItself(toWide, fromWide) || !NonAsciiKeepsClearOfAscii(fromWide))
        return false;
    FillLeadBytes(toWide, abLead);
    return true;
}

void IconvMbToUtf16(const char* pszName, unsigned nGeneration, const char* p, size_t n,
                    std::u16string& out) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
    const CIconv& cd = ToWide(pszName, nGeneration);
    COutBuffer<char16_t> buf(out, n + 16);
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && s[j] < 0x80) ++j;
        char16_t* d = buf.Reserve(j - i);
        for (size_t k = i; k < j; ++k) *d++ = s[k];
        buf.Commit(j - i);
        if (j < n) j = DecodeRun(cd, s, j, n, buf);
        i = j;
    }
    buf.Finish();
}

void IconvUtf16ToMb(const char* pszName, unsigned nGeneration, const char16_t* p, size_t n,
                    std::string& out) {
    const CIconv& cd = FromWide(pszName, nGeneration);
    COutBuffer<char> buf(out, n + 16);
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && p[j] < 0x80) ++j;
        char* d = buf.Reserve(j - i);
        for (size_t k = i; k < j; ++k) *d++ = static_cast<char>(p[k]);
        buf.Commit(j - i);
        if (j < n) j = EncodeRun(cd, p, j, n, buf);
        i = j;
    }
    buf.Finish();
}

bool IconvEncodeChar(const char* pszName, unsigned nGeneration, const char16_t* p, size_t nUnits,
                     char* pOut, size_t nCap, size_t& nBytes) {
    nBytes = 0;
    const CIconv& cd = FromWide(pszName, nGeneration);
    if (!cd.IsOpen()) return false;
    cd.Reset();
    char* pIn = const_cast<char*>(reinterpret_cast<const char*>(p));
    size_t nIn = nUnits * sizeof(char16_t);
    char* pDst = pOut;
    size_t nFree = nCap;
    if (iconv(cd.Get(), &pIn, &nIn, &pDst, &nFree) == kIconvFailed ||
        iconv(cd.Get(), nullptr, nullptr, &pDst, &nFree) == kIconvFailed) {
        cd.Reset();
        return false;
    }
    nBytes = static_cast<size_t>(pDst - pOut);
    return true;
}

}  // namespace vorn
