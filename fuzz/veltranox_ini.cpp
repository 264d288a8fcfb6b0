// Fuzz target: the start-up loader's reading of VELTRANOX.INI (section Sistema: the transport,
// drives, work, data and log paths, the log and programme keys) beside the calling program, its
// normalisation, and the start that follows it over the test driver (nothing is opened).
//
// Input: byte 0 bit 0: the printer answers (the start then loads the day's data); the rest is
// the file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "device/connection_ini.h"
#include "device/test_driver.h"
#include "device/ui_device.h"
#include "frame/startup_loader.h"
#include "frame/the_device.h"
#include "fuzz_support.h"
#include "link/device_thread.h"
#include "platform/files.h"
#include "platform/module.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"

namespace {

bool g_printerPresent = true;

std::unique_ptr<ProtocolDriver> BuildFuzzDriver(DeviceFacade* device, int kind, const char*) {
  auto driver = std::make_unique<testlib::TestDriver>(device, kind);
  driver->printerPresent = g_printerPresent;
  return driver;
}

// Everything an input left in the file root goes before the next one (the loader writes logs
// and data files wherever the file's paths point).
void EmptyRoot() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(platform::FileRoot(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1) return 0;
  EmptyRoot();
  testlib::SettingsScope settings;
  g_printerPresent = (data[0] & 1) != 0;
  SetDriverFactory(&BuildFuzzDriver);
  Settings().windows.silentMode = 1;
  Settings().windows.windowSwitch1 = 0;
  Settings().windows.windowSwitch2 = 0;
  Settings().paths.localDrive = 'C';
  Settings().link.transportChoice = 0;
  Settings().options.connectBack = 0;
  fuzz::WriteInput("C:\\pdv\\PDV.EXE", reinterpret_cast<const uint8_t*>("program"), 7);
  platform::SetProgramPathForTests("C:\\pdv\\PDV.EXE");
  SetApplicationDirectory();
  fuzz::WriteInput("C:\\pdv\\VELTRANOX.INI", data + 1, size - 1);

  LoadConfigurationAndConnect(nullptr, "ECF_AbrePortaSerial()");
  // As the close does it: the device thread stands by, then the object's threads are joined
  // before it goes.
  if (UiDevice* device = TheDevice) {
    StandbyThread(device);
    device->StopDriverThread();
    TheDevice = nullptr;
    delete device;
  }
  ThreadState = 0;
  SetDriverFactory(nullptr);
  return 0;
}
