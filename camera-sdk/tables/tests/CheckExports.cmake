# Checks that a shared library linked with the whole code-name module exports
# exactly its lookups and the operation-code table, and nothing else of it.
# Arguments: -DNM=<nm> -DLIBRARY=<shared library>

set(expected
  DzCameraDeviceModelIdCode
  DzCameraDeviceModelString
  DzCommandIdCode
  DzCommandIdString
  DzControlCode
  DzControlCodeString
  DzDevicePropertyCode
  DzDevicePropertyString
  DzErrorString
  DzOperationCode
  DzOperationCodeString
  DzWarningExtString
  map_DzOperationCode
)

execute_process(
  COMMAND ${NM} -D -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

set(exported)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "<address> <type> <symbol>"
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  # Symbols the linker defines in every shared object, and the ones the
  # address sanitizer adds for an exported variable.
  if(symbol MATCHES "^(_init|_fini|_edata|_end|__bss_start)$" OR symbol MATCHES "^__odr_asan")
    continue()
  endif()
  # "DzErrorString[abi:cxx11](int)" -> "DzErrorString"
  string(REGEX REPLACE "[[(].*$" "" name "${symbol}")
  list(APPEND exported "${name}")
endforeach()

list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(REPLACE ";" "\n  " got "${exported}")
  string(REPLACE ";" "\n  " want "${expected}")
  message(FATAL_ERROR "Exported symbols differ.\nExported:\n  ${got}\nExpected:\n  ${want}\nFull listing:\n${listing}")
endif()
message(STATUS "Exports: ${exported}")
