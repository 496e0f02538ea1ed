// The place of a byte in a multibyte text as a reader of the text sees it: line and column.
#pragma once

#include <cstddef>

namespace vorn {

// Line and column (both from 1) of byte nOffset of the system code page text p. Lines end at
// LF, CR LF and a lone CR; a column is one character of the code page (an ill-formed
// sequence of a UTF-8 code page counts as one per maximal subpart, as conversion replaces
// it). Costs one pass over the text up to the byte.
void FindInputPlace(const char* p, size_t nOffset, long& nLine, long& nColumn);

namespace place {
// How many lines end in p[0..n) (n at most nAvail): each LF, and each CR that no LF of
// p[0..nAvail) stands behind. Counted in the widest vectors the machine has.
size_t CountLineEnds(const char* p, size_t n, size_t nAvail);
// The same in the vectors every machine of the kind has, and whether CountLineEnds goes
// wider: for the tests, which check each way the machine can count.
size_t CountLineEndsNarrow(const char* p, size_t n, size_t nAvail);
bool LineEndsCountedWide();
}  // namespace place

// The same count made front to back in steps, so that the text behind the count may go: a
// place at or behind the last step needs only what is still there.
class CPlaceCounter {
  public:
    // The text p[0..n), in the system code page as it is now.
    CPlaceCounter(const char* p, size_t n);

    // Counts the bytes up to nTo (at or behind the last nTo, at most n); reads them and byte
    // nTo, nothing before the last nTo.
    void Advance(size_t nTo);
    // Where the count stands.
    size_t At() const { return m_nAt; }
    // The place of byte nOffset, at or behind At(); reads only from At() on.
    void PlaceOf(size_t nOffset, long& nLine, long& nColumn) const;

  private:
    const char* m_p;
    size_t m_n;
    bool m_bUtf8;
    size_t m_nAt = 0;
    // Lines ended before m_nAt.
    long m_nEnded = 0;
    // The characters of the line of m_nAt counted so far, and the byte the count stands at:
    // at or behind m_nAt, inside the character that starts before m_nAt and runs across it.
    long m_nChars = 0;
    size_t m_nCharAt = 0;
};

}  // namespace vorn
