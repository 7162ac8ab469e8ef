// A re-entrant lock with try-enter: the owner may enter again; each enter needs one leave.
#pragma once

#include <mutex>

namespace orvx {

class CriticalSection {
 public:
  void enter() { mutex_.lock(); }
  // Returns true when the lock was taken (or is already held by this thread).
  bool tryEnter() { return mutex_.try_lock(); }
  void leave() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a CriticalSection for a scope.
class CriticalSectionGuard {
 public:
  explicit CriticalSectionGuard(CriticalSection& section) : section_(section) { section_.enter(); }
  ~CriticalSectionGuard() { section_.leave(); }
  CriticalSectionGuard(const CriticalSectionGuard&) = delete;
  CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace orvx
