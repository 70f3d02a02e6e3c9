# The domain model's parsers of outside input: the coded records of the
# configuration files and the ledger, MAC addresses and capture days.
pictavo_add_fuzzer(fuzz_domain_json SOURCES ${CMAKE_CURRENT_LIST_DIR}/DomainJSONFuzzer.cpp LIBS TavoCore)
pictavo_add_fuzzer(fuzz_mac_address SOURCES ${CMAKE_CURRENT_LIST_DIR}/MACAddressFuzzer.cpp LIBS TavoCore)
pictavo_add_fuzzer(fuzz_day_key SOURCES ${CMAKE_CURRENT_LIST_DIR}/DayKeyFuzzer.cpp LIBS TavoCore)
