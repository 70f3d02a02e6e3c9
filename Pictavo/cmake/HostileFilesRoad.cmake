# Hostile camera files on the real road into the photo library
# (tests/HostileFilesRoadTests.cpp). Its fixtures' ordinary Exif is written by
# exiv2, an independent writer; the program itself never links it.
pictavo_add_real_road_tests(PictavoHostileFilesRoadTests SOURCES tests/HostileFilesRoadTests.cpp)
if(TARGET PictavoHostileFilesRoadTests)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(EXIV2_FIXTURES REQUIRED IMPORTED_TARGET exiv2)
  target_link_libraries(PictavoHostileFilesRoadTests PRIVATE PkgConfig::EXIV2_FIXTURES)
endif()
