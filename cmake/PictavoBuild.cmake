# Shared build settings: warnings, sanitizers, and the test helper every module uses.

set(PICTAVO_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
option(PICTAVO_WERROR "Treat warnings as errors (always so in the ASan build)" OFF)
option(PICTAVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(PICTAVO_UNITY "Compile each target's sources in batches (unity build)" ON)
set(PICTAVO_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")

# Unity batches: the heavy headers (Qt, GoogleTest, JSON) are parsed and their
# templates instantiated once per batch instead of once per file, which more than
# halves the build's CPU time. A file that cannot share a batch sets
# SKIP_UNITY_BUILD_INCLUSION.
if(PICTAVO_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${PICTAVO_UNITY_BATCH})
endif()

add_compile_options(-Wall -Wextra -Wpedantic)

# A compiler cache, when the machine has one, makes rebuilds of other checkouts cheap.
find_program(PICTAVO_CCACHE ccache)
if(PICTAVO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${PICTAVO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PICTAVO_CCACHE})
endif()

# mold links the large sanitized test binaries several times faster than ld.bfd.
find_program(PICTAVO_MOLD mold)
if(PICTAVO_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()
# The ASan build is the one `make test` (and so CI) runs: there a new warning stops the build.
if(PICTAVO_WERROR OR PICTAVO_SANITIZE STREQUAL "address")
  add_compile_options(-Werror)
endif()

# Sanitizer builds are for running tests: line tables are all their reports need,
# and full debug information would double the objects the build writes and links.
if(NOT PICTAVO_SANITIZE STREQUAL "")
  string(REGEX REPLACE "(^| )-g( |$)" " -g1 " CMAKE_C_FLAGS_DEBUG "${CMAKE_C_FLAGS_DEBUG}")
  string(REGEX REPLACE "(^| )-g( |$)" " -g1 " CMAKE_CXX_FLAGS_DEBUG "${CMAKE_CXX_FLAGS_DEBUG}")
endif()

if(PICTAVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PICTAVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT PICTAVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "PICTAVO_SANITIZE must be empty, 'address' or 'thread'")
endif()

if(PICTAVO_FUZZ)
  # Coverage for the libraries the fuzzers link; the fuzzers add -fsanitize=fuzzer themselves.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(GTest REQUIRED)
# Tests that make network namespaces (as root) put this tag of the build tree in
# their names, so the test runs of two checkouts on one machine keep apart.
string(MD5 PICTAVO_NETNS_TAG "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${PICTAVO_NETNS_TAG}" 0 6 PICTAVO_NETNS_TAG)

find_package(Threads REQUIRED)

# pictavo_add_gtest(<target> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [NO_MAIN] [EACH_CASE])
# Builds one GoogleTest binary and registers it with CTest as one test per suite
# (`<target>.<Suite>`, run with --gtest_filter=<Suite>.*): one process per suite
# keeps start-up costs (sanitizer runtime, a Qt application) off every single case,
# while the output still names each case and each failure. The suites are listed
# when CTest runs, so building never runs a sanitized binary. NO_MAIN leaves out
# GoogleTest's main for binaries that bring their own (the Qt tests). EACH_CASE
# registers every case on its own instead, for binaries whose cases are long
# (a whole program or a crash campaign each), so CTest can spread them.
set(PICTAVO_SUITE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/PictavoGTestSuites.cmake)
function(pictavo_add_gtest target)
  cmake_parse_arguments(ARG "NO_MAIN;EACH_CASE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  set(gtest_main GTest::gtest_main)
  if(ARG_NO_MAIN)
    set(gtest_main "")
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest ${gtest_main} Threads::Threads)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(pictavo_suite_target [==[${target}]==])
set(pictavo_suite_executable [==[$<TARGET_FILE:${target}>]==])
set(pictavo_suite_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(pictavo_suite_labels [==[${labels}]==])
set(pictavo_suite_each_case ${ARG_EACH_CASE})
include([==[${PICTAVO_SUITE_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  set_property(GLOBAL APPEND PROPERTY PICTAVO_SUITE_INCLUDE_FILES ${include_file})
  # Every entry requires the isolation guard (tests/isolation): building a test
  # builds the guard, so a run of only that test has it.
  add_dependencies(${target} IsolationGuardTests)
endfunction()

# Places the network plug-in where the SDK core looks for it when <target> runs
# from <folder>/Contents/Linux: <folder>/Contents/Frameworks/VoDederor. The copy
# follows every rebuild of the plug-in; a copy made after <target>'s link would
# keep a stale plug-in whenever only the plug-in changed. Programs that share a
# folder share its copy.
function(pictavo_bundle_plugin target folder)
  if(NOT TARGET dodIz_PTP_IP)
    return()
  endif()
  string(MD5 folder_id "${folder}")
  string(SUBSTRING "${folder_id}" 0 12 folder_id)
  set(bundle_target plugin_bundle_${folder_id})
  if(NOT TARGET ${bundle_target})
    set(plugins ${folder}/Contents/Frameworks/VoDederor)
    add_custom_command(OUTPUT ${plugins}/dodIz_PTP_IP.so
      COMMAND ${CMAKE_COMMAND} -E make_directory ${plugins}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dodIz_PTP_IP> ${plugins}/dodIz_PTP_IP.so
      DEPENDS dodIz_PTP_IP $<TARGET_FILE:dodIz_PTP_IP>
      VERBATIM)
    add_custom_target(${bundle_target} DEPENDS ${plugins}/dodIz_PTP_IP.so)
  endif()
  add_dependencies(${target} ${bundle_target})
endfunction()
