# The photo library: the interface the Photos destination calls, our own
# library in the application folder (files plus a SQLite catalogue, metadata
# read by our own bounded readers of camera files), and a scripted library
# for tests.
find_package(SQLite3 REQUIRED)

target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BlockFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExifImageFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HeifItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JpegSegments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalPhotoLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaBoxReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaBoxes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoLibraryChange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PhotoMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptedPhotoLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TiffTags.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XmpDates.cpp
)
target_link_libraries(Platform PUBLIC TavoRuntime Threads::Threads PRIVATE TavoLogging SQLite::SQLite3)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/PhotoLibrary/tests)
endif()
