# The logging, permission and update models and their texts.
target_sources(Pictavo PRIVATE
  Models/LoggingTexts.cpp
  Models/LoggingTexts.hpp
  Models/LogExportReport.cpp
  Models/LogExportReport.hpp
  Models/LogArchive.cpp
  Models/LogArchive.hpp
  Models/LoggingModel.cpp
  Models/LoggingModel.hpp
  Models/PermissionsModel.cpp
  Models/PermissionsModel.hpp
  Models/FeedUpdater.cpp
  Models/FeedUpdater.hpp
  Models/Updater.hpp
  Models/UpdateModel.cpp
  Models/UpdateModel.hpp
  Models/SettingsPaneTexts.cpp
  Models/SettingsPaneTexts.hpp)

pictavo_add_qt_tests(SOURCES
    tests/LoggingTextsTests.cpp
    tests/LoggingModelTests.cpp
    tests/PermissionsModelTests.cpp
    tests/UpdateModelTests.cpp
    tests/FeedUpdaterTests.cpp
  LIBS TavoBackendTestSupport)
