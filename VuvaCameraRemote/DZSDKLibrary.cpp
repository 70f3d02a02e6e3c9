#include "VuvaCameraRemote/DZSDKLibrary.hpp"

namespace tavo {

void DZSDKLibrary::setLogHandler(DZSDKLogHandler handler) { DZSDKSetLogHandler(std::move(handler)); }

}  // namespace tavo
