# The settings model's camera side and the Cameras pane with its form and
# add-camera sheet.
target_sources(Pictavo PRIVATE
  Models/FingerprintText.cpp
  Models/FingerprintText.hpp
  Models/SettingsModel.cpp
  Models/SettingsModel.hpp
  Views/AddCameraSheet.cpp
  Views/AddCameraSheet.hpp
  Views/AddCameraSheetRules.cpp
  Views/AddCameraSheetRules.hpp
  Views/CameraDetailForm.cpp
  Views/CameraDetailForm.hpp
  Views/CamerasPane.cpp
  Views/CamerasPane.hpp
  Views/CamerasPaneStyle.cpp
  Views/CamerasPaneStyle.hpp)

pictavo_add_qt_tests(SOURCES
    tests/CamerasTestSupport.hpp
    tests/CamerasPaneTests.cpp
    tests/SettingsModelTests.cpp)

# The connection test against the simulated camera through the real SDK core
# and our plug-in. The program lives in a bundle-shaped folder so the core
# finds the plug-in where the application keeps it.
if(TARGET dodIz_PTP_IP AND TARGET vuva-camera-sim AND TARGET camera_sim_testing)
  set(cameras_bundle ${CMAKE_CURRENT_BINARY_DIR}/CamerasEndToEnd)
  pictavo_add_gtest(PictavoCamerasEndToEndTests NO_MAIN
    SOURCES tests/CamerasEndToEndTests.cpp
    LIBS PictavoQtTestSupport Pictavo TavoTestSupport TavoLogCapture camera_sim_testing
    LABELS integration qt)
  set_target_properties(PictavoCamerasEndToEndTests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${cameras_bundle}/Contents/Linux)
  target_compile_definitions(PictavoCamerasEndToEndTests PRIVATE VUVA_CAMERA_SIM_PATH="$<TARGET_FILE:vuva-camera-sim>")
  add_dependencies(PictavoCamerasEndToEndTests dodIz_PTP_IP vuva-camera-sim)
  pictavo_bundle_plugin(PictavoCamerasEndToEndTests ${cameras_bundle})
endif()
