# What the machine says about itself: the platform UUID (the machine ID), the
# hardware model (DMI), the operating-system version (os-release) and the
# user's locale.
target_sources(Platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CurrentLocale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HardwareModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OperatingSystemVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformUUID.cpp
)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_BINARY_DIR}/DeviceInfo/tests)
endif()
