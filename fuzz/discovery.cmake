# Network discovery's parsers of outside input: SSDP replies (and the MAC in a
# USN, the LOCATION port), UPnP device descriptions, and neighbour-table dumps.
pictavo_add_fuzzer(fuzz_ssdp_reply SOURCES ${CMAKE_CURRENT_LIST_DIR}/SSDPReplyFuzzer.cpp LIBS NetworkDiscovery)
pictavo_add_fuzzer(fuzz_upnp_description SOURCES ${CMAKE_CURRENT_LIST_DIR}/UPnPDescriptionFuzzer.cpp LIBS NetworkDiscovery)
pictavo_add_fuzzer(fuzz_neighbour_dump SOURCES ${CMAKE_CURRENT_LIST_DIR}/NeighbourDumpFuzzer.cpp LIBS Platform)
