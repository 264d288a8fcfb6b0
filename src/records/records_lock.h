// The records lock: the cached printer records are rewritten by the reply interpretation on
// whichever thread exchanges with the printer (the caller's, the TX/RX thread, the device
// thread's poll and reconnection) and copied by the queries on the caller's thread. The rewrite
// of one register and each copy of a field hold it, so that no copy sees a field half rewritten.
//
// It is the last lock of the order (API lock, line lock, worker semaphore, records lock): it is
// held only while fields are written or copied, never while anything waits for the printer or
// for another thread. It nests on its thread.
#pragma once
#include <mutex>

std::recursive_mutex& RecordsMutex();

// Holds the records lock for a scope.
class RecordsHold {
 public:
  RecordsHold() : hold_(RecordsMutex()) {}

 private:
  std::lock_guard<std::recursive_mutex> hold_;
};
