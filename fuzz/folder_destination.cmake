# The folder destination's parsers of stored input: bookmark data from the
# destination file, and identifiers and names handed back by a revert.
pictavo_add_fuzzer(fuzz_folder_bookmark SOURCES ${CMAKE_CURRENT_LIST_DIR}/FolderBookmarkFuzzer.cpp LIBS Platform)
pictavo_add_fuzzer(fuzz_folder_names SOURCES ${CMAKE_CURRENT_LIST_DIR}/FolderNamesFuzzer.cpp LIBS FolderDestination)
