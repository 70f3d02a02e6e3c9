# The keychain: generic-password items on the session's Secret Service
# (libsecret), and an in-memory keychain for tests.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InMemorySecItemStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecItemStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SecretServiceItemStore.cpp
)
target_link_libraries(Platform PUBLIC TavoRuntime PRIVATE TavoLogging PkgConfig::LIBSECRET)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/Keychain/tests)
endif()
