# bench_nothing_new: a sync that finds nothing new on the real road — the
# simulated camera over SSH, the camera session, the SDK core, our network
# plug-in and a SQLite ledger that knows the whole card — against a full
# listing of the same card through the same session, with the camera
# requests of each.
if(TARGET VuvaCameraRemoteLinkedSDK AND TARGET FolderDestination AND TARGET dodIz_PTP_IP
   AND TARGET vuva-camera-sim AND TARGET CameraLinkLegs)
  find_package(SQLite3 REQUIRED)
  add_executable(bench_nothing_new ${CMAKE_CURRENT_LIST_DIR}/NothingNewBenchmark.cpp)
  target_link_libraries(bench_nothing_new PRIVATE VuvaCameraRemoteLinkedSDK FolderDestination ImportPipeline TavoLogging
                        CameraLinkLegs SQLite::SQLite3)
  target_include_directories(bench_nothing_new PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_nothing_new PRIVATE VUVA_CAMERA_SIM_PATH="$<TARGET_FILE:vuva-camera-sim>")
  add_dependencies(bench_nothing_new dodIz_PTP_IP vuva-camera-sim)
  # The core loads its plug-ins from the bundle folder next to the program.
  pictavo_bundle_plugin(bench_nothing_new ${CMAKE_CURRENT_BINARY_DIR})
endif()
