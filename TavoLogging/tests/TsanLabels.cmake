# Runs inside CTest after test discovery; the discovered names are in <target>_TESTS.
if(TavoLoggingConcurrencyTests_TESTS)
  set_tests_properties(${TavoLoggingConcurrencyTests_TESTS} PROPERTIES LABELS "unit;tsan")
endif()
