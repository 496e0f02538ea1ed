// Whole texts as loading needs them. The conversions run piece by piece into one growing
// buffer, whose room is set from the first piece, so a text costs its input and its output
// and little more.
#include "encoding/TextConvert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "frame/CodePage.h"

namespace vorn {
namespace {

// Input units per piece: the cost of a call vanishes and the piece stays in the cache.
const size_t kPieceUnits = 64 * 1024;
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

class COutText {
  public:
    void Reserve(size_t nCapacity) {
        if (nCapacity > m_nCapacity) Resize(nCapacity);
    }
    void Append(const std::string& s) {
        const size_t nNeed = m_nLength + s.size() + 1;
        if (nNeed > m_nCapacity) Resize(std::max(nNeed, m_nCapacity + m_nCapacity / 2));
        memcpy(m_pText.get() + m_nLength, s.data(), s.size());
        m_nLength += s.size();
    }
    OwnedText<char> Finish() {
        if (!m_pText || m_nCapacity - m_nLength - 1 > m_nLength / 16 + kSlackUnits)
            Resize(m_nLength + 1);
        m_pText[m_nLength] = '\0';
        OwnedText<char> text;
        text.pText = std::move(m_pText);
        text.nLength = m_nLength;
        return text;
    }

  private:
    void Resize(size_t nCapacity) {
        std::unique_ptr<char[]> pText(new char[nCapacity]);
        if (m_nLength) memcpy(pText.get(), m_pText.get(), m_nLength);
        m_pText = std::move(pText);
        m_nCapacity = nCapacity;
    }

    std::unique_ptr<char[]> m_pText;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
};

template <typename T, typename Convert>
OwnedText<char> ConvertInPieces(const T* p, size_t n, Convert convert) {
    COutText out;
    std::string piece;
    for (size_t nFrom = 0; nFrom < n;) {
        const size_t nTo = PieceEnd(p, nFrom, n);
        convert(p + nFrom, nTo - nFrom, piece);
        if (nFrom == 0 && nTo < n) {
            // The whole text at the first piece's rate, with a sixteenth more.
            size_t nGuess = static_cast<size_t>(static_cast<double>(piece.size()) / nTo * n);
            out.Reserve(nGuess + nGuess / 16 + 64);
        }
        out.Append(piece);
        nFrom = nTo;
    }
    return out.Finish();
}

}  // namespace

size_t LengthToNul(const char* p, size_t n) {
    const void* pNul = memchr(p, 0, n);
    return pNul ? static_cast<size_t>(static_cast<const char*>(pNul) - p) : n;
}

size_t LengthToNul(const char16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] == 0) return i;
    return n;
}

size_t Utf8BomUnits(const char* p, size_t n) {
    return n > 3 && memcmp(p, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

size_t Utf16BomUnits(const char16_t* p, size_t n) {
    return n > 1 && p[0] == 0xFEFF ? 1 : 0;
}

OwnedText<char> Utf8TextToMb(const char* p, size_t n) {
    return ConvertInPieces(p, n,
                           [](const char* q, size_t m, std::string& out) { Utf8ToMb(q, m, out); });
}

OwnedText<char> Utf16TextToMb(const char16_t* p, size_t n) {
    return ConvertInPieces(
        p, n, [](const char16_t* q, size_t m, std::string& out) { Utf16ToMb(q, m, out); });
}

}  // namespace vorn
