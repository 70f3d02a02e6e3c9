# The configuration files as the stores load them: "cameras.json" and "destination.json".
pictavo_add_fuzzer(fuzz_configuration_files
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigurationFileFuzzer.cpp
  LIBS TavoService TavoLogging)
