# Folder bookmarks: the path of a chosen folder with its device and inode, so a
# later resolution can tell when the folder there is no longer the same one.
target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FolderBookmark.cpp
)
target_link_libraries(Platform PUBLIC TavoRuntime)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/Bookmark/tests)
endif()
