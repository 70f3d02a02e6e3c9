# The Sync window: its frame, stage panes, day chooser and their pure texts.
target_sources(Pictavo PRIVATE
  Views/DayChooser.cpp Views/DayChooser.hpp
  Views/DayChooserContent.cpp Views/DayChooserContent.hpp
  Views/DayRow.cpp Views/DayRow.hpp
  Views/DaySelection.cpp Views/DaySelection.hpp
  Views/DestinationPane.cpp Views/DestinationPane.hpp
  Views/FailurePane.cpp Views/FailurePane.hpp
  Views/ObservedSyncContent.cpp Views/ObservedSyncContent.hpp
  Views/ObservedSyncPane.cpp Views/ObservedSyncPane.hpp
  Views/PaneHeader.cpp Views/PaneHeader.hpp
  Views/StepStrip.cpp Views/StepStrip.hpp
  Views/SummaryContent.cpp Views/SummaryContent.hpp
  Views/SummaryPane.cpp Views/SummaryPane.hpp
  Views/SymbolTile.cpp Views/SymbolTile.hpp
  Views/SyncFlowView.cpp Views/SyncFlowView.hpp
  Views/SyncProgressView.cpp Views/SyncProgressView.hpp
  Views/SyncWindowContent.cpp Views/SyncWindowContent.hpp
  Views/SyncWindowFooter.cpp Views/SyncWindowFooter.hpp
  Views/SyncWindowFormat.cpp Views/SyncWindowFormat.hpp
  Views/SyncWindowHeader.cpp Views/SyncWindowHeader.hpp
  Views/SyncWindowStyle.cpp Views/SyncWindowStyle.hpp
  Views/SyncWindowTint.hpp
  Views/TrustPane.cpp Views/TrustPane.hpp
  Views/WorkingPane.cpp Views/WorkingPane.hpp)

pictavo_add_qt_tests(SOURCES
  tests/DayChooserContentTests.cpp
  tests/DaySelectionTests.cpp
  tests/ObservedSyncContentTests.cpp
  tests/SummaryContentTests.cpp
  tests/SyncWindowContentTests.cpp
  tests/SyncWindowFormatTests.cpp
  tests/SyncWindowPaneTests.cpp)

pictavo_add_qt_tests(SOURCES
  tests/SyncFlowViewTests.cpp)
