# The photo library's reading of camera files: embedded metadata through our
# own JPEG, TIFF, XMP and box readers, and the EXIF date texts.
pictavo_add_fuzzer(fuzz_photo_metadata SOURCES ${CMAKE_CURRENT_LIST_DIR}/PhotoMetadataFuzzer.cpp LIBS Platform)
