/*
 * Holds one pointer per SDK core function the bridge calls, so the same bridge code runs against
 * the linked library or a test fake. Every entry starts null; a whole table is copied in through
 * DZSDKLibrary::setFunctions before the first SDK call.
 */
#pragma once

#include "camera-sdk/include/DZSDK/DzSDK.hpp"

namespace tavo {

// The SDK core's exported functions that the bridge calls, as one table, so
// the bridge runs against the real library or against a fake in tests.
struct DZSDKFunctions {
    // Each entry's type comes from decltype of the SDK's own declaration, so a fake must match the
    // real signature exactly or the assignment fails to compile.
    decltype(&DZSDK::GetSDKVersion) GetSDKVersion = nullptr;
    // DZSDKLibrary calls Init and Release under its start lock, in start and shutdown.
    decltype(&DZSDK::Init) Init = nullptr;
    decltype(&DZSDK::Release) Release = nullptr;
    decltype(&DZSDK::EnumCameraObjects) EnumCameraObjects = nullptr;
    decltype(&DZSDK::CreateCameraObjectInfoEthernetConnection) CreateCameraObjectInfoEthernetConnection = nullptr;
    decltype(&DZSDK::GetFingerprint) GetFingerprint = nullptr;
    decltype(&DZSDK::Connect) Connect = nullptr;
    decltype(&DZSDK::Disconnect) Disconnect = nullptr;
    decltype(&DZSDK::ReleaseDevice) ReleaseDevice = nullptr;
    decltype(&DZSDK::GetSelectDeviceProperties) GetSelectDeviceProperties = nullptr;
    decltype(&DZSDK::ReleaseDeviceProperties) ReleaseDeviceProperties = nullptr;
    decltype(&DZSDK::SendCommand) SendCommand = nullptr;
    decltype(&DZSDK::SetDeviceSetting) SetDeviceSetting = nullptr;
    decltype(&DZSDK::GetDeviceSetting) GetDeviceSetting = nullptr;
    decltype(&DZSDK::SetSaveInfo) SetSaveInfo = nullptr;
    decltype(&DZSDK::GetDateFolderList) GetDateFolderList = nullptr;
    decltype(&DZSDK::ReleaseDateFolderList) ReleaseDateFolderList = nullptr;
    decltype(&DZSDK::GetContentsHandleList) GetContentsHandleList = nullptr;
    decltype(&DZSDK::ReleaseContentsHandleList) ReleaseContentsHandleList = nullptr;
    decltype(&DZSDK::GetContentsDetailInfo) GetContentsDetailInfo = nullptr;
    decltype(&DZSDK::GetContentsThumbnailImage) GetContentsThumbnailImage = nullptr;
    decltype(&DZSDK::PullContentsFile) PullContentsFile = nullptr;
};

}  // namespace tavo
