pictavo_add_fuzzer(fuzz_ptpip_wire SOURCES ${CMAKE_CURRENT_LIST_DIR}/ptpip_wire_fuzzer.cpp LIBS ptpip_wire)
