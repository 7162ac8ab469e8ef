/*
 * Builds the lock on a recursive pthread mutex that asks for priority inheritance. If setting that
 * protocol or creating the mutex with it fails, the mutex is created again with no protocol.
 */
#include "platform/critical_section.h"

namespace orvx {

CriticalSection::CriticalSection() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  if (pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT) != 0 ||
      pthread_mutex_init(&mutex_, &attributes) != 0) {
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
    pthread_mutex_init(&mutex_, &attributes);
  }
  pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection() {
  pthread_mutex_destroy(&mutex_);
}

void CriticalSection::enter() {
  pthread_mutex_lock(&mutex_);
}

bool CriticalSection::tryEnter() {
  // On a recursive mutex the owner's trylock also succeeds, and each success needs its own leave.
  return pthread_mutex_trylock(&mutex_) == 0;
}

void CriticalSection::leave() {
  pthread_mutex_unlock(&mutex_);
}

}  // namespace orvx
