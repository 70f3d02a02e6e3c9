# The SDK portability library's property-list reader: settings and camera
# records loaded from files and memory.
pictavo_add_fuzzer(fuzz_property_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/PropertyListFuzzer.cpp LIBS camera_sdk_portability)
