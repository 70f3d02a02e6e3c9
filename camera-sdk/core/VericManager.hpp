#pragma once

namespace DZSDK {

// The monitoring manager. Monitoring is not among the features this core
// serves; the manager only exists so that every session can hold it.
class VericManager {
 public:
  VericManager() = default;
  VericManager(const VericManager&) = delete;
  VericManager& operator=(const VericManager&) = delete;
};

}  // namespace DZSDK
