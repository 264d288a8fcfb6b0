// The version exports: the library's name and version with no lock, no gate and no log line, so
// that it answers before any connection and while another caller holds the API lock; and the
// version text, which answers the same way until a device object exists.
#include <cstddef>
#include <cstdint>

#include "exports/export_shape.h"
#include "frame/api_frame.h"
#include "frame/frame_device.h"
#include "operations/documents/day_control.h"
#include "veltecf_call.h"

namespace {

constexpr size_t kVersionShown = 9;
constexpr int32_t kVersionPartSize = 64;

}  // namespace

// Exported as _SistemaGetVersion@4 by the DLL and as SistemaGetVersion by the .so.
extern "C" void VELTECF_CALL VeltecfSistemaGetVersion(char* output) noexcept {
  if (output == nullptr) {
    return;
  }
  try {
    SistemaGetVersion(output);
  } catch (...) {
    output[0] = '\0';
  }
}

// Before any connection: the product version of the library's own version block with its blanks
// left out ("1, 0, 0, 0" gives "1,0,0,0"), at most 9 characters and a NUL, whatever the NUL
// setting; 1 (also for a missing buffer, which receives nothing).
extern "C" int32_t VELTECF_CALL ECF_VersaoDll(char* version) noexcept {
  try {
    if (frame_device::Device() == nullptr) {
      if (version == nullptr) return 1;
      char text[kVersionPartSize];
      ReadVersionInfo(nullptr, nullptr, text, sizeof text);
      size_t n = 0;
      for (size_t i = 0; text[i] != '\0' && n < kVersionShown; ++i) {
        if (text[i] != ' ') version[n++] = text[i];
      }
      version[n] = '\0';
      return 1;
    }
    // Emptied before the gate, so that a refused call leaves an empty text.
    if (version != nullptr) version[0] = '\0';
    return RunExport(RowOf(ExportRow::kECF_VersaoDll), {BufferArgument(version)},
                     [&] { return VersaoDll(version); });
  } catch (...) {
    return 0;
  }
}
