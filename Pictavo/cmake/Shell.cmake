# The application shell: entry, composition root, delegate, window opener,
# launch automation and the desktop layers they stand on.
target_sources(Pictavo PRIVATE
  AppDelegate.cpp
  AppDelegate.hpp
  AppServices.cpp
  AppServices.hpp
  LaunchAutomation.cpp
  LaunchAutomation.hpp
  PictavoApp.cpp
  PictavoApp.hpp
  PlatformLoginItem.cpp
  PlatformLoginItem.hpp
  PlatformPhotoPrompt.cpp
  PlatformPhotoPrompt.hpp
  PlatformQuitSignals.cpp
  PlatformQuitSignals.hpp
  PlatformSleepWake.cpp
  PlatformSleepWake.hpp
  PlatformTaskbar.cpp
  PlatformTaskbar.hpp
  ProfileLock.cpp
  ProfileLock.hpp
  SingleInstance.cpp
  SingleInstance.hpp
  StatusItemLabel.cpp
  StatusItemLabel.hpp
  WindowOpener.cpp
  WindowOpener.hpp)

pictavo_add_qt_tests(SOURCES
    tests/AppServicesTests.cpp
    tests/LaunchAutomationTests.cpp
    tests/PictavoAppTests.cpp
    tests/PlatformPhotoPromptTests.cpp
    tests/ShellDelegateTests.cpp
    tests/SingleInstanceTests.cpp)

# The application bundle, laid out as the SDK core expects it:
#   bundle/Pictavo/Contents/Linux/pictavo
#   bundle/Pictavo/Contents/Frameworks/libdodIz_Core.so
#   bundle/Pictavo/Contents/Frameworks/VoDederor/dodIz_PTP_IP.so
# The program target is declared after the fragments, so this runs deferred.
function(pictavo_assemble_bundle)
  set(contents ${CMAKE_CURRENT_BINARY_DIR}/bundle/Pictavo/Contents)
  # The bundled program finds the core beside it first.
  set_property(TARGET pictavo APPEND PROPERTY BUILD_RPATH "$ORIGIN/../Frameworks")
  set(copy_core)
  if(TARGET dodIz_Core)
    set(copy_core COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dodIz_Core> ${contents}/Frameworks/)
  endif()
  pictavo_bundle_plugin(pictavo ${CMAKE_CURRENT_BINARY_DIR}/bundle/Pictavo)
  add_custom_command(TARGET pictavo POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/Linux ${contents}/Frameworks/VoDederor ${contents}/Resources
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:pictavo> ${contents}/Linux/
    ${copy_core}
    VERBATIM)
endfunction()
cmake_language(DEFER CALL pictavo_assemble_bundle)
