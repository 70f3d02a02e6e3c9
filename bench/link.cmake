# bench_link: one generated card pulled three ways — through the SDK core and
# our network plug-in, by gphoto2 over plain PTP/IP, and as raw bytes through
# an SSH channel of the simulated camera — and the ratios between them.
if(TARGET dodIz_Core AND TARGET dodIz_PTP_IP AND TARGET vuva-camera-sim AND TARGET CameraLinkLegs)
  add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/link/LinkBench.cpp)
  target_link_libraries(bench_link PRIVATE dodIz_Core CameraLinkLegs)
  target_include_directories(bench_link PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_link PRIVATE VUVA_CAMERA_SIM_PATH="$<TARGET_FILE:vuva-camera-sim>")
  # The core loads its plug-ins from the bundle folder next to the program.
  set(bench_link_plugin ${CMAKE_CURRENT_BINARY_DIR}/Contents/Frameworks/VoDederor/dodIz_PTP_IP.so)
  add_custom_command(OUTPUT ${bench_link_plugin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/Contents/Frameworks/VoDederor
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dodIz_PTP_IP> ${bench_link_plugin}
    DEPENDS dodIz_PTP_IP $<TARGET_FILE:dodIz_PTP_IP>
    COMMENT "Placing dodIz_PTP_IP.so in the link benchmark's bundle folder")
  add_custom_target(bench_link_bundle DEPENDS ${bench_link_plugin})
  add_dependencies(bench_link bench_link_bundle vuva-camera-sim)
  # The import-road benchmark loads its plug-in from the same folder and only
  # copies it when it relinks, which a rebuilt plug-in alone does not cause:
  # this rule keeps its copy current too.
  if(TARGET bench_import_road)
    add_dependencies(bench_import_road bench_link_bundle)
  endif()
endif()
