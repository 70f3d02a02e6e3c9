# The settings model's camera side and the Cameras pane with its form and
# add-camera sheet.
target_sources(Pictavo PRIVATE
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

pictavo_add_qt_test(PictavoCamerasTests
  SOURCES
    tests/CamerasTestSupport.hpp
    tests/CamerasPaneTests.cpp
    tests/SettingsModelTests.cpp)
