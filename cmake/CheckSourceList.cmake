# Fails when a list of sources named in CMake and the files in its folders differ, so that a
# file added without being listed (or listed after it was removed) is noticed at once.
# usage: cmake -DROOT=<source dir> -DLIST_FILE=<file setting the list> -DLIST_VAR=<name>
#              -DPATTERNS=<glob:glob...> -P CheckSourceList.cmake
include(${LIST_FILE})
set(listed)
foreach(f ${${LIST_VAR}})
  file(RELATIVE_PATH rel ${ROOT} ${f})
  list(APPEND listed ${rel})
endforeach()
set(found)
string(REPLACE ":" ";" patterns "${PATTERNS}")
foreach(pattern ${patterns})
  file(GLOB matches RELATIVE ${ROOT} ${ROOT}/${pattern})
  list(APPEND found ${matches})
endforeach()
list(SORT listed)
list(SORT found)
set(missing ${found})
list(REMOVE_ITEM missing ${listed})
set(stale ${listed})
list(REMOVE_ITEM stale ${found})
if(missing OR stale)
  message(FATAL_ERROR "${LIST_VAR} in ${LIST_FILE} does not match the folders.\n"
                      "  not listed: ${missing}\n  listed but absent: ${stale}")
endif()
list(LENGTH listed n)
message(STATUS "${LIST_VAR}: ${n} files, all listed")
