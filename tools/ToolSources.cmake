# The tool's sources (all but main.cpp), listed by hand, as the library's are.
set(VORNTAG_TOOL_SOURCES
  ${VORNTAG_ROOT}/tools/Args.cpp
  ${VORNTAG_ROOT}/tools/Commands.cpp
  ${VORNTAG_ROOT}/tools/Demo.cpp
  ${VORNTAG_ROOT}/tools/Document.cpp
  ${VORNTAG_ROOT}/tools/Edits.cpp
  ${VORNTAG_ROOT}/tools/Encoding.cpp
  ${VORNTAG_ROOT}/tools/FileBytes.cpp
  ${VORNTAG_ROOT}/tools/Findings.cpp
  ${VORNTAG_ROOT}/tools/Help.cpp
  ${VORNTAG_ROOT}/tools/Lint.cpp
  ${VORNTAG_ROOT}/tools/MarkupScan.cpp
  ${VORNTAG_ROOT}/tools/Messages.cpp
  ${VORNTAG_ROOT}/tools/Outline.cpp
  ${VORNTAG_ROOT}/tools/PathLookup.cpp
  ${VORNTAG_ROOT}/tools/Sample.cpp
  ${VORNTAG_ROOT}/tools/SaveOutput.cpp
  ${VORNTAG_ROOT}/tools/TagPath.cpp
  ${VORNTAG_ROOT}/tools/TextConv.cpp
  ${VORNTAG_ROOT}/tools/TextPlaces.cpp
  ${VORNTAG_ROOT}/tools/Writing.cpp
)
# Every source of the folder, for the check that the lists match it.
set(VORNTAG_TOOL_FILES ${VORNTAG_TOOL_SOURCES} ${VORNTAG_ROOT}/tools/main.cpp)
