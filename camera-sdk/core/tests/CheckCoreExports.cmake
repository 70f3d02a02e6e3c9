cmake_minimum_required(VERSION 3.25)
# Fails unless the library's dynamic symbol table holds exactly the SDK's
# interface: its exported functions and flags, the out-of-line methods of the
# public value types, and the code-name lookups.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()

set(c_exports
  GetSDKVersion GetSDKSerial Init Release IsInitialized GetOsInfo EnumCameraObjects
  CreateCameraObjectInfoEthernetConnection CreateCameraObjectInfoUSBConnection CreateCameraObjectInfo
  GetFingerprint EditSDKInfo Connect Disconnect ReleaseDevice GetDeviceProperties GetSelectDeviceProperties
  ReleaseDeviceProperties SetDeviceProperty SendCommand GetDeviceSetting SetDeviceSetting SetSaveInfo
  GetDateFolderList ReleaseDateFolderList GetContentsHandleList ReleaseContentsHandleList GetContentsDetailInfo
  GetContentsThumbnailImage PullContentsFile GetLiveViewImage GetLiveViewImageInfo
  GetLiveViewProperties GetSelectLiveViewProperties ReleaseLiveViewProperties Set2byte_CharBuffer
  g_bUseOnlyOne g_bSearchOnAllInterfaces)
list(JOIN c_exports "|" c_pattern)
set(allowed "^((${c_pattern})|DZSDK::Dz(DeviceProperty|MtpFolderInfo|MtpContentsInfo|ImageDataBlock|ImageInfo|LiveViewProperty)::.*|Dz[A-Za-z]*String(\\[abi:cxx11\\])?\\(.*|Dz(CommandIdCode|DevicePropertyCode|ControlCode|OperationCode|CameraDeviceModelIdCode)\\(.*|map_DzOperationCode)$")

string(REPLACE "\n" ";" lines "${listing}")
set(found "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]+ [A-Za-z] (.+)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "@.*$" "" symbol "${symbol}")
  if(NOT symbol MATCHES "${allowed}")
    message(SEND_ERROR "exported but not part of the SDK interface: ${symbol}")
  endif()
  list(APPEND found "${symbol}")
endforeach()

foreach(name IN LISTS c_exports)
  if(NOT name IN_LIST found)
    message(SEND_ERROR "missing export: ${name}")
  endif()
endforeach()
foreach(pattern "^DZSDK::DzDeviceProperty::Alloc" "^DzErrorString(\\[abi:cxx11\\])?\\(" "^DzCameraDeviceModelIdCode\\(")
  set(hit FALSE)
  foreach(symbol IN LISTS found)
    if(symbol MATCHES "${pattern}")
      set(hit TRUE)
    endif()
  endforeach()
  if(NOT hit)
    message(SEND_ERROR "missing export matching ${pattern}")
  endif()
endforeach()
