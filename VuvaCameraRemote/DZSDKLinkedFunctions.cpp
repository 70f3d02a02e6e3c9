/*
 * Fills the bridge's function table with the SDK core functions the program is linked with and
 * installs it; this is the production counterpart of a test's fake table.
 */
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"

#include "VuvaCameraRemote/DZSDKLibrary.hpp"

namespace tavo {

DZSDKFunctions DZSDKLinkedFunctions() {
    // Starts with every entry null and sets each one here, so an entry added to DZSDKFunctions but
    // not assigned below stays null.
    DZSDKFunctions table;
    table.GetSDKVersion = &DZSDK::GetSDKVersion;
    table.Init = &DZSDK::Init;
    table.Release = &DZSDK::Release;
    table.EnumCameraObjects = &DZSDK::EnumCameraObjects;
    table.CreateCameraObjectInfoEthernetConnection = &DZSDK::CreateCameraObjectInfoEthernetConnection;
    table.GetFingerprint = &DZSDK::GetFingerprint;
    table.Connect = &DZSDK::Connect;
    table.Disconnect = &DZSDK::Disconnect;
    table.ReleaseDevice = &DZSDK::ReleaseDevice;
    table.GetSelectDeviceProperties = &DZSDK::GetSelectDeviceProperties;
    table.ReleaseDeviceProperties = &DZSDK::ReleaseDeviceProperties;
    table.SendCommand = &DZSDK::SendCommand;
    table.SetDeviceSetting = &DZSDK::SetDeviceSetting;
    table.GetDeviceSetting = &DZSDK::GetDeviceSetting;
    table.SetSaveInfo = &DZSDK::SetSaveInfo;
    table.GetDateFolderList = &DZSDK::GetDateFolderList;
    table.ReleaseDateFolderList = &DZSDK::ReleaseDateFolderList;
    table.GetContentsHandleList = &DZSDK::GetContentsHandleList;
    table.ReleaseContentsHandleList = &DZSDK::ReleaseContentsHandleList;
    table.GetContentsDetailInfo = &DZSDK::GetContentsDetailInfo;
    table.GetContentsThumbnailImage = &DZSDK::GetContentsThumbnailImage;
    table.PullContentsFile = &DZSDK::PullContentsFile;
    return table;
}

// Copies the whole table over the process-wide one, replacing any fake that was set before it.
void useLinkedSDK() { DZSDKLibrary::setFunctions(DZSDKLinkedFunctions()); }

}  // namespace tavo
