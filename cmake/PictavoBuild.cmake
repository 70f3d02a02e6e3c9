# Shared build settings: warnings, sanitizers, and the test helper every module uses.

set(PICTAVO_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address' (ASan+UBSan) or 'thread' (TSan)")
option(PICTAVO_WERROR "Treat warnings as errors" OFF)
option(PICTAVO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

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
if(PICTAVO_WERROR)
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
find_package(Threads REQUIRED)

# pictavo_add_gtest(<target> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [NO_MAIN])
# Builds one GoogleTest binary and registers its cases with CTest. Discovery runs
# at test time, so building never runs a sanitized binary. NO_MAIN leaves out
# GoogleTest's main for binaries that bring their own (the Qt tests).
function(pictavo_add_gtest target)
  cmake_parse_arguments(ARG "NO_MAIN" "" "SOURCES;LIBS;LABELS" ${ARGN})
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
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # A label list does not survive the discovery's property list, so the labels are
  # set on the discovered cases by a script that runs after the discovery.
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()
