// Whole texts as loading needs them. The conversions run piece by piece into one growing
// buffer, whose room is set from the first piece, so a text costs its input and its output
// and little more; those over the tables write into it directly.
#include "encoding/TextConvert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/Utf8Check.h"
#include "frame/CodePage.h"
#include "frame/CodePageTable.h"
#include "frame/PageBuffer.h"
#include "frame/UtfCore.h"

namespace vorn {
namespace {

// Input units per piece: the cost of a call vanishes and the piece stays in the cache.
const size_t kPieceUnits = 64 * 1024;
// Texts up to this length convert on the stack and are copied into a buffer of their size once;
// longer ones over the tables are written into their result directly.
const size_t kDirectUnits = 1024;
// Room left unused at the end of a result before it is copied into a buffer of its size.
const size_t kSlackUnits = 4096;

// The end of the piece that starts at nFrom: the first ASCII unit at or behind kPieceUnits
// from there, or the end of the text. No character of UTF-8 or UTF-16 (well-formed or not)
// runs across an ASCII unit, so the pieces convert as the whole text does.
template <typename T>
size_t PieceEnd(const T* p, size_t nFrom, size_t n) {
    if (n - nFrom <= kPieceUnits) return n;
    size_t i = nFrom + kPieceUnits;
    while (i < n && static_cast<std::make_unsigned_t<T>>(p[i]) >= 0x80) ++i;
    return i;
}

// Where a result is kept: a buffer of new[] for a holder, which takes it over.
class CNewStore {
  public:
    typedef OwnedText<char> Result;
    char* Data() const { return m_pText.get(); }
    void Resize(size_t nCapacity, size_t nKeep) {
        std::unique_ptr<char[]> pText(new char[nCapacity]);
        if (nKeep) memcpy(pText.get(), m_pText.get(), nKeep);
        m_pText = std::move(pText);
    }
    Result Take(size_t nLength) {
        OwnedText<char> text;
        text.pText = std::move(m_pText);
        text.nLength = nLength;
        return text;
    }
    void Prefault(size_t) noexcept {}

  private:
    std::unique_ptr<char[]> m_pText;
};

// A page buffer, for a load that gives its text back as it reads it.
struct PageText {
    CPageBuffer buffer;
    size_t nLength = 0;
};

class CPageStore {
  public:
    typedef PageText Result;
    char* Data() const { return m_buffer.Data(); }
    void Resize(size_t nCapacity, size_t) { m_buffer.Resize(nCapacity); }
    void Prefault(size_t nBytes) noexcept { m_buffer.Prefault(0, nBytes); }
    Result Take(size_t nLength) {
        PageText text;
        text.buffer = std::move(m_buffer);
        text.nLength = nLength;
        return text;
    }

  private:
    CPageBuffer m_buffer;
};

template <typename Store>
class COutText : public CMbRoom {
  public:
    void Reserve(size_t nCapacity) {
        if (nCapacity > m_nCapacity) Resize(nCapacity);
    }
    void Assign(const char* p, size_t n) {
        Resize(n + 1);
        if (n != 0) memcpy(m_store.Data(), p, n);
        m_nLength = n;
    }
    void Append(const std::string& s) {
        const size_t nNeed = m_nLength + s.size() + 1;
        if (nNeed > m_nCapacity) Resize(std::max(nNeed, m_nCapacity + m_nCapacity / 2));
        memcpy(m_store.Data() + m_nLength, s.data(), s.size());
        m_nLength += s.size();
    }
    char* Room(size_t nAt, size_t nNeed) override {
        m_nLength = nAt;
        if (nAt + nNeed + 1 > m_nCapacity)
            Resize(std::max(nAt + nNeed + 1, m_nCapacity + m_nCapacity / 2));
        return m_store.Data();
    }
    void SetLength(size_t nLength) { m_nLength = nLength; }
    // For the first nBytes of the room, about to be written over.
    void Prefault(size_t nBytes) noexcept { m_store.Prefault(std::min(nBytes, m_nCapacity)); }
    typename Store::Result Finish() {
        // A short text keeps little more room than it fills.
        const size_t nSpare = m_nLength / 16 + std::min(m_nLength, kSlackUnits);
        if (!m_store.Data() || m_nCapacity - m_nLength - 1 > nSpare) Resize(m_nLength + 1);
        m_store.Data()[m_nLength] = '\0';
        return m_store.Take(m_nLength);
    }

  private:
    void Resize(size_t nCapacity) {
        m_store.Resize(nCapacity, m_nLength);
        m_nCapacity = nCapacity;
    }

    Store m_store;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
};

// The length of the whole text at the rate of its first nIn units.
size_t GuessLength(size_t nOut, size_t nIn, size_t n) {
    return static_cast<size_t>(static_cast<double>(nOut) / nIn * n);
}

// The room for the whole text at that rate, with a 32nd more: Finish keeps the room when the
// guess was off by about that much either way.
size_t GuessRoom(size_t nOut, size_t nIn, size_t n) {
    const size_t nGuess = GuessLength(nOut, nIn, n);
    return nGuess + nGuess / 32 + 64;
}

template <typename Store, typename T, typename Convert>
typename Store::Result ConvertInPieces(const T* p, size_t n, Convert convert) {
    COutText<Store> out;
    std::string piece;
    for (size_t nFrom = 0; nFrom < n;) {
        const size_t nTo = PieceEnd(p, nFrom, n);
        convert(p + nFrom, nTo - nFrom, piece);
        if (nFrom == 0 && nTo < n) out.Reserve(GuessRoom(piece.size(), nTo, n));
        out.Append(piece);
        nFrom = nTo;
    }
    return out.Finish();
}

// The same over the tables, written straight into the result: the first piece into room for
// nFirstRoom bytes for each of its units, the rest into room set from its rate. False when the
// text needs the iconv path.
template <typename Store, typename T, typename Convert>
bool ConvertInto(const T* p, size_t n, size_t nFirstRoom, Convert convert,
                 typename Store::Result& text) {
    COutText<Store> out;
    size_t nAt = 0;
    const size_t nFirst = PieceEnd(p, 0, n);
    out.Reserve(nFirst * nFirstRoom + kTableRoomAhead + 1);
    if (!convert(p, nFirst, out, nAt)) return false;
    if (nFirst < n) {
        out.SetLength(nAt);
        out.Reserve(GuessRoom(nAt, nFirst, n) + kTableRoomAhead);
        out.Prefault(GuessLength(nAt, nFirst, n));
        if (!convert(p + nFirst, n - nFirst, out, nAt)) return false;
    }
    out.SetLength(nAt);
    text = out.Finish();
    return true;
}

// The encoding table of the system code page, when its conversions go over one.
const CEncodeTable* TextEncodeTable() {
    return SystemCodePageIsUtf8() ? nullptr : SystemEncodeTable();
}

// The text over the code page's table when it has one (nFirstRoom: bytes of room per unit
// for the first piece), else piece by piece through the general conversion.
template <typename Store, typename T, typename TableInto, typename Pieces>
typename Store::Result ConvertText(const T* p, size_t n, size_t nFirstRoom, TableInto tableInto,
                                   Pieces pieces) {
    if (const CEncodeTable* t = n > kDirectUnits ? TextEncodeTable() : nullptr) {
        typename Store::Result text;
        const auto convert = [t, tableInto](const T* q, size_t m, CMbRoom& room, size_t& nAt) {
            return tableInto(*t, q, m, room, nAt);
        };
        if (ConvertInto<Store>(p, n, nFirstRoom, convert, text)) return text;
    }
    return ConvertInPieces<Store>(p, n, pieces);
}

template <typename Store>
typename Store::Result Utf8ToMbIn(const char* p, size_t n) {
    if (SystemCodePageIsUtf8() && IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(p), n)) {
        // Nothing to replace: the text as it is.
        COutText<Store> out;
        out.Assign(p, n);
        return out.Finish();
    }
    // A UTF-8 character seldom gives more bytes of a table's code page than it has.
    return ConvertText<Store>(
        p, n, 1,
        [](const CEncodeTable& t, const char* q, size_t m, CMbRoom& room, size_t& nAt) {
            return TableUtf8ToMbInto(t, q, m, room, nAt);
        },
        [](const char* q, size_t m, std::string& out) { Utf8ToMb(q, m, out); });
}

template <typename Store>
typename Store::Result Utf16ToMbIn(const char16_t* p, size_t n) {
    return ConvertText<Store>(
        p, n, 2,
        [](const CEncodeTable& t, const char16_t* q, size_t m, CMbRoom& room, size_t& nAt) {
            return TableUtf16ToMbInto(t, q, m, room, nAt);
        },
        [](const char16_t* q, size_t m, std::string& out) { Utf16ToMb(q, m, out); });
}

// The output of one piece of an in-place conversion, before it is copied over the input it
// came from: a character's form is written with a few bytes of slack, which could reach input
// not yet read.
class CStageRoom : public CMbRoom {
  public:
    explicit CStageRoom(size_t nCapacity) { Room(0, nCapacity); }
    const char* Data() const { return m_pRoom.get(); }
    char* Room(size_t nAt, size_t nNeed) override {
        if (nAt + nNeed > m_nCapacity) {
            const size_t nCapacity = std::max(nAt + nNeed, m_nCapacity * 2);
            std::unique_ptr<char[]> pRoom(new char[nCapacity]);
            if (nAt) memcpy(pRoom.get(), m_pRoom.get(), nAt);
            m_pRoom = std::move(pRoom);
            m_nCapacity = nCapacity;
        }
        return m_pRoom.get();
    }

  private:
    std::unique_ptr<char[]> m_pRoom;
    size_t m_nCapacity = 0;
};

// Converts the n units behind pIn piece by piece, each piece's output copied to the front of
// the buffer behind what came before. The output of the units read so far is never longer
// than they are, so no unit is overwritten before it is read. A piece that the table cannot
// take leaves the rest, from its start, to the general conversion.
template <typename T, typename TableInto, typename Pieces>
size_t ConvertOver(CPageBuffer& buffer, const T* pIn, size_t n, TableInto tableInto,
                   Pieces pieces) {
    // Room for a piece of the usual length, taken before the buffer is written over.
    CStageRoom stage(2 * kPieceUnits + kTableRoomAhead + 1);
    size_t nOut = 0;
    for (size_t nFrom = 0; nFrom < n;) {
        const size_t nTo = PieceEnd(pIn, nFrom, n);
        size_t nAt = 0;
        if (!tableInto(pIn + nFrom, nTo - nFrom, stage, nAt)) {
            std::string rest;
            pieces(pIn + nFrom, n - nFrom, rest);
            if (nOut + rest.size() + 1 > buffer.Size()) buffer.Resize(nOut + rest.size() + 1);
            memcpy(buffer.Data() + nOut, rest.data(), rest.size());
            nOut += rest.size();
            break;
        }
        memcpy(buffer.Data() + nOut, stage.Data(), nAt);
        nOut += nAt;
        nFrom = nTo;
    }
    buffer.Data()[nOut] = '\0';
    return nOut;
}

// A table whose form of U+FFFD, which stands for each ill-formed part of UTF-8 of one byte or
// more, is one byte: every other character's form is no longer than its UTF-8.
const CEncodeTable* InPlaceUtf8Table() {
    const CEncodeTable* t = TextEncodeTable();
    return t && t->m_anUnit[0xFFFD] <= 0xFF ? t : nullptr;
}

// The buffer keeps the pages the text fills.
void FitText(CPageBuffer& buffer, size_t nLength) {
    try {
        buffer.Resize(nLength + 1);
    } catch (const std::bad_alloc&) {
        // Shrinking a buffer that cannot be moved leaves it as it was: still holding the text.
    }
}

}  // namespace

size_t LengthToNul(const char* p, size_t n) {
    const void* pNul = memchr(p, 0, n);
    return pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - p) : n;
}

size_t LengthToNul(const char16_t* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i vZero = _mm_setzero_si128();
    for (; n - i >= 8; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned nNul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, vZero)));
        if (nNul != 0) return i + static_cast<size_t>(__builtin_ctz(nNul)) / 2;
    }
#endif
    for (; i < n; ++i)
        if (p[i] == 0) return i;
    return n;
}

size_t Utf8BomUnits(const char* p, size_t n) {
    return n > 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

size_t Utf16BomUnits(const char16_t* p, size_t n) {
    return n > 1 && p[0] == 0xFEFF ? 1 : 0;
}

void SwapReversedUtf16(char16_t* p, size_t n) {
    if (n == 0 || p[0] != 0xFFFE) return;
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<char16_t>((p[i] >> 8) | (p[i] << 8));
}

OwnedText<char> Utf8TextToMb(const char* p, size_t n) {
    return Utf8ToMbIn<CNewStore>(p, n);
}

OwnedText<char> Utf16TextToMb(const char16_t* p, size_t n) {
    return Utf16ToMbIn<CNewStore>(p, n);
}

size_t Utf8TextToMb(const char* p, size_t n, CPageBuffer& out) {
    PageText text = Utf8ToMbIn<CPageStore>(p, n);
    out = std::move(text.buffer);
    return text.nLength;
}

size_t Utf16TextToMb(const char16_t* p, size_t n, CPageBuffer& out) {
    PageText text = Utf16ToMbIn<CPageStore>(p, n);
    out = std::move(text.buffer);
    return text.nLength;
}

bool Utf8TextToMbInPlace(CPageBuffer& buffer, size_t nFrom, size_t n, size_t& nLength) {
    const CEncodeTable* t = n > kDirectUnits ? InPlaceUtf8Table() : nullptr;
    if (!t) return false;
    nLength = ConvertOver(
        buffer, buffer.Data() + nFrom, n,
        [t](const char* q, size_t m, CMbRoom& room, size_t& nAt) {
            return TableUtf8ToMbInto(*t, q, m, room, nAt);
        },
        [](const char* q, size_t m, std::string& out) { Utf8ToMb(q, m, out); });
    FitText(buffer, nLength);
    return true;
}

bool Utf16TextToMbInPlace(CPageBuffer& buffer, size_t nFrom, size_t n, size_t& nLength) {
    // Each unit's form is at most the two bytes of the unit, a pair's at most its four.
    const CEncodeTable* t = n > kDirectUnits ? TextEncodeTable() : nullptr;
    if (!t) return false;
    nLength = ConvertOver(
        buffer, reinterpret_cast<const char16_t*>(buffer.Data()) + nFrom, n,
        [t](const char16_t* q, size_t m, CMbRoom& room, size_t& nAt) {
            return TableUtf16ToMbInto(*t, q, m, room, nAt);
        },
        [](const char16_t* q, size_t m, std::string& out) { Utf16ToMb(q, m, out); });
    FitText(buffer, nLength);
    return true;
}

bool Utf8TextIsSystemText(const char* p, size_t n) {
    return SystemCodePageIsUtf8() && IsWellFormedUtf8(reinterpret_cast<const unsigned char*>(p), n);
}

}  // namespace vorn
