# rtnetlink: the IPv4 neighbour table, the default gateway and the network path
# monitor (link, address and route events).
target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DefaultGateway.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NeighbourTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetlinkPathMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetlinkSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkPath.cpp
)
target_link_libraries(Platform PUBLIC TavoRuntime Threads::Threads)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/Netlink/tests)
endif()
