// State of the device thread, read by every wait loop of the link layer: while it is non-zero
// (1 stop requested, 2 stop acknowledged, 3 ended) the loops return at once.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> ThreadState;
