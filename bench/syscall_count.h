// System calls of the library's threads, counted where the library calls the system's C library:
// the benchmark defines those functions itself (syscall_wrappers.cpp) and passes each call on.
// No tracer is needed; the C library's calls from inside itself (a lock that waits, the read
// under an fread) are not seen, and the wrappers count them by what they are known to do.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "syscall_kinds.h"

namespace bench {

struct CallCounts {
  uint64_t kinds[kCallKinds] = {};
  uint64_t Total() const;
  CallCounts operator-(const CallCounts& before) const;
};

// Starts counting the calls of every thread but the excluded ones (thread ids) and the calling
// thread's bench code (BenchCode). The descriptors open on portDevice count as the port's.
void StartCounting(const std::set<long>& excludedThreads, const std::string& portDevice);
CallCounts Counted();
const char* KindName(CallKind kind);

// While one lives, the calls of its thread are the bench's own and not counted.
class BenchCode {
 public:
  BenchCode();
  ~BenchCode();
  BenchCode(const BenchCode&) = delete;
  BenchCode& operator=(const BenchCode&) = delete;
};

}  // namespace bench
