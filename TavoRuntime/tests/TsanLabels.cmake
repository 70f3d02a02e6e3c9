# Runs inside CTest after test discovery; the discovered names are in <target>_TESTS.
if(TavoRuntimeConcurrencyTests_TESTS)
  set_tests_properties(${TavoRuntimeConcurrencyTests_TESTS} PROPERTIES LABELS "unit;tsan")
endif()
