// The kinds of system calls the benchmark tells apart.
#pragma once

namespace bench {

enum class CallKind { PortRead, PortWrite, PortControl, File, Wait, Other, Count };
constexpr int kCallKinds = static_cast<int>(CallKind::Count);

}  // namespace bench
