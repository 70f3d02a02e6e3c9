# The photo library: the interface the Photos destination calls, our own
# library in the application folder (files plus a SQLite catalogue, metadata
# read with exiv2), and a scripted library for tests.
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)

target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ExifImageFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeifItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalPhotoLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaBoxReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaBoxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoLibraryChange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedPhotoLibrary.cpp
)
target_link_libraries(Platform PUBLIC TavoRuntime Threads::Threads PRIVATE TavoLogging SQLite::SQLite3 PkgConfig::EXIV2)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/PhotoLibrary/tests)
endif()
