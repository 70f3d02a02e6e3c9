# Files that cannot share a unity batch: their file-local helpers or types have the
# same names as a neighbour's (both fine on their own, a redefinition together).
# Each is compiled alone; paths are relative to the repository root.
#
# Included after every module, so it can find the targets that compile each file.
set(PICTAVO_UNITY_SOLO_FILES
  camera-sdk/core/proxy/tests/PTPProxyControlCodeTests.cpp
  camera-sdk/core/tests/AdaptorManagerTest.cpp
  camera-sdk/core/tests/SDKInterfaceTest.cpp
  camera-sdk/portability/XpIniDict.cpp
  camera-sdk/portability/tests/XpDateTimeTest.cpp
  camera-sdk/portability/tests/XpFileTest.cpp
  camera-sdk/portability/tests/XpIniDictTest.cpp
  camera-sdk/tables/tests/WarningExtStringTest.cpp
  plugins/ptp-ip/tests/EventDispatcherTests.cpp
)

function(pictavo_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    pictavo_collect_targets(${child} child_targets)
    list(APPEND targets ${child_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

if(CMAKE_UNITY_BUILD)
  set(solo_paths "")
  foreach(file IN LISTS PICTAVO_UNITY_SOLO_FILES)
    list(APPEND solo_paths ${PROJECT_SOURCE_DIR}/${file})
  endforeach()
  pictavo_collect_targets(${PROJECT_SOURCE_DIR} all_targets)
  foreach(target IN LISTS all_targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # gcc takes a class defined outside the main file for one in a header that many
      # translation units share, and warns when it derives from a file-local type (a
      # test fixture in an anonymous namespace). A batch includes each source exactly
      # once, so that warning is false there: it is silenced around each batched
      # source only; sources compiled alone and every non-unity build keep it.
      set_target_properties(${target} PROPERTIES
        UNITY_BUILD_CODE_BEFORE_INCLUDE
          "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wsubobject-linkage\""
        UNITY_BUILD_CODE_AFTER_INCLUDE "#pragma GCC diagnostic pop")
    endif()
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE absolute)
      if(absolute IN_LIST solo_paths)
        set_source_files_properties(${absolute} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endif()
