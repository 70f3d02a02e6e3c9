/*
 * Hands out one recursive mutex per (folder, name) pair from a list that only grows. lock finds or
 * adds the entry under listLock_, then waits on the entry's mutex outside that lock.
 */
#include "camera-sdk/core/LjSaveFolderLock.hpp"

#include <strings.h>

namespace DZSDK {

LjSaveFolderLock& LjSaveFolderLock::Instance() {
  // Never destroyed: transfer threads may still unlock during process exit.
  static LjSaveFolderLock* instance = new LjSaveFolderLock();
  return *instance;
}

std::uint32_t LjSaveFolderLock::lock(const std::string& folder, const std::string& name) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard list(listLock_);
    for (const auto& candidate : entries_) {
      if (strcasecmp(candidate->folder.c_str(), folder.c_str()) == 0 &&
          strcasecmp(candidate->name.c_str(), name.c_str()) == 0) {
        entry = candidate;
        break;
      }
    }
    if (!entry) {
      entry = std::make_shared<Entry>();
      // A key is the entry's position plus one, so 0 is never issued and unlock indexes the list
      // directly.
      entry->key = static_cast<std::uint32_t>(entries_.size() + 1);
      entry->folder = folder;
      entry->name = name;
      entries_.push_back(entry);
    }
  }
  // A thread waiting here does not block others from locking different folders.
  entry->mutex.lock();
  return entry->key;
}

void LjSaveFolderLock::unlock(std::uint32_t key) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard list(listLock_);
    if (key == 0 || key > entries_.size()) return;
    entry = entries_[key - 1];
  }
  entry->mutex.unlock();
}

}  // namespace DZSDK
