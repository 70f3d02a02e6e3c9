# Ledger benchmark: reading 100,000 records of one camera and destination, and
# 10,000 single record writes, each against plain SQLite doing the same work.
find_package(SQLite3 REQUIRED)
add_executable(bench_ledger ${CMAKE_CURRENT_LIST_DIR}/LedgerBenchmark.cpp)
target_link_libraries(bench_ledger PRIVATE ImportPipeline TavoLogging SQLite::SQLite3)
