# The folder destination's import keys on the real road.
pictavo_add_real_road_tests(PictavoFolderKeyRoadTests SOURCES tests/FolderKeyRoadTests.cpp)
