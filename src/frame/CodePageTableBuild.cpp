// Fills the conversion tables by asking iconv about every byte, every lead+trail pair and every
// UTF-16 unit, one at a time. Whatever does not fit the tables' model (a sequence of three or
// more bytes, a character of two units, output held back for a following character, a state to
// flush) marks the code page as not plain, and it keeps the iconv path. The tables live in
// memory of the library's gate (RawMemory.h) for the rest of the process; when it is refused
// the build fails and the conversion takes the iconv path.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frame/CodePageIconv.h"
#include "frame/CodePageTable.h"
#include "frame/RawMemory.h"
#include "frame/UtfCore.h"

namespace vorn {
namespace {

constexpr char16_t kReplacement = utf::kReplacement;

// What iconv makes of one input, without flushing. The probes run one after another on one
// descriptor: a converter that kept a state between them shows it in their output or at the
// final flush, and is no plain one.
struct CProbe {
    bool bOk = false;  // converted all of it
    int nErr = 0;      // else errno
    size_t nUsed = 0;  // input bytes consumed
    size_t nOut = 0;   // output bytes
    unsigned char abOut[16];
};

CProbe Probe(const CIconv& cd, const void* pIn, size_t nIn) {
    CProbe r;
    char* pSrc = const_cast<char*>(static_cast<const char*>(pIn));
    size_t nLeft = nIn;
    char* pDst = reinterpret_cast<char*>(r.abOut);
    size_t nFree = sizeof r.abOut;
    r.bOk = iconv(cd.Get(), &pSrc, &nLeft, &pDst, &nFree) != kIconvFailed;
    r.nErr = r.bOk ? 0 : errno;
    r.nUsed = nIn - nLeft;
    r.nOut = sizeof r.abOut - nFree;
    return r;
}

// The converter left in its initial state, with nothing to flush: it is stateless.
bool FlushesNothing(const CIconv& cd) {
    char abOut[16];
    char* pDst = abOut;
    size_t nFree = sizeof abOut;
    return iconv(cd.Get(), nullptr, nullptr, &pDst, &nFree) != kIconvFailed &&
           nFree == sizeof abOut;
}

// The one UTF-16 unit that a complete conversion of nUsed bytes gave, or kTableInvalid when it
// gave anything else.
char16_t OneUnit(const CProbe& r, size_t nUsed) {
    if (!r.bOk || r.nUsed != nUsed || r.nOut != sizeof(char16_t)) return kTableInvalid;
    char16_t u;
    std::memcpy(&u, r.abOut, sizeof u);
    return utf::IsSurrogate(u) ? kTableInvalid : u;
}

uint32_t Utf8Entry(char16_t u) {
    char ab[4] = {};
    const size_t nLen = u < 0x80 ? (ab[0] = static_cast<char>(u), 1)
                                 : static_cast<size_t>(utf::PutUtf8(u, ab) - ab);
    uint32_t n = 0;
    for (size_t i = nLen; i-- > 0;) n = (n << 8) | static_cast<unsigned char>(ab[i]);
    return n | static_cast<uint32_t>(nLen) << 24;
}

// What each single byte is: its unit, U+FFFD when iconv refuses it, kLead for a lead byte.
constexpr char16_t kLead = 0xD801;

// False when a byte fits none of those.
bool ProbeSingles(const CIconv& cd, char16_t (&awSingle)[256]) {
    for (int b = 0; b < 256; ++b) {
        const unsigned char ch = static_cast<unsigned char>(b);
        char16_t u = static_cast<char16_t>(b);  // ASCII stands for itself (checked when set)
        if (b >= 0x80) {
            const CProbe r = Probe(cd, &ch, 1);
            if (!r.bOk && r.nUsed == 0 && r.nErr == EINVAL) {
                u = kLead;
            } else if (!r.bOk && r.nUsed == 0 && r.nErr == EILSEQ) {
                u = kReplacement;
            } else {
                u = OneUnit(r, 1);
                if (u == kTableInvalid) return false;
            }
        }
        awSingle[b] = u;
    }
    return true;
}

// A byte refused on its own must be refused before any other byte too: the tables read its
// follower as a character of its own.
bool InvalidBytesStayInvalid(const CIconv& cd, const char16_t (&awSingle)[256]) {
    for (int b = 0x80; b < 0x100; ++b) {
        if (awSingle[b] != kReplacement) continue;
        for (int c = 0; c < 256; ++c) {
            const unsigned char abPair[2] = {static_cast<unsigned char>(b),
                                             static_cast<unsigned char>(c)};
            const CProbe r = Probe(cd, abPair, 2);
            if (r.bOk || r.nUsed != 0 || r.nErr != EILSEQ) return false;
        }
    }
    return true;
}

// The pairs of one lead byte: false when one of them fits no entry.
bool ProbeRow(const CIconv& cd, unsigned char chLead, char16_t* pwRow, uint32_t* pnRowUtf8) {
    for (int b = 0; b < 256; ++b) {
        const unsigned char abPair[2] = {chLead, static_cast<unsigned char>(b)};
        const CProbe r = Probe(cd, abPair, 2);
        if (!r.bOk && r.nUsed == 0 && r.nErr == EILSEQ) {
            pwRow[b] = kTableInvalid;
            pnRowUtf8[b] = Utf8Entry(kReplacement) | kTableInvalidBit;
            continue;
        }
        const char16_t u = OneUnit(r, 2);
        if (u == kTableInvalid) return false;
        pwRow[b] = u;
        pnRowUtf8[b] = Utf8Entry(u);
    }
    return true;
}

// The table and its rows in one block.
CDecodeTable* NewDecodeTable(size_t nRows) {
    const size_t nPairs = nRows * 256;
    const size_t nBytes = sizeof(CDecodeTable) + nPairs * (sizeof(uint32_t) + 2);
    void* pBlock = RawAlloc(nBytes);
    if (pBlock == nullptr) return nullptr;
    std::memset(pBlock, 0, nBytes);
    CDecodeTable* t = static_cast<CDecodeTable*>(pBlock);
    uint32_t* pnPairUtf8 = reinterpret_cast<uint32_t*>(t + 1);
    t->m_pnPairUtf8 = pnPairUtf8;
    t->m_pwPair = reinterpret_cast<char16_t*>(pnPairUtf8 + nPairs);
    return t;
}

// The single-byte entries, each lead byte with its row, and the rows filled.
bool FillTable(const CIconv& cd, const char16_t (&awSingle)[256], CDecodeTable& t) {
    uint32_t nRow = 0;
    for (int b = 0; b < 256; ++b) {
        if (awSingle[b] != kLead) {
            t.m_anSingle[b] = awSingle[b];
            t.m_anSingleUtf8[b] = Utf8Entry(awSingle[b]);
            continue;
        }
        t.m_anSingle[b] = t.m_anSingleUtf8[b] = kTableLeadBit | nRow;
        if (!ProbeRow(cd, static_cast<unsigned char>(b), t.m_pwPair + nRow, t.m_pnPairUtf8 + nRow))
            return false;
        nRow += 256;
    }
    for (uint32_t b = 0; b < 128; ++b) {
        bool bTrail = false;
        for (uint32_t nAt = 0; nAt < nRow && !bTrail; nAt += 256)
            bTrail = t.m_pwPair[nAt + b] != kTableInvalid;
        if (!bTrail) t.m_anNoTrail[b / 64] |= uint64_t{1} << (b % 64);
    }
    return true;
}

// A unit's entry; false when its bytes fit none.
bool EncodeEntry(const CIconv& cd, char16_t u, uint16_t& nEntry) {
    const CProbe r = Probe(cd, &u, sizeof u);
    if (!r.bOk && r.nUsed == 0 && r.nErr == EILSEQ) {
        nEntry = '?';
        return true;
    }
    if (!r.bOk || r.nUsed != sizeof u) return false;
    if (r.nOut == 1) {
        nEntry = r.abOut[0];
        return true;
    }
    if (r.nOut != 2 || r.abOut[1] == 0) return false;
    nEntry = static_cast<uint16_t>(r.abOut[0] | r.abOut[1] << 8);
    return true;
}

}  // namespace

ETableBuild BuildDecodeTable(const char* pszName, const CDecodeTable*& pTable) {
    const CIconv cd(kIconvWide, pszName);
    if (!cd.IsOpen()) return ETableBuild::kFailed;
    char16_t awSingle[256];
    if (!ProbeSingles(cd, awSingle) || !InvalidBytesStayInvalid(cd, awSingle) ||
        !FlushesNothing(cd))
        return ETableBuild::kNotPlain;
    size_t nRows = 0;
    for (char16_t u : awSingle) nRows += u == kLead ? 1 : 0;
    CDecodeTable* t = NewDecodeTable(nRows);
    if (t == nullptr) return ETableBuild::kFailed;
    if (!FillTable(cd, awSingle, *t) || !FlushesNothing(cd)) {
        RawFree(t);
        return ETableBuild::kNotPlain;
    }
    pTable = t;
    return ETableBuild::kBuilt;
}

ETableBuild BuildEncodeTable(const char* pszName, const CEncodeTable*& pTable) {
    const CIconv cd(pszName, kIconvWide);
    if (!cd.IsOpen()) return ETableBuild::kFailed;
    CEncodeTable* t = static_cast<CEncodeTable*>(RawAlloc(sizeof(CEncodeTable)));
    if (t == nullptr) return ETableBuild::kFailed;
    for (unsigned u = 0; u < 0x10000; ++u) {
        const char16_t w = static_cast<char16_t>(u);
        if (u < 0x80 || utf::IsSurrogate(w)) {
            t->m_anUnit[u] = static_cast<uint16_t>(u < 0x80 ? u : '?');
        } else if (!EncodeEntry(cd, w, t->m_anUnit[u])) {
            RawFree(t);
            return ETableBuild::kNotPlain;
        }
    }
    if (!FlushesNothing(cd)) {
        RawFree(t);
        return ETableBuild::kNotPlain;
    }
    pTable = t;
    return ETableBuild::kBuilt;
}

}  // namespace vorn
