# libFuzzer targets for every dataset parser of the SDK core's PTP proxy.
set(proxy_dir ${PROJECT_SOURCE_DIR}/camera-sdk/core/proxy)
set(proxy_fuzz_support
  ${proxy_dir}/fuzz/FuzzCoreSupport.cpp
  ${PROJECT_SOURCE_DIR}/camera-sdk/core/DzDeviceProperty.cpp
  ${PROJECT_SOURCE_DIR}/camera-sdk/core/DzLiveViewProperty.cpp
  ${PROJECT_SOURCE_DIR}/camera-sdk/core/DzMtpContentsInfo.cpp
  ${PROJECT_SOURCE_DIR}/camera-sdk/core/DzMtpFolderInfo.cpp
  ${PROJECT_SOURCE_DIR}/camera-sdk/core/LjLogUtil.cpp)
foreach(target IN ITEMS DeviceInfo ExtDeviceInfo PropertyDataset FolderList ObjectHandles ObjectPropValues)
  string(REGEX REPLACE "([a-z])([A-Z])" "\\1_\\2" snake ${target})
  string(TOLOWER ${snake} snake)
  pictavo_add_fuzzer(fuzz_ptp_${snake}
    SOURCES ${proxy_dir}/fuzz/Fuzz${target}.cpp ${proxy_fuzz_support}
    LIBS dodIz_Core_proxy camera_sdk_tables)
endforeach()
