// The process-wide records lock.
#include "records/records_lock.h"

std::recursive_mutex& RecordsMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}
