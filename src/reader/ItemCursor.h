// The item tokenizer as a cursor: hands out the items of a markup text one at a time, as views
// into the text, in one pass with byte searches. Both ways of loading cut items with it, so
// they cut the same items and meet the same shape faults.
#pragma once

#include <cstddef>
#include <string_view>

#include "reader/TagReader.h"

class CItemCursor {
  public:
    enum class Kind { kTag, kText, kEnd, kFault };
    typedef CVornTagReader::Fault Fault;

    // The text p[0..n) must stay unchanged while the cursor is used.
    CItemCursor(const char* p, size_t n);

    // The next item: a tag item ("<" to the first ">" after it) or the text that stands
    // directly before a closing tag. kEnd once the items are used up and the text after
    // them is blank; kFault, with GetFault() set, at the first fault of the outer shape.
    Kind Next(std::string_view& item);
    Fault GetFault() const { return m_eFault; }
    // Where in the text the fault was found; npos where no place applies.
    size_t GetFaultOffset() const;
    // Runs through the remaining items; true when the text ends without a shape fault.
    bool CheckRest();

    // Only these may stand around the tags, a narrower set than the blanks that trimming
    // removes: a tab there is a fault.
    static bool IsOuterBlank(char ch) { return ch == ' ' || ch == '\r' || ch == '\n'; }

  private:
    enum class State { kScan, kText, kClose, kEnd, kFault };
    Kind Finish();
    Kind Fail(Fault eFault, const char* pAt);

    const char* const m_pBegin;
    const char* m_p;
    const char* const m_pEnd;
    // The next "<" found behind the last tag item, when that search was already made.
    const char* m_pNextOpen = nullptr;
    bool m_bNextOpenKnown = false;
    // The text item and closing tag found with the last tag item, handed out next.
    std::string_view m_text;
    std::string_view m_close;
    // The "<" of that closing tag when no ">" follows it.
    const char* m_pCloseUnended = nullptr;
    State m_eState = State::kScan;
    Fault m_eFault = Fault::kNone;
    const char* m_pFaultAt = nullptr;
    size_t m_nItems = 0;
};
