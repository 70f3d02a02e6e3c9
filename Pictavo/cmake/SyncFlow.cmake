# The Sync window's flow model and its value types.
target_sources(Pictavo PRIVATE
  Models/SelectionDescription.cpp
  Models/SelectionDescription.hpp
  Models/SyncFlowModel.cpp
  Models/SyncFlowModel.hpp
  Models/SyncFlowPhase.cpp
  Models/SyncFlowPhase.hpp
  Models/SyncFlowPurpose.hpp
  Models/SyncFlowStage.cpp
  Models/SyncFlowStage.hpp
  Models/SyncFlowSummary.hpp
  Models/SyncFlowTask.cpp
  Models/SyncFlowTask.hpp)

pictavo_add_qt_tests(SOURCES
    tests/SyncFlowValuesTests.cpp
    tests/SyncFlowPassTests.cpp
    tests/SyncFlowFrameTests.cpp
    tests/SyncFlowReviewTests.cpp
    tests/SyncFlowScriptedRunTests.cpp)
