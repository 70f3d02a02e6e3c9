# The real road itself (tests/support/RealCameraRoad.hpp).
pictavo_add_real_road_tests(PictavoRealRoadTests SOURCES tests/RealCameraRoadTests.cpp)
