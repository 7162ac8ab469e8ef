// A re-entrant lock with try-enter: the owner may enter again; each enter needs one leave.
//
// The lock inherits priority: a thread that holds it while a thread of higher (real-time)
// priority waits for it runs at that priority until it leaves, so a real-time thread that takes
// the lock cannot be starved by one of normal priority that holds it on the same processor.
// Where the system refuses priority inheritance the lock is a plain re-entrant one.
#pragma once

#include <pthread.h>

namespace orvx {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Waits (asleep, never spinning) until the lock is free.
  void enter();
  // Returns true when the lock was taken (or is already held by this thread).
  bool tryEnter();
  void leave();

 private:
  pthread_mutex_t mutex_;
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
