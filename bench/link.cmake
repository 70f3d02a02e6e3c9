# bench_link: one generated card pulled three ways — through the SDK core and
# our network plug-in (in the application's pieces and in the core's own), by
# gphoto2 over plain PTP/IP, and as raw bytes through an SSH channel of the
# simulated camera — and the ratios between them.
if(TARGET dodIz_Core AND TARGET dodIz_PTP_IP AND TARGET vuva-camera-sim AND TARGET CameraLinkLegs)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/link/LinkBench.cpp)
  target_link_libraries(bench_link PRIVATE dodIz_Core CameraLinkLegs)
  target_include_directories(bench_link PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_link PRIVATE VUVA_CAMERA_SIM_PATH="$<TARGET_FILE:vuva-camera-sim>")
  # The core loads its plug-ins from the bundle folder next to the program.
  pictavo_bundle_plugin(bench_link ${CMAKE_CURRENT_BINARY_DIR})
  add_dependencies(bench_link vuva-camera-sim)
endif()
