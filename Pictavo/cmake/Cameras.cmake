# The settings model's camera side and the Cameras pane with its form and
# add-camera sheet.
target_sources(Pictavo PRIVATE
  Models/SettingsModel.cpp
  Models/SettingsModel.hpp)
