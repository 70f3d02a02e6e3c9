# The update feed the updater reads from the web service, and the comparison
# of the versions it names.
pictavo_add_fuzzer(fuzz_update_feed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UpdateFeedFuzzer.cpp ${PROJECT_SOURCE_DIR}/Pictavo/Models/FeedUpdater.cpp
  LIBS TavoBackend TavoLogging)
