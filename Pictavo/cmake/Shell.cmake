# The application shell: entry, composition root, delegate, window opener,
# launch automation and the desktop layers they stand on.
target_sources(Pictavo PRIVATE
  AppDelegate.cpp
  AppDelegate.hpp
  PlatformLoginItem.cpp
  PlatformLoginItem.hpp
  PlatformTaskbar.cpp
  PlatformTaskbar.hpp
  WindowOpener.cpp
  WindowOpener.hpp)
