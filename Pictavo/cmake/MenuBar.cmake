# The menu-bar model and the tray panel.
target_sources(Pictavo PRIVATE
  Models/BatteryBadgeState.cpp
  Models/BatteryBadgeState.hpp
  Models/CameraRowState.cpp
  Models/CameraRowState.hpp
  Models/DamagedFileNotice.cpp
  Models/DamagedFileNotice.hpp
  Models/MenuBarColor.hpp
  Models/MenuBarGlyph.cpp
  Models/MenuBarGlyph.hpp
  Models/MenuBarModel.cpp
  Models/MenuBarModel.hpp
  Models/MenuBarPanelState.cpp
  Models/MenuBarPanelState.hpp
  Models/MomentText.cpp
  Models/MomentText.hpp
  Views/BatteryBadge.cpp
  Views/BatteryBadge.hpp
  Views/CameraRowView.cpp
  Views/CameraRowView.hpp
  Views/MenuBarPalette.cpp
  Views/MenuBarPalette.hpp
  Views/MenuBarPanel.cpp
  Views/MenuBarPanel.hpp
  Views/MenuBarView.cpp
  Views/MenuBarView.hpp
  Views/MenuToolbarButton.cpp
  Views/MenuToolbarButton.hpp
  Views/PanelWindowReader.cpp
  Views/PanelWindowReader.hpp)

pictavo_add_qt_tests(SOURCES
  tests/MenuBarModelTests.cpp
  tests/MenuBarRowStateTests.cpp
  tests/MenuBarViewTests.cpp)
