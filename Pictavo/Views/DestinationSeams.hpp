#pragma once

// The desktop services behind the destination model: the folder panel (a
// free-standing QFileDialog), showing a folder in the file manager (the
// freedesktop FileManager1 interface, else opening the folder), and allowing
// Pictavo into our photo library.

#include "Pictavo/Models/DestinationModel.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace tavo {

class LocalPhotoLibrary;

// A non-modal folder panel: folders only, one at a time, new folders allowed.
DestinationModel::FolderPanel desktopFolderPanel();

// Selects `folder` in a file manager window; opens the folder itself when no
// file manager answers on the session bus.
void revealInFileManager(const std::filesystem::path& folder);

// Records the user's permission in the library, as the system's privacy switch
// would. Null library: nothing to allow.
std::function<void()> photoAccessSwitch(std::shared_ptr<LocalPhotoLibrary> library);

// All three, for the application's one destination model.
DestinationModel::Seams desktopDestinationSeams(std::shared_ptr<LocalPhotoLibrary> library);

}  // namespace tavo
