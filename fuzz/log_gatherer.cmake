# The log gatherer's reading of the daily log files: line splitting, finding
# the stamp in a line and choosing the lines of a span.
pictavo_add_fuzzer(fuzz_log_gatherer SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogGathererFuzzer.cpp LIBS TavoLogging)
