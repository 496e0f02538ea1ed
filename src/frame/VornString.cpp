// CString operations. Case operations fold ASCII letters only and step over double-byte
// characters of the system code page whole, so a trail byte is never changed.
#include <vorntag/VornString.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

#include "frame/Blanks.h"
#include "frame/CodePage.h"
#include "frame/StringAccess.h"
#include "frame/TextBlock.h"

namespace {

inline bool IsTrimSpace(unsigned char ch) {
    return vorn::IsBlank(static_cast<char>(ch));
}

// A plain range test, so the C locale has no influence and bytes from 128 up pass unchanged.
inline char FoldUpper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
}
inline char FoldLower(char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
}

// A trail byte can have the value of an ASCII letter: in Shift-JIS the pair 0x83 0x61 ends in 'a',
// and folding that byte would make another character. Hence a lead byte moves p past the whole
// character.
template <char (*Fold)(char)>
void FoldCase(char* p, char* pEnd) {
    while (p < pEnd) {
        if (vorn::IsLeadByte(static_cast<unsigned char>(*p))) {
            p += vorn::CharLength(p, pEnd);
        } else {
            *p = Fold(*p);
            ++p;
        }
    }
}

// Brings a caller's index into 0..size: for size 5, -3 gives 0 and 9 gives 5. The result may equal
// size, which means the end of the text and not a character.
size_t ClampStart(int n, size_t size) {
    if (n < 0) return 0;
    return static_cast<size_t>(n) > size ? size : static_cast<size_t>(n);
}

// out must come in empty, since the long path overwrites it from the start. A null format or a
// formatting error leaves it as it was.
void FormatInto(std::string& out, const char* pszFormat, va_list args) {
    if (!pszFormat) return;
    char buf[256];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    int n = vsnprintf(buf, sizeof buf, pszFormat, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    // For a result of 300 characters, n is 300 though buf got only 255. out grows to 301 to give
    // vsnprintf room for its zero, then drops back to 300.
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&out[0], static_cast<size_t>(n) + 1, pszFormat, args);
    out.resize(static_cast<size_t>(n));
}

// The margin below the int limit leaves space for the up to 7 bytes that AllocData gains by
// rounding, so nPlace still fits an int.
constexpr size_t kMaxLength = static_cast<size_t>(std::numeric_limits<int>::max()) - 64;

// Checks before narrowing, so a length that doesn't fit throws instead of turning into a wrong or
// negative int.
int CheckedLength(size_t n) {
    if (n > kMaxLength) throw std::length_error("CString too long");
    return static_cast<int>(n);
}

// A heap buffer with room for at least nRoom bytes; the rest of the rounded allocation is room
// too.
vorn::CStringData* AllocData(size_t nRoom) {
    // Header, text and closing zero, rounded up to a multiple of 8. With a 12-byte header and
    // nRoom 10, that is 23 rounded to 24, and nPlace becomes 11.
    const size_t nBytes = (sizeof(vorn::CStringData) + CheckedLength(nRoom) + 1 + 7) & ~size_t{7};
    auto* pData = static_cast<vorn::CStringData*>(::operator new(nBytes));
    ::new (&pData->nRefs) std::atomic<int>(1);
    // The new buffer has one reference, which is the caller's. Its characters are not set, not
    // even the closing zero: the caller writes the text, the zero and the length.
    pData->nDataLength = 0;
    pData->nPlace = static_cast<int>(nBytes - sizeof(vorn::CStringData) - 1);
    return pData;
}

}  // namespace

// The text of empty strings, shared by them without allocation. The count of -1 marks it as not
// counted, and its room of 0 keeps writers from taking it for a buffer of their own.
vorn::CStringEmptyData CString::m_sEmptyData = {{{-1}, 0, 0}, '\0'};

// A buffer inside a text block was not allocated on its own, so it must not go to operator delete;
// the block is told instead that one user is gone.
void vorn::CStringAccess::Free(CStringData* pData) noexcept {
    if (char* pBlock = pData->Block()) {
        vorn::ReleaseTextBlock(pBlock);
    } else {
        ::operator delete(pData);
    }
}

// Leaves m_pchData pointing at the buffer just given up, so each caller must set it right after.
// fetch_sub returns the count before the decrement: 1 means this was the last holder, and its
// acquire-release order makes the other holders' earlier accesses finish before the free.
void CString::ReleaseData() noexcept {
    vorn::CStringData* pData = GetData();
    const int nRefs = pData->nRefs.load(std::memory_order_acquire);
    // The shared empty buffer is never counted.
    if (nRefs < 0) return;
    // The only holder may free without a locked decrement: no one else can copy it meanwhile.
    if (nRefs == 1 || pData->nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        vorn::CStringAccess::Free(pData);
}

// The copy-on-write step: returns a buffer that this string alone holds, with room for nLength
// characters and a zero. The fast path changes neither text nor length. Otherwise the first nKeep
// characters move to a new buffer and other holders keep the old one. For nLength 0 the result may
// be the shared empty buffer, which must not be written.
char* CString::PrepareWrite(int nLength, int nKeep) {
    vorn::CStringData* pData = GetData();
    if (pData->AllocLength() >= nLength && pData->nRefs.load(std::memory_order_acquire) == 1)
        return m_pchData;
    if (nLength == 0) {
        Empty();
        return m_pchData;
    }
    vorn::CStringData* pNew = AllocData(static_cast<size_t>(nLength));
    // Callers may ask to keep more than there is: GetBufferSetLength(10) on "abc" passes 10, and
    // only 3 are copied.
    if (nKeep > pData->nDataLength) nKeep = pData->nDataLength;
    std::memcpy(pNew->Chars(), m_pchData, static_cast<size_t>(nKeep));
    pNew->nDataLength = nKeep;
    pNew->Chars()[nKeep] = '\0';
    ReleaseData();
    m_pchData = pNew->Chars();
    return m_pchData;
}

// Replaces the text with n bytes, which may include zeros and may lie in this string's own text. A
// length that is too large or a failed allocation throws before anything has changed.
void CString::AssignBytes(const char* p, size_t n) {
    if (n == 0) {
        Empty();
        return;
    }
    const int nLength = CheckedLength(n);
    vorn::CStringData* pData = GetData();
    // nLength > 0: only a heap buffer's room passes.
    if (pData->nPlace >= nLength && pData->nRefs.load(std::memory_order_acquire) == 1) {
        // memmove, as the source may overlap the target when a string is assigned a part of
        // itself.
        std::memmove(m_pchData, p, n);
    } else {
        // Copied before the old buffer goes: p may point into it.
        vorn::CStringData* pNew = AllocData(n);
        std::memcpy(pNew->Chars(), p, n);
        ReleaseData();
        m_pchData = pNew->Chars();
    }
    GetData()->nDataLength = nLength;
    m_pchData[n] = '\0';
}

// p may point into this string's own text, as in s += s: the old buffer is released only after
// both parts are copied, and the closing zero is written last.
void CString::AppendBytes(const char* p, size_t n) {
    if (n == 0) return;
    const size_t nOld = static_cast<size_t>(GetLength());
    const int nLength = CheckedLength(nOld + n);
    vorn::CStringData* pData = GetData();
    // nLength > 0: only a heap buffer's room passes.
    if (pData->nPlace >= nLength && pData->nRefs.load(std::memory_order_acquire) == 1) {
        std::memmove(m_pchData + nOld, p, n);
    } else {
        // Room to grow by half again, so that appending in a loop stays linear.
        const size_t nRoom = static_cast<size_t>(nLength) + nOld / 2;
        // For 100 characters plus 10, nLength is 110 and the room asked for is 160. Near the limit
        // the extra is dropped, so that text which still fits does not fail because of its spare
        // room.
        vorn::CStringData* pNew =
            AllocData(nRoom > kMaxLength ? static_cast<size_t>(nLength) : nRoom);
        std::memcpy(pNew->Chars(), m_pchData, nOld);
        std::memcpy(pNew->Chars() + nOld, p, n);
        ReleaseData();
        m_pchData = pNew->Chars();
    }
    GetData()->nDataLength = nLength;
    m_pchData[nLength] = '\0';
}

CString::CString(const char* psz) : CString() {
    if (psz) AssignBytes(psz, std::strlen(psz));
}

// p needs no closing zero, and zeros within the nLength bytes are kept as text.
CString::CString(const char* p, int nLength) : CString() {
    if (p && nLength > 0) AssignBytes(p, static_cast<size_t>(nLength));
}

CString::CString(char ch, int nRepeat) : CString() {
    if (nRepeat > 0) {
        std::memset(GetBufferSetLength(nRepeat), ch, static_cast<size_t>(nRepeat));
    }
}

CString::CString(const std::string& s) : CString() {
    AssignBytes(s.data(), s.size());
}

// Shares the buffer; the characters are copied only when one of the holders changes its text.
// Comparing buffers rather than objects covers self-assignment and strings that already share.
CString& CString::operator=(const CString& other) noexcept {
    if (m_pchData != other.m_pchData) {
        other.AddRefData();
        ReleaseData();
        m_pchData = other.m_pchData;
    }
    return *this;
}

CString& CString::operator=(CString&& other) noexcept {
    // Compares objects, unlike the copy: two strings sharing a buffer hold a reference each, so
    // this one's must be released even when the pointers are equal. The count goes from 2 to 1 and
    // other's reference passes over.
    if (this != &other) {
        ReleaseData();
        m_pchData = other.m_pchData;
        other.m_pchData = &m_sEmptyData.chZero;
    }
    return *this;
}

CString& CString::operator=(const char* psz) {
    if (psz) {
        AssignBytes(psz, std::strlen(psz));
    } else {
        Empty();
    }
    return *this;
}

CString& CString::operator=(char ch) {
    AssignBytes(&ch, 1);
    return *this;
}

CString& CString::operator=(const std::string& s) {
    AssignBytes(s.data(), s.size());
    return *this;
}

// Gives the buffer up instead of keeping its room, so a string filled again after this allocates
// again.
void CString::Empty() {
    ReleaseData();
    m_pchData = &m_sEmptyData.chZero;
}

char CString::GetAt(int nIndex) const {
    return nIndex >= 0 && nIndex < GetLength() ? m_pchData[nIndex] : '\0';
}

// An index outside the text is ignored, so this can't lengthen the string. PrepareWrite first
// separates it from other holders, whose text stays as it was.
void CString::SetAt(int nIndex, char ch) {
    if (nIndex < 0 || nIndex >= GetLength()) return;
    PrepareWrite(GetLength(), GetLength())[nIndex] = ch;
}

void CString::SetString(const char* p, int nLength) {
    if (!p || nLength <= 0) {
        Empty();
        return;
    }
    AssignBytes(p, static_cast<size_t>(nLength));
}

// The caller may write up to the larger of nMinBufLength and the current length, plus a zero. The
// stored length doesn't follow such writes, so ReleaseBuffer must be called afterwards.
char* CString::GetBuffer(int nMinBufLength) {
    const int nLength = GetLength();
    // Even room for nothing is a buffer of the string's own: a caller may write its zero.
    if (nMinBufLength <= 0 && nLength == 0) nMinBufLength = 1;
    return PrepareWrite(nMinBufLength > nLength ? nMinBufLength : nLength, nLength);
}

void CString::ReleaseBuffer(int nNewLength) {
    vorn::CStringData* pData = GetData();
    // The shared empty buffer is never written: only length 0 fits in it.
    if (pData->nRefs.load(std::memory_order_relaxed) < 0) return;
    // Without a GetBuffer before it (or with a copy taken since), the buffer may be shared or
    // not the string's to change: the change then goes to a buffer of its own.
    if (pData->AllocLength() == 0 || pData->nRefs.load(std::memory_order_acquire) != 1) {
        PrepareWrite(GetLength(), GetLength());
        // PrepareWrite may have left the shared empty buffer here. Its room of 0 then limits
        // nNewLength to 0, and the writes at the end are not reached.
        pData = GetData();
    }
    // A negative length means "up to the first zero", so the caller must have left a zero within
    // the buffer. A larger length than the room is cut to the room.
    if (nNewLength < 0) nNewLength = static_cast<int>(std::strlen(m_pchData));
    if (nNewLength > pData->AllocLength()) nNewLength = pData->AllocLength();
    if (nNewLength == 0) {
        Empty();
        return;
    }
    pData->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

// Characters past the old text are not set: the caller must fill them.
char* CString::GetBufferSetLength(int nNewLength) {
    if (nNewLength < 0) nNewLength = 0;
    char* p = PrepareWrite(nNewLength, nNewLength);
    ReleaseBuffer(nNewLength);
    // For length 0 ReleaseBuffer has emptied the string and may have freed p, so the current
    // pointer is returned.
    return nNewLength == 0 ? m_pchData : p;
}

void CString::Preallocate(int nLength) {
    // Loaded text has no room (0) however long it is: never ask for less than the text keeps.
    if (nLength > GetData()->AllocLength() && nLength > GetLength())
        PrepareWrite(nLength, GetLength());
}

CString& CString::operator+=(const CString& s) {
    AppendBytes(s.GetString(), static_cast<size_t>(s.GetLength()));
    return *this;
}

CString& CString::operator+=(const char* psz) {
    if (psz) AppendBytes(psz, std::strlen(psz));
    return *this;
}

CString& CString::operator+=(char ch) {
    AppendBytes(&ch, 1);
    return *this;
}

void CString::Append(const char* p, int nLength) {
    if (p && nLength > 0) AppendBytes(p, static_cast<size_t>(nLength));
}

int CString::Find(char ch, int nStart) const {
    size_t pos = vorn::ViewOf(*this).find(ch, ClampStart(nStart, static_cast<size_t>(GetLength())));
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

// A start past the end is refused, not clamped, because an empty pszSub matches at the end: on
// "abcde" a start of 5 finds it at 5, while 6 gives -1.
int CString::Find(const char* pszSub, int nStart) const {
    if (!pszSub) return -1;
    if (nStart < 0) nStart = 0;
    if (nStart > GetLength()) return -1;
    size_t pos = vorn::ViewOf(*this).find(pszSub, static_cast<size_t>(nStart));
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(const char* pszCharSet) const {
    if (!pszCharSet || !*pszCharSet) return -1;
    size_t pos = vorn::ViewOf(*this).find_first_of(pszCharSet);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(char ch) const {
    size_t pos = vorn::ViewOf(*this).rfind(ch);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

CString CString::Mid(int nFirst) const {
    size_t start = ClampStart(nFirst, static_cast<size_t>(GetLength()));
    if (start == 0) return *this;
    return CString(m_pchData + start, GetLength() - static_cast<int>(start));
}

// A count past the end is cut: Mid(4, 10) of "abcdef" is "ef". A negative nFirst counts as 0
// without shortening nCount, so Mid(-2, 3) is "abc". When the whole text is wanted, the result
// shares the buffer.
CString CString::Mid(int nFirst, int nCount) const {
    const size_t nSize = static_cast<size_t>(GetLength());
    size_t start = ClampStart(nFirst, nSize);
    if (nCount <= 0) return CString();
    size_t n = nSize - start;
    if (static_cast<size_t>(nCount) < n) n = static_cast<size_t>(nCount);
    if (start == 0 && n == nSize) return *this;
    return CString(m_pchData + start, static_cast<int>(n));
}

CString CString::Left(int nCount) const {
    return Mid(0, nCount);
}

CString CString::Right(int nCount) const {
    if (nCount <= 0) return CString();
    if (nCount >= GetLength()) return *this;
    return CString(m_pchData + GetLength() - nCount, nCount);
}

// Returns the length after the cut.
int CString::Delete(int nIndex, int nCount) {
    const int nLength = GetLength();
    const int nStart = static_cast<int>(ClampStart(nIndex, static_cast<size_t>(nLength)));
    if (nCount <= 0 || nStart == nLength) return nLength;
    // Compared with what is left instead of adding nStart and nCount, which could overflow.
    // Delete(2, 9) on "abcdef" cuts 4 and leaves "ab".
    const int nCut = nCount > nLength - nStart ? nLength - nStart : nCount;
    char* p = PrepareWrite(nLength, nLength);
    std::memmove(p + nStart, p + nStart + nCut, static_cast<size_t>(nLength - nStart - nCut));
    // The move above leaves out the closing zero; this writes it with the new length, or empties
    // the string when nothing remains.
    ReleaseBuffer(nLength - nCut);
    return GetLength();
}

// Built in a separate string, since psz may point into this one. An index past the end appends,
// and a negative one inserts at the front.
int CString::Insert(int nIndex, const char* psz) {
    if (!psz || !*psz) return GetLength();
    const size_t nOld = static_cast<size_t>(GetLength());
    const size_t nAt = ClampStart(nIndex, nOld);
    std::string out;
    out.reserve(nOld + std::strlen(psz));
    out.append(m_pchData, nAt).append(psz).append(m_pchData + nAt, nOld - nAt);
    AssignBytes(out.data(), out.size());
    return GetLength();
}

// Blanks are counted first and cut with one Delete, so the text is moved once at most; with none
// to cut, a shared buffer stays shared.
CString& CString::TrimLeft() {
    int i = 0;
    while (i < GetLength() && IsTrimSpace(static_cast<unsigned char>(m_pchData[i]))) ++i;
    if (i > 0) Delete(0, i);
    return *this;
}

CString& CString::TrimRight() {
    int n = GetLength();
    while (n > 0 && IsTrimSpace(static_cast<unsigned char>(m_pchData[n - 1]))) --n;
    if (n < GetLength()) Delete(n, GetLength() - n);
    return *this;
}

CString& CString::Trim() {
    // The right end goes first, so TrimLeft has fewer bytes to move.
    return TrimRight().TrimLeft();
}

CString& CString::TrimLeft(char chTarget) {
    int i = 0;
    while (i < GetLength() && m_pchData[i] == chTarget) ++i;
    if (i > 0) Delete(0, i);
    return *this;
}

CString& CString::TrimRight(char chTarget) {
    int n = GetLength();
    while (n > 0 && m_pchData[n - 1] == chTarget) --n;
    if (n < GetLength()) Delete(n, GetLength() - n);
    return *this;
}

// Matches don't overlap: replacing "aa" by "b" in "aaa" takes the pair at 0, goes on from 2 and
// gives "ba" with a count of 1. A null pszNew deletes the matches. The views point into this
// string, so it must stay unchanged until AssignBytes.
int CString::Replace(const char* pszOld, const char* pszNew) {
    if (!pszOld || !*pszOld) return 0;
    const std::string_view text = vorn::ViewOf(*this);
    const std::string_view old(pszOld);
    size_t pos = text.find(old);
    if (pos == std::string_view::npos) return 0;
    const std::string_view add(pszNew ? pszNew : "");
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    int nCount = 0;
    // New text is appended to the output and never scanned again.
    while (pos != std::string_view::npos) {
        out.append(text.data() + from, pos - from);
        out.append(add.data(), add.size());
        from = pos + old.size();
        ++nCount;
        pos = text.find(old, from);
    }
    out.append(text.data() + from, text.size() - from);
    AssignBytes(out.data(), out.size());
    return nCount;
}

int CString::Replace(char chOld, char chNew) {
    const int nLength = GetLength();
    const void* pFirst = std::memchr(m_pchData, chOld, static_cast<size_t>(nLength));
    if (!pFirst) return 0;
    // Kept as an index, because PrepareWrite may move the text to another buffer. Searching before
    // that call spares a shared string the copy when chOld is absent.
    const int nFirst = static_cast<int>(static_cast<const char*>(pFirst) - m_pchData);
    char* p = PrepareWrite(nLength, nLength);
    int nCount = 0;
    for (int i = nFirst; i < nLength; ++i) {
        if (p[i] == chOld) {
            p[i] = chNew;
            ++nCount;
        }
    }
    return nCount;
}

CString& CString::MakeUpper() {
    // For an empty string PrepareWrite could return the shared empty buffer, so there is nothing
    // to prepare or fold.
    if (!IsEmpty()) {
        char* p = PrepareWrite(GetLength(), GetLength());
        FoldCase<FoldUpper>(p, p + GetLength());
    }
    return *this;
}

CString& CString::MakeLower() {
    if (!IsEmpty()) {
        char* p = PrepareWrite(GetLength(), GetLength());
        FoldCase<FoldLower>(p, p + GetLength());
    }
    return *this;
}

// strcmp stops at the first zero byte, so text after an embedded zero has no effect here, unlike
// in operator<. Null compares as empty.
int CString::Compare(const char* psz) const {
    int r = strcmp(m_pchData, psz ? psz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Returns -1, 0 or 1. Letters are compared as capitals, which places '_' (95) after 'a' (folded to
// 65), though its plain code is lower than 'a' (97).
int CString::CompareNoCase(const char* psz) const {
    const char* a = m_pchData;
    const char* aEnd = a + GetLength();
    const char* b = psz ? psz : "";
    const char* bEnd = b + strlen(b);
    while (a < aEnd && b < bEnd) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        bool bLeadA = vorn::IsLeadByte(ca);
        bool bLeadB = vorn::IsLeadByte(cb);
        if (bLeadA || bLeadB) {
            // A double-byte character only equals the same two bytes.
            size_t na = vorn::CharLength(a, aEnd);
            size_t nb = vorn::CharLength(b, bEnd);
            // Only the bytes both characters have are compared; if these are equal, the shorter
            // character, such as a lead byte cut off at the end of the text, sorts first.
            size_t n = na < nb ? na : nb;
            int r = memcmp(a, b, n);
            if (r != 0) return r < 0 ? -1 : 1;
            if (na != nb) return na < nb ? -1 : 1;
            a += na;
            b += nb;
            continue;
        }
        char ua = FoldUpper(static_cast<char>(ca));
        char ub = FoldUpper(static_cast<char>(cb));
        // Compared as unsigned, so bytes from 128 up sort after ASCII even where char is signed.
        if (ua != ub)
            return static_cast<unsigned char>(ua) < static_cast<unsigned char>(ub) ? -1 : 1;
        ++a;
        ++b;
    }
    // One text has run out with all before it equal, so the longer one is greater: "abc" against
    // "ab" gives 1.
    if (a < aEnd) return 1;
    if (b < bEnd) return -1;
    return 0;
}

// A null format or a formatting error leaves out empty, and the string then becomes empty too.
void CString::Format(const char* pszFormat, ...) {
    // Formatted into a fresh buffer: an argument may point into this string.
    std::string out;
    va_list args;
    va_start(args, pszFormat);
    FormatInto(out, pszFormat, args);
    va_end(args);
    AssignBytes(out.data(), out.size());
}

// Here too an argument may point into this string, which isn't touched until the text is complete.
// If formatting fails, nothing is appended.
void CString::AppendFormat(const char* pszFormat, ...) {
    std::string out;
    va_list args;
    va_start(args, pszFormat);
    FormatInto(out, pszFormat, args);
    va_end(args);
    AppendBytes(out.data(), out.size());
}

CString operator+(const CString& a, const CString& b) {
    CString r;
    // Room for both parts at once, so the two appends need a single allocation.
    r.Preallocate(a.GetLength() + b.GetLength());
    r += a;
    r += b;
    return r;
}

CString operator+(const CString& a, const char* b) {
    // r starts out sharing a's buffer; the append sees a second holder and moves r to its own, so
    // a keeps its text. With a null or empty b the two go on sharing.
    CString r(a);
    r += b;
    return r;
}

CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
}

// Compares whole lengths, embedded zeros included, by unsigned byte value and with case; a text
// that begins another sorts before it.
bool operator<(const CString& a, const CString& b) {
    return vorn::ViewOf(a) < vorn::ViewOf(b);
}
