# The web service's diagnostic receipt and the os-release version line.
pictavo_add_fuzzer(fuzz_service_answers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ServiceAnswerFuzzer.cpp
  LIBS TavoBackend)
