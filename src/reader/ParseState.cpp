// The parse state of the load running on each thread: the item list and cursor that
// SetFileItemNames and GetFileItem share, and what the builder keeps beside them.
#include "reader/TagReader.h"

thread_local CStringArray* CVornTag1::m_sFileItemNames = nullptr;
thread_local unsigned int* CVornTag1::m_nFileItemIndex = nullptr;

namespace {

thread_local CVornTagReader::ParseState* t_pState = nullptr;

}  // namespace

CVornTagReader::CParseScope::CParseScope()
    : m_pOuterItems(CVornTag1::m_sFileItemNames),
      m_pOuterIndex(CVornTag1::m_nFileItemIndex),
      m_pOuter(t_pState) {
    CVornTag1::m_sFileItemNames = &m_state.items;
    CVornTag1::m_nFileItemIndex = &m_state.nIndex;
    t_pState = &m_state;
}

CVornTagReader::CParseScope::~CParseScope() {
    CVornTag1::m_sFileItemNames = m_pOuterItems;
    CVornTag1::m_nFileItemIndex = m_pOuterIndex;
    t_pState = m_pOuter;
}

CVornTagReader::ParseState* CVornTagReader::CurrentState() {
    return t_pState;
}
