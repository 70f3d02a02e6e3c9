# Runs inside CTest (a test include file written by pictavo_add_gtest): lists the
# suites of one GoogleTest binary and registers one test per suite.
#
# In:  pictavo_suite_target, pictavo_suite_executable, pictavo_suite_directory,
#      pictavo_suite_labels, pictavo_suite_each_case (one test per case instead).
# Out: PICTAVO_CTEST_REGISTERED gains every name added here (each then requires
#      the isolation guard, tests/isolation).
# The list is kept beside the binary and made again only when the binary is newer,
# so a second `ctest` in the same tree starts no listing process.

# A suite runs every case it holds; its limit is that of a long suite, which only a
# hang reaches (CTest's --timeout applies to tests without one).
set(pictavo_suite_timeout 1800)

if(pictavo_suite_each_case)
  set(listing "${pictavo_suite_executable}.cases")
else()
  set(listing "${pictavo_suite_executable}.suites")
endif()
if(NOT EXISTS "${pictavo_suite_executable}")
  # Not built: a test that fails and says so, as CTest does for a missing command.
  add_test("${pictavo_suite_target}_NOT_BUILT" "${pictavo_suite_target}_NOT_BUILT")
  list(APPEND PICTAVO_CTEST_REGISTERED "${pictavo_suite_target}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${listing}" OR "${pictavo_suite_executable}" IS_NEWER_THAN "${listing}")
  execute_process(
    COMMAND "${pictavo_suite_executable}" --gtest_list_tests
    WORKING_DIRECTORY "${pictavo_suite_directory}"
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 300)
  if(NOT result EQUAL 0)
    # Register the listing itself as the test, so the failure shows in the run
    # with the binary's own words instead of stopping CTest.
    add_test("${pictavo_suite_target}.list" "${pictavo_suite_executable}" --gtest_list_tests)
    set_tests_properties("${pictavo_suite_target}.list" PROPERTIES
      LABELS "${pictavo_suite_labels}" WORKING_DIRECTORY "${pictavo_suite_directory}")
    list(APPEND PICTAVO_CTEST_REGISTERED "${pictavo_suite_target}.list")
    file(REMOVE "${listing}")
    return()
  endif()
  # Suite lines start in the first column and end with '.', optionally followed by
  # a comment ("Typed/Suite/0.  # TypeParam = int"); case lines are indented.
  set(suites "")
  set(suite "")
  string(REPLACE "\n" ";" lines "${output}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT pictavo_suite_each_case)
        list(APPEND suites "${suite}")
      endif()
    elseif(pictavo_suite_each_case AND line MATCHES "^  ([^ ]+)")
      list(APPEND suites "${suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  file(WRITE "${listing}" "${suites}")
endif()

file(READ "${listing}" suites)
foreach(suite IN LISTS suites)
  set(name "${pictavo_suite_target}.${suite}")
  if(pictavo_suite_each_case)
    add_test("${name}" "${pictavo_suite_executable}" "--gtest_filter=${suite}")
  else()
    add_test("${name}" "${pictavo_suite_executable}" "--gtest_filter=${suite}.*")
  endif()
  set_tests_properties("${name}" PROPERTIES
    LABELS "${pictavo_suite_labels}"
    WORKING_DIRECTORY "${pictavo_suite_directory}"
    TIMEOUT ${pictavo_suite_timeout})
  list(APPEND PICTAVO_CTEST_REGISTERED "${name}")
endforeach()
