# The Settings window: its frame and sidebar, the General, Destination,
# Account and Logging panes, and the send-logs sheet.
target_sources(Pictavo PRIVATE
  Views/AccountSettingsPane.cpp
  Views/AccountSettingsPane.hpp
  Views/DestinationSettingsPane.cpp
  Views/DestinationSettingsPane.hpp
  Views/GeneralPane.cpp
  Views/GeneralPane.hpp
  Views/LoggingPane.cpp
  Views/LoggingPane.hpp
  Views/SendLogsSheet.cpp
  Views/SendLogsSheet.hpp
  Views/SettingsView.cpp
  Views/SettingsView.hpp)

pictavo_add_qt_tests(SOURCES tests/SettingsViewTests.cpp tests/SecondaryTextTests.cpp tests/TextContrastTests.cpp
  tests/AppSymbolsTests.cpp)
