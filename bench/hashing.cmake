# Hashing benchmark: the content hash of one file against sha256sum on the same file.
add_executable(bench_hashing ${CMAKE_CURRENT_LIST_DIR}/HashingBenchmark.cpp)
target_link_libraries(bench_hashing PRIVATE ImportPipeline TavoLogging)
