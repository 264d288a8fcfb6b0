// The device thread's state word; 0 while it runs.
#include "support/thread_state.h"

std::atomic<int32_t> ThreadState{0};
