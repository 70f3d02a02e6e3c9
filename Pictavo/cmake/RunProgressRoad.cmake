# What the windows show of a run while it goes on and after it ended, on the
# real road (tests/support/RealCameraRoad.hpp).
pictavo_add_real_road_tests(PictavoRunProgressRoadTests SOURCES tests/RunProgressRoadTests.cpp)
