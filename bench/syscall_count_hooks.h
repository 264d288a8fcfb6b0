// What the call wrappers of syscall_wrappers.cpp ask the counter (no system headers here).
#pragma once
#include "syscall_kinds.h"

namespace bench {

bool CountingThread();
bool IsPortDescriptor(int fd);
void CountCall(CallKind kind, int n);

}  // namespace bench
