# The runtime's text parsers of stored and received values: internet
# date-times, strict Base64, UUID text and log line timestamps.
pictavo_add_fuzzer(fuzz_iso8601 SOURCES ${CMAKE_CURRENT_LIST_DIR}/ISO8601Fuzzer.cpp LIBS TavoRuntime)
pictavo_add_fuzzer(fuzz_base64 SOURCES ${CMAKE_CURRENT_LIST_DIR}/Base64Fuzzer.cpp LIBS TavoRuntime)
pictavo_add_fuzzer(fuzz_uuid SOURCES ${CMAKE_CURRENT_LIST_DIR}/UUIDFuzzer.cpp LIBS TavoRuntime)
pictavo_add_fuzzer(fuzz_log_timestamp SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTimestampFuzzer.cpp LIBS TavoRuntime)
