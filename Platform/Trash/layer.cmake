# The freedesktop Trash: the user's home trash and the per-volume trash of
# other file systems, with their .trashinfo records.
target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Trash.cpp
)
target_link_libraries(Platform PUBLIC TavoRuntime)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/Trash/tests)
endif()
