# "Nothing new" benchmark: a sync of a card whose every file the ledger
# already holds, against the bare listing of the same card.
find_package(SQLite3 REQUIRED)
add_executable(bench_nothing_new ${CMAKE_CURRENT_LIST_DIR}/NothingNewBenchmark.cpp)
target_link_libraries(bench_nothing_new PRIVATE ImportPipeline TavoLogging TavoTestSupport SQLite::SQLite3)
