// The counter behind the call wrappers: which threads count, which descriptors are the port's.
#include "syscall_count.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "syscall_count_hooks.h"

namespace bench {
namespace {

// Bounds the index into g_port; a descriptor numbered 4096 or higher is never taken for the
// port's.
constexpr int kMaxDescriptors = 4096;

std::atomic<bool> g_counting{false};
std::set<long> g_excluded;  // fixed before counting starts
std::atomic<bool> g_port[kMaxDescriptors];
std::atomic<uint64_t> g_counts[kCallKinds];

// Cached so that each thread pays for gettid and the set lookup once; a thread already classed
// keeps its class even if g_excluded changes.
thread_local int t_class = 0;  // 0 not known yet, 1 counted, 2 not counted
thread_local int t_benchDepth = 0;

}  // namespace

bool CountingThread() {
  if (!g_counting.load(std::memory_order_relaxed) || t_benchDepth > 0) return false;
  if (t_class == 0) t_class = g_excluded.count(static_cast<long>(gettid())) != 0 ? 2 : 1;
  return t_class == 1;
}

bool IsPortDescriptor(int fd) {
  return fd >= 0 && fd < kMaxDescriptors && g_port[fd].load(std::memory_order_relaxed);
}

void CountCall(CallKind kind, int n) {
  g_counts[static_cast<int>(kind)].fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
}

uint64_t CallCounts::Total() const {
  uint64_t total = 0;
  for (uint64_t k : kinds) total += k;
  return total;
}

// The counts are unsigned, so before must be the earlier reading or the differences wrap.
CallCounts CallCounts::operator-(const CallCounts& before) const {
  CallCounts d;
  for (int i = 0; i < kCallKinds; ++i) d.kinds[i] = kinds[i] - before.kinds[i];
  return d;
}

// Marks only descriptors open at this moment, so the port must be open already; a mark stays with
// the number after a close.
void StartCounting(const std::set<long>& excludedThreads, const std::string& portDevice) {
  g_excluded = excludedThreads;
  char device[PATH_MAX];
  // The links under /proc/self/fd hold resolved paths, so a symlinked device name would never
  // match unresolved.
  const std::string wanted = realpath(portDevice.c_str(), device) != nullptr ? device : portDevice;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      char target[PATH_MAX];
      const std::string entry = std::string("/proc/self/fd/") + e->d_name;
      // readlink adds no terminator, hence the spare byte; "." and ".." are not links and fail
      // here.
      ssize_t n = readlink(entry.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      target[n] = '\0';
      int fd = atoi(e->d_name);
      if (wanted == target && fd >= 0 && fd < kMaxDescriptors) g_port[fd] = true;
    }
    closedir(d);
  }
  // Comes last because g_excluded has no lock and CountingThread does not read it while this is
  // false.
  g_counting = true;
}

// Running totals, loaded one by one while other threads may still count; callers subtract two
// readings.
CallCounts Counted() {
  CallCounts c;
  for (int i = 0; i < kCallKinds; ++i) c.kinds[i] = g_counts[i].load();
  return c;
}

const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::PortRead:
      return "port reads";
    case CallKind::PortWrite:
      return "port writes";
    case CallKind::PortControl:
      return "port control and waits";
    case CallKind::File:
      return "files";
    case CallKind::Wait:
      return "sleeps and lock waits";
    default:
      return "other";
  }
}

// A depth, not a flag, lets scopes nest: in MeasureIdle an inner one takes it from 1 to 2 and back
// to 1, still uncounted.
BenchCode::BenchCode() {
  ++t_benchDepth;
}
BenchCode::~BenchCode() {
  --t_benchDepth;
}

}  // namespace bench
