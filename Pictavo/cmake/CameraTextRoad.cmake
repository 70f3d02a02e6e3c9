# Names the camera supplies, as the live windows draw them during a real import.
pictavo_add_real_road_tests(PictavoCameraTextRoadTests SOURCES tests/CameraTextRoadTests.cpp)
