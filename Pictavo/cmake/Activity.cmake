# Live runs, the Activity model, end-of-run notifications and the Activity window.
target_sources(Pictavo PRIVATE
  Models/CameraText.hpp
  Models/LiveRunPhase.cpp Models/LiveRunPhase.hpp
  Models/LiveRun.cpp Models/LiveRun.hpp
  Models/ActivityModel.cpp Models/ActivityModel.hpp
  Models/RunFormatting.cpp Models/RunFormatting.hpp
  Models/RunDetailContent.cpp Models/RunDetailContent.hpp
  Models/SyncNotifier.cpp Models/SyncNotifier.hpp
  PlatformNotificationCenter.cpp PlatformNotificationCenter.hpp
  Views/ActivityStyle.cpp Views/ActivityStyle.hpp
  Views/CountsGrid.cpp Views/CountsGrid.hpp
  Views/ItemsList.cpp Views/ItemsList.hpp
  Views/EmptyStateView.cpp Views/EmptyStateView.hpp
  Views/RunRow.cpp Views/RunRow.hpp
  Views/TwoLineLabel.cpp Views/TwoLineLabel.hpp
  Views/LivePhaseText.cpp Views/LivePhaseText.hpp
  Views/LiveRow.cpp Views/LiveRow.hpp
  Views/LiveRunDetail.cpp Views/LiveRunDetail.hpp
  Views/PastRunDetail.cpp Views/PastRunDetail.hpp
  Views/ActivityView.cpp Views/ActivityView.hpp)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(fmt REQUIRED)
target_link_libraries(Pictavo PRIVATE ICU::i18n ICU::uc fmt::fmt)

pictavo_add_qt_tests(SOURCES tests/LiveRunTests.cpp tests/ActivityModelTests.cpp tests/SyncNotifierTests.cpp tests/RunFormattingTests.cpp
    tests/NotificationCenterTests.cpp)

pictavo_add_qt_tests(SOURCES tests/ActivityViewTests.cpp)
