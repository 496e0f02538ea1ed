// Table-driven conversions for code pages whose characters are one or two bytes and map to one
// UTF-16 unit each. The tables hold, for every byte, every lead+trail pair and every UTF-16 unit,
// what iconv gives, so that the results are exactly those of the iconv path at a fraction of the
// cost. They are built from iconv on first use of a code page; code pages with longer sequences,
// stateful converters or characters of more than one unit keep the iconv path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn {

// Decoding. A single byte's entry holds its unit (U+FFFD for a byte that iconv refuses) or, for a
// lead byte, kTableLeadBit with the index of its row of 256 pair entries below it. A pair's entry
// holds its unit, or kTableInvalid when iconv refuses the pair (the lead byte becomes U+FFFD and
// the trail byte is read again as a character of its own); a surrogate never stands for a
// character of these code pages, so the mark cannot be taken for one. The UTF-8 entries hold the
// bytes from bit 0 up and their count (1..3) in bits 24..25; a refused pair's has kTableInvalidBit
// with the bytes of U+FFFD.
constexpr uint32_t kTableLeadBit = 1u << 30;
constexpr uint32_t kTableInvalidBit = 1u << 30;
constexpr uint32_t kTableRowMask = 0xFFFF;
constexpr char16_t kTableInvalid = 0xD800;

struct CDecodeTable {
    uint32_t m_anSingle[256];
    uint32_t m_anSingleUtf8[256];
    char16_t* m_pwPair;      // [row index + trail byte]
    uint32_t* m_pnPairUtf8;  // [row index + trail byte]
    // Bit b (b < 128) set when b is the trail byte of no pair that the table holds.
    uint64_t m_anNoTrail[2];
};

// For every UTF-16 unit that is no surrogate: the first output byte in the low 8 bits and the
// second (never 0) in the high 8 bits, or '?' for a unit that the code page cannot hold.
struct CEncodeTable {
    uint16_t m_anUnit[0x10000];
};

enum class ETableBuild {
    kBuilt,     // the table is there
    kNotPlain,  // the code page is no plain single/double-byte one in this direction
    kFailed     // out of memory or descriptors: try again later
};

// Building from iconv (CodePageTableBuild.cpp).
ETableBuild BuildDecodeTable(const char* pszName, const CDecodeTable*& pTable);
ETableBuild BuildEncodeTable(const char* pszName, const CEncodeTable*& pTable);

// The tables of the code page named pszName become those of the system code page (nullptr: none,
// for UTF-8). Called when the system code page changes.
void SelectCodePageTables(const char* pszName);
// The system code page's tables, built on first use; nullptr where the iconv path holds.
const CDecodeTable* SystemDecodeTable();
const CEncodeTable* SystemEncodeTable();

// The conversions over the tables, with the results of the iconv path.
void TableMbToUtf16(const CDecodeTable& t, const char* p, size_t n, std::u16string& out);
void TableMbToUtf8(const CDecodeTable& t, const char* p, size_t n, std::string& out);
void TableUtf16ToMb(const CEncodeTable& t, const char16_t* p, size_t n, std::string& out);
void TableUtf8ToMb(const CEncodeTable& t, const char* p, size_t n, std::string& out);

// A buffer that the conversions toward the code page write into directly: Room(nAt, nNeed)
// keeps its first nAt bytes and returns it with room for at least nNeed more.
class CMbRoom {
  public:
    virtual char* Room(size_t nAt, size_t nNeed) = 0;

  protected:
    ~CMbRoom() = default;
};

// The most room that a conversion into a CMbRoom asks for beyond what it has written.
constexpr size_t kTableRoomAhead = 2 * 1024 + 16;

// The same conversions as above, written behind the first nAt bytes of room, with nAt moved
// behind them. False for input that needs the iconv path: then what was written counts for
// nothing.
bool TableUtf16ToMbInto(const CEncodeTable& t, const char16_t* p, size_t n, CMbRoom& room,
                        size_t& nAt);
bool TableUtf8ToMbInto(const CEncodeTable& t, const char* p, size_t n, CMbRoom& room, size_t& nAt);

}  // namespace vorn
