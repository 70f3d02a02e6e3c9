# CameraLinkLegs (bench/support): the reference legs (raw SSH channel, gphoto2) and the
# printing and argument helpers that the camera benchmarks share.
if(TARGET camera_sim_testing)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh)
  add_library(CameraLinkLegs STATIC ${CMAKE_CURRENT_LIST_DIR}/support/CameraLinkLegs.cpp)
  target_include_directories(CameraLinkLegs PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(CameraLinkLegs PUBLIC camera_sim_testing PkgConfig::LIBSSH)
endif()
