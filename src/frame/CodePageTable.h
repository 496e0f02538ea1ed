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

// A single byte's entry for a lead byte, and a pair's entry for one that iconv refuses (the lead
// byte becomes U+FFFD and the trail byte is read again as a character of its own). A surrogate
// never stands for a character of these code pages, so the marks are told apart from units.
constexpr char16_t kTableLead = 0xD801;
constexpr char16_t kTableInvalid = 0xD800;
// The UTF-8 entries carry the same marks in their top bits; below them, the length (1..3) in
// bits 24..25 and the bytes from bit 0 up.
constexpr uint32_t kTableLead8 = 1u << 30;
constexpr uint32_t kTableInvalid8 = 1u << 30;

struct CDecodeTable {
    char16_t m_awSingle[256];      // a byte's unit; U+FFFD for an invalid byte; kTableLead
    uint32_t m_anSingleUtf8[256];  // the same as UTF-8, kTableLead8 for a lead byte
    uint16_t m_anRow[256];         // the row of a lead byte in the pair tables
    char16_t* m_pwPair;            // [row * 256 + trail]: unit or kTableInvalid
    uint32_t* m_pnPairUtf8;        // [row * 256 + trail]: UTF-8, kTableInvalid8 for U+FFFD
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

}  // namespace vorn
