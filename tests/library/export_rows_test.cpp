// Each built export runs its own row of the export table: with a reset pending, so that its gate
// refuses it at once, every gated export (its body linked into this program) writes exactly the
// not-executed line of its own row, then "retorno: 0", and returns 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exports/export_table.h"
#include "frame/api_frame.h"
#include "platform/clock.h"
#include "support/api_log.h"
#include "veltecf_call.h"

// clang-format off
// The declarations come after the calling-convention macro they use.
#include "export_declarations.inc"
// clang-format on

namespace {

struct EntryPoint {
  ExportRow row;
  void* address;
};

const EntryPoint kEntryPoints[] = {
#include "export_entry_points.inc"
};

// Calls the function with count null (or zero) 32-bit arguments.
int32_t CallWithNulls(void* f, int count) {
  using P = void*;
  P z = nullptr;
  switch (count) {
    case 0:
      return reinterpret_cast<int32_t(VELTECF_CALL*)()>(f)();
    case 1:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P)>(f)(z);
    case 2:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P)>(f)(z, z);
    case 3:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P)>(f)(z, z, z);
    case 4:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P)>(f)(z, z, z, z);
    case 5:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P)>(f)(z, z, z, z, z);
    case 6:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P)>(f)(z, z, z, z, z, z);
    case 7:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P)>(f)(z, z, z, z, z, z, z);
    case 8:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P)>(f)(z, z, z, z, z, z, z, z);
    case 9:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P, P)>(f)(z, z, z, z, z, z, z, z,
                                                                                    z);
    case 10:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P, P, P)>(f)(z, z, z, z, z, z, z, z, z,
                                                                                       z);
    case 12:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P, P, P, P, P)>(f)(z, z, z, z, z, z, z,
                                                                                             z, z, z, z, z);
    case 13:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P, P, P, P, P, P)>(f)(
          z, z, z, z, z, z, z, z, z, z, z, z, z);
    case 14:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P, P, P, P, P, P, P)>(f)(
          z, z, z, z, z, z, z, z, z, z, z, z, z, z);
    case 17:
      return reinterpret_cast<int32_t(VELTECF_CALL*)(P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P)>(f)(
          z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z);
    default:
      ADD_FAILURE() << count << " arguments";
      return -1;
  }
}

TEST(ExportRows, EachBuiltExportRunsItsOwnRow) {
  ResetApiFrameForTests();
  CreateApiSemaphore();
  platform::SetTimeScale(1000);
  int built = 0;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    built += IsExportBuilt(e) && e.gate != ExportGate::kAlias && e.gate != ExportGate::kLockOnly &&
                     e.gate != ExportGate::kNone
                 ? 1
                 : 0;
  }
  // Every built gated row has its entry point, in the table's order.
  EXPECT_EQ(built, static_cast<int>(sizeof kEntryPoints / sizeof kEntryPoints[0]));
  for (const EntryPoint& entry : kEntryPoints) {
    const ExportEntry& row = RowOf(entry.row);
    // Its own body answers without a device object, before any gate (its own test says how).
    if (std::string(row.name) == "ECF_LigaDesligaJanelas" || std::string(row.name) == "ECF_VersaoDll")
      continue;
    const int count = ExportArgumentCount(row);
    std::vector<ExportArgument> nulls(static_cast<size_t>(count) + 1, ExportArgument{});
    char line[kLogLineSize];
    FormatNotExecutedLine(row, nulls.data(), count, line, sizeof line);
    const std::string expected =
        line[0] != '\0' ? std::string(line) + "\r\n" + "retorno: 0\r\n" : "retorno: 0\r\n";
    ResetApiLogForTests();
    ResetPending = 1;
    EXPECT_EQ(0, CallWithNulls(entry.address, count)) << row.name;
    std::string trail(LogTrail);
    // The second of two gates finds no reset left and tries to connect, with no printer here.
    if (row.gate == ExportGate::kTwoGates && trail.size() > expected.size()) {
      trail = trail.substr(trail.size() - expected.size());
    }
    EXPECT_EQ(expected, trail) << row.name;
    EXPECT_EQ(0, ResetPending) << row.name;
  }
  platform::SetTimeScale(1);
  ResetApiFrameForTests();
}

}  // namespace
