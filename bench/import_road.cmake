# bench_import_road: a generated card imported through the whole road — sync
# engine, coordinator, SQLite ledger, folder destination, camera session, SDK
# core and our network plug-in — against the simulated camera, compared with
# raw bytes through the same SSH channel and with gphoto2 on the same card.
if(TARGET VuvaCameraRemoteLinkedSDK AND TARGET TavoService AND TARGET FolderDestination AND TARGET dodIz_PTP_IP
   AND TARGET vuva-camera-sim AND TARGET CameraLinkLegs)
  add_executable(bench_import_road ${CMAKE_CURRENT_LIST_DIR}/import_road/ImportRoadBench.cpp)
  target_link_libraries(bench_import_road PRIVATE VuvaCameraRemoteLinkedSDK TavoService FolderDestination
                        CameraLinkLegs)
  target_include_directories(bench_import_road PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(bench_import_road PRIVATE VUVA_CAMERA_SIM_PATH="$<TARGET_FILE:vuva-camera-sim>")
  add_dependencies(bench_import_road dodIz_PTP_IP vuva-camera-sim)
  # The core loads its plug-ins from the bundle folder next to the program.
  pictavo_bundle_plugin(bench_import_road ${CMAKE_CURRENT_BINARY_DIR})
endif()
