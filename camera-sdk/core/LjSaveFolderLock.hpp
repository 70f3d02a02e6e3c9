#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DZSDK {

// The process-wide lock that a thread holds on a folder while it chooses a
// free file name there and creates the file, so that two threads never pick
// the same name. Entries are recursive and never removed.
class LjSaveFolderLock {
 public:
  static LjSaveFolderLock& Instance();

  // Locks the entry of (folder, name), compared without regard to case;
  // answers its key for unlock.
  std::uint32_t lock(const std::string& folder, const std::string& name);
  void unlock(std::uint32_t key);

 private:
  struct Entry {
    std::uint32_t key;
    std::string folder;
    std::string name;
    std::recursive_mutex mutex;
  };

  std::mutex listLock_;
  std::vector<std::shared_ptr<Entry>> entries_;
};

// Holds one folder of the save-folder lock for a scope.
class LjSaveFolderGuard {
 public:
  explicit LjSaveFolderGuard(const std::string& folder)
      : key_(LjSaveFolderLock::Instance().lock(folder, std::string())) {}
  ~LjSaveFolderGuard() { LjSaveFolderLock::Instance().unlock(key_); }
  LjSaveFolderGuard(const LjSaveFolderGuard&) = delete;
  LjSaveFolderGuard& operator=(const LjSaveFolderGuard&) = delete;

 private:
  std::uint32_t key_;
};

}  // namespace DZSDK
