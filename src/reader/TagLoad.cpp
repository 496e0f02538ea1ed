// Loading a tree from a tag file (Read) or from a caller's string (SetTagString).
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "encoding/TextConvert.h"
#include "encoding/Utf8Check.h"
#include "frame/CodePage.h"
#include "frame/PageBuffer.h"
#include "reader/TagReader.h"
#include "tree/PlainNode.h"
#include "tree/TagTree.h"

namespace {

// Least room added when a file turns out longer than it was measured; the room then doubles,
// so a file that keeps growing is still read in linear time.
const size_t kGrowStep = 64 * 1024;

[[noreturn]] void ThrowShortRead(const CFile& file) {
    CString strMessage("read: ");
    strMessage += file.GetFilePath();
    strMessage += ": the file ended before its measured length";
    throw CFileException(EIO, strMessage);
}

// The room a file is read into, in units of T with one more for a terminator. A tree of a
// derived class gets its text in a holder, which takes over a buffer of new[].
template <typename T>
class CNewRoom {
  public:
    char* Grow(size_t nBytes, size_t nKeep) {
        std::unique_ptr<T[]> pNew(new T[nBytes / sizeof(T) + 1]);
        if (nKeep) memcpy(pNew.get(), m_pUnits.get(), nKeep);
        m_pUnits = std::move(pNew);
        return reinterpret_cast<char*>(m_pUnits.get());
    }
    size_t ReadMeasured(CFile& file, size_t nLength) {
        return file.Read(m_pUnits.get(), static_cast<unsigned int>(nLength));
    }
    std::unique_ptr<T[]> m_pUnits;
};

// A large file is read in pieces: each is faulted in, read and looked through while it is in
// the cache, where whole-file passes would each go through memory.
std::atomic<size_t> g_nReadPieceForTests{0};

size_t ReadPieceNow() noexcept {
    const size_t n = g_nReadPieceForTests.load(std::memory_order_relaxed);
    return n ? n : CVornTagReader::kReadPiece;
}

// A tree of the library's own class reads into a page buffer, whose pages the build gives
// back as it goes (a large one's). With bCheckUtf8 (bytes only) the text up to its NUL is
// checked for well-formed UTF-8 as it comes.
template <typename T>
class CPageRoom {
  public:
    explicit CPageRoom(vorn::CPageBuffer& buffer, bool bCheckUtf8 = false)
        : m_buffer(buffer), m_bCheckUtf8(bCheckUtf8) {}
    char* Grow(size_t nBytes, size_t) {
        m_buffer.Resize((nBytes / sizeof(T) + 1) * sizeof(T));
        return m_buffer.Data();
    }
    size_t ReadMeasured(CFile& file, size_t nLength) {
        const size_t nEach = ReadPieceNow();
        size_t nDone = 0;
        while (nDone < nLength) {
            const size_t nPiece = std::min(nEach, nLength - nDone);
            m_buffer.Prefault(nDone, nPiece);
            const size_t nGot =
                file.Read(m_buffer.Data() + nDone, static_cast<unsigned int>(nPiece));
            nDone += nGot;
            if (m_nNul == kNone) FindNul(nDone);
            if (m_bCheckUtf8) CheckUtf8(nDone);
            if (nGot < nPiece) break;
        }
        return nDone;
    }
    // The units up to the first NUL of the nUnits read.
    size_t UnitsToNul(size_t nUnits) const {
        if (m_nNul != kNone) return std::min(m_nNul, nUnits);
        const T* p = reinterpret_cast<const T*>(m_buffer.Data());
        return m_nLooked + vorn::LengthToNul(p + m_nLooked, nUnits - m_nLooked);
    }
    // Whether the text up to its NUL, of the nBytes read, is well-formed UTF-8 (bCheckUtf8).
    bool WellFormedUtf8(size_t nBytes) const {
        const size_t nEnd = std::min(UnitsToNul(nBytes), nBytes);
        return m_bWellFormed && vorn::IsWellFormedUtf8(Bytes() + m_nChecked, nEnd - m_nChecked);
    }

  private:
    static constexpr size_t kNone = ~size_t{0};
    // Looks through the whole units among the first nBytes.
    void FindNul(size_t nBytes) {
        const size_t nUnits = nBytes / sizeof(T);
        const T* p = reinterpret_cast<const T*>(m_buffer.Data());
        const size_t n = vorn::LengthToNul(p + m_nLooked, nUnits - m_nLooked);
        if (n < nUnits - m_nLooked) m_nNul = m_nLooked + n;
        m_nLooked = nUnits;
    }

    // Checks up to the NUL or, before more bytes come, up to the start of a sequence that the
    // next piece may complete.
    void CheckUtf8(size_t nBytes) {
        if (!m_bWellFormed) return;
        size_t nTo = m_nNul != kNone ? std::min(m_nNul, nBytes) : nBytes;
        if (m_nNul == kNone) {
            const unsigned char* p = Bytes();
            for (size_t i = 1; i <= 3 && nTo - i > m_nChecked; ++i) {
                const unsigned char ch = p[nBytes - i];
                if (ch < 0x80) break;
                if (ch >= 0xC0) {
                    nTo = nBytes - i;
                    break;
                }
            }
        }
        if (nTo <= m_nChecked) return;
        m_bWellFormed = vorn::IsWellFormedUtf8(Bytes() + m_nChecked, nTo - m_nChecked);
        m_nChecked = nTo;
    }
    const unsigned char* Bytes() const {
        return reinterpret_cast<const unsigned char*>(m_buffer.Data());
    }

    vorn::CPageBuffer& m_buffer;
    const bool m_bCheckUtf8;
    size_t m_nLooked = 0;
    size_t m_nNul = kNone;
    size_t m_nChecked = 0;
    bool m_bWellFormed = true;
};

// The whole file in room; nBytes gets the number of bytes read. The file is read to its end,
// which on this platform stands in for denying others to write while it is read. False when
// the file grew beyond the largest size read.
template <typename Room>
bool ReadAll(CFile& file, size_t nLength, Room& room, size_t& nBytes) {
    size_t nCapacity = nLength;
    char* pBytes = room.Grow(nCapacity, 0);
    nBytes = room.ReadMeasured(file, nLength);
    if (nBytes < nLength) ThrowShortRead(file);
    char probe[256];
    unsigned int nMore;
    while ((nMore = file.Read(probe, sizeof probe)) != 0) {
        if (nBytes + nMore > CVornTagReader::kMaxFileBytes) return false;
        size_t nNewCapacity = std::max(nBytes + nMore + kGrowStep, 2 * nCapacity);
        nNewCapacity = std::min<size_t>(nNewCapacity, CVornTagReader::kMaxFileBytes);
        pBytes = room.Grow(nNewCapacity, nBytes);
        memcpy(pBytes + nBytes, probe, nMore);
        nBytes += nMore;
        nCapacity = nNewCapacity;
        size_t nRoom = nCapacity - nBytes;
        size_t nGot = file.Read(pBytes + nBytes, static_cast<unsigned int>(nRoom));
        nBytes += nGot;
        if (nGot < nRoom) break;
    }
    return true;
}

int ReportTooLarge(CVornTag1& tree) {
    return CVornTagReader::Report(tree, CVornTagReader::Fault::kTooLarge);
}

// The text of a tag file as read for the tree's string type: bytes for types 1 and 2, UTF-16
// units for type 3, with a terminator behind them; in a page buffer for a tree of the
// library's own class, else in new[] buffers for the holder.
struct FileText {
    vorn::CPageBuffer buffer;
    std::unique_ptr<char[]> pBytes;
    std::unique_ptr<WCHAR[]> pWide;
    size_t nUnits = 0;
    // In the page buffer: the units up to the first NUL, and for a UTF-8 text read under the
    // UTF-8 code page whether they are the system's text (1) or not (0); else -1.
    size_t nToNul = 0;
    int nSystemText = -1;
};

// The units read as the text of a tree of string type 3, from a little-endian file.
size_t SetUtf16Units(WCHAR* p, size_t nBytes) {
    size_t nUnits = nBytes / sizeof(WCHAR);  // an odd last byte is dropped
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    for (size_t i = 0; i < nUnits; ++i) p[i] = static_cast<WCHAR>((p[i] >> 8) | (p[i] << 8));
#endif
    vorn::SwapReversedUtf16(p, nUnits);
    p[nUnits] = 0;
    return nUnits;
}

// Reads the file straight into the buffer the text stays in; 0 when it is too large.
int ReadText(CFile& file, size_t nLength, VORNTAG_STRTYPE eType, bool bPlain, FileText& text) {
    size_t nBytes = 0;
    if (eType == VORNTAG_STRTYPE_UTF16) {
        WCHAR* p;
        if (bPlain) {
            CPageRoom<WCHAR> room(text.buffer);
            if (!ReadAll(file, nLength, room, nBytes)) return 0;
            p = reinterpret_cast<WCHAR*>(text.buffer.Data());
            text.nToNul = room.UnitsToNul(nBytes / sizeof(WCHAR));
        } else {
            CNewRoom<WCHAR> room;
            if (!ReadAll(file, nLength, room, nBytes)) return 0;
            text.pWide = std::move(room.m_pUnits);
            p = text.pWide.get();
        }
        text.nUnits = SetUtf16Units(p, nBytes);
        return 1;
    }
    char* p;
    if (bPlain) {
        const bool bCheckUtf8 = eType == VORNTAG_STRTYPE_UTF8 && vorn::SystemCodePageIsUtf8();
        CPageRoom<char> room(text.buffer, bCheckUtf8);
        if (!ReadAll(file, nLength, room, nBytes)) return 0;
        p = text.buffer.Data();
        text.nToNul = room.UnitsToNul(nBytes);
        if (bCheckUtf8) text.nSystemText = room.WellFormedUtf8(nBytes) ? 1 : 0;
    } else {
        CNewRoom<char> room;
        if (!ReadAll(file, nLength, room, nBytes)) return 0;
        text.pBytes = std::move(room.m_pUnits);
        p = text.pBytes.get();
    }
    p[nBytes] = '\0';
    text.nUnits = nBytes;
    return 1;
}

// For a tree of a derived class, whose CreateTag takes the text in a holder.
void HandToHolder(VORNTAG_STRTYPE eType, FileText& text, CVornCodeStr& holder) {
    if (eType == VORNTAG_STRTYPE_UTF16) {
        holder.TakeWString(text.pWide.release(), text.nUnits);
    } else {
        holder.TakeString(text.pBytes.release(), text.nUnits, eType);
    }
}

// Builds the tree from the converted text in buffer, which the build gives back as it goes.
int BuildConverted(CVornTag1& tree, vorn::CPageBuffer& buffer, size_t nLength) {
    const char* pText = buffer.Data();
    return CVornTagReader::BuildPlain(tree, pText, vorn::LengthToNul(pText, nLength), &buffer);
}

// A tree of the library's own class loads bytes of string type 1 or 2 where they stand, as
// the holder would keep them (without a byte-order mark); a UTF-8 text that is not already
// the system text is converted over the file's buffer pOwned (the text at its start) where
// the code page allows, else into a buffer of the load's own, and pOwned's buffer goes
// before the tree is built. The build gives back the buffer the text stands in, when the
// load owns it (pOwned, or the converted text).
int LoadPlainBytes(CVornTag1& tree, const char* p, size_t n, VORNTAG_STRTYPE eType,
                   vorn::CPageBuffer* pOwned, int nSystemText = -1) {
    if (eType == VORNTAG_STRTYPE_MBCS) return CVornTagReader::BuildPlain(tree, p, n, pOwned);
    size_t nBom = vorn::Utf8BomUnits(p, n);
    // A byte-order mark is well-formed itself: the answer for the whole text holds without it.
    if (nSystemText >= 0 ? nSystemText == 1 : vorn::Utf8TextIsSystemText(p + nBom, n - nBom))
        return CVornTagReader::BuildPlain(tree, p + nBom, n - nBom, pOwned);
    size_t nLength;
    if (pOwned && vorn::Utf8TextToMbInPlace(*pOwned, nBom, n - nBom, nLength))
        return BuildConverted(tree, *pOwned, nLength);
    vorn::CPageBuffer converted;
    nLength = vorn::Utf8TextToMb(p + nBom, n - nBom, converted);
    if (pOwned) pOwned->Reset();
    return BuildConverted(tree, converted, nLength);
}

// The text of a file, up to its first NUL, as LoadPlainBytes takes it.
int LoadPlain(CVornTag1& tree, VORNTAG_STRTYPE eType, FileText& text) {
    if (eType != VORNTAG_STRTYPE_UTF16) {
        return LoadPlainBytes(tree, text.buffer.Data(), text.nToNul, eType, &text.buffer,
                              text.nSystemText);
    }
    const WCHAR* p = reinterpret_cast<const WCHAR*>(text.buffer.Data());
    const size_t n = text.nToNul;
    size_t nBom = vorn::Utf16BomUnits(p, n);
    size_t nLength;
    if (vorn::Utf16TextToMbInPlace(text.buffer, nBom, n - nBom, nLength))
        return BuildConverted(tree, text.buffer, nLength);
    vorn::CPageBuffer converted;
    nLength = vorn::Utf16TextToMb(p + nBom, n - nBom, converted);
    text.buffer.Reset();
    return BuildConverted(tree, converted, nLength);
}

}  // namespace

void CVornTagReader::SetReadPieceForTests(size_t nBytes) noexcept {
    g_nReadPieceForTests.store(nBytes, std::memory_order_relaxed);
}

int CVornTagReader::FailStrType(CVornTag1& tree) {
    Report(tree, Fault::kBadStrType);
    DeleteAllChildren(tree);
    return 0;
}

int CVornTagReader::LoadFile(CVornTag1& tree, CFile& file) {
    FileText text;
    VORNTAG_STRTYPE eType = VORNTAG_STRTYPE_MBCS;
    try {
        unsigned long long nLength = file.GetLength();
        if (nLength > kMaxFileBytes) {
            file.Abort();
            return ReportTooLarge(tree);
        }
        eType = tree.GetStrType();
        if (CVornTagTree::IsValidStrType(eType) &&
            !ReadText(file, static_cast<size_t>(nLength), eType, vorn::IsPlainNode(tree), text)) {
            file.Abort();
            return ReportTooLarge(tree);
        }
        file.Close();
    } catch (const CFileException& e) {
        file.Abort();
        VORN_REPORT_RAW(tree, e.GetMessage());
        return 0;
    }
    if (!CVornTagTree::IsValidStrType(eType)) return FailStrType(tree);
    if (vorn::IsPlainNode(tree)) return LoadPlain(tree, eType, text);
    CVornCodeStr holder;
    HandToHolder(eType, text, holder);
    return tree.CreateTag(holder);
}

int CVornTagReader::LoadPlainString(CVornTag1& tree, const char* pszText, VORNTAG_STRTYPE eType) {
    return LoadPlainBytes(tree, pszText, strlen(pszText), eType, nullptr);
}

int CVornTag1::Read(const char* pszPath) {
    CString strPath(pszPath);
    if (strPath.IsEmpty()) {
        return CVornTagReader::Report(*this, CVornTagReader::Fault::kNoPath);
    }
    CFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite)) {
        return CVornTagReader::Report(*this, CVornTagReader::Fault::kNoOpen);
    }
    return CVornTagReader::LoadFile(*this, file);
}

int CVornTag1::SetTagString(const char* pszText) {
    VORNTAG_STRTYPE eType = GetStrType();
    if (!CVornTagTree::IsValidStrType(eType)) return CVornTagReader::FailStrType(*this);
    // A char string cannot hold UTF-16: such a tree takes its text as multibyte text, the form
    // in which GetTagString gives it.
    if (eType == VORNTAG_STRTYPE_UTF16) eType = VORNTAG_STRTYPE_MBCS;
    if (vorn::IsPlainNode(*this))
        return CVornTagReader::LoadPlainString(*this, pszText ? pszText : "", eType);
    CVornCodeStr holder;
    holder.SetString(pszText ? pszText : "", eType);
    return CreateTag(holder);
}
