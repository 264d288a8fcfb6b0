// The emulated MFD printer on COM7 for the end-to-end tests: the printer started in this process
// (on a pseudo-terminal) or the ecf-emulator program reached through VELTECF_EMULATOR_DIR, the
// calling program's folder with its DVC.INI, and the window switches and silent mode kept quiet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/connection_ini.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

namespace e2e {

constexpr int kPort = 7;

// The emulator's control directory, and its "state" lines.
class EmulatorClient : public testlib::ControlClient {
 public:
  using testlib::ControlClient::ControlClient;

  // The "state" lines as key and value.
  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : Command("state")) {
      size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }
};

// Which COM ports other than the printer's the test's root names.
enum class OtherPorts { kUntouched, kMissing };

// A test against the printer: SetUp calls QuietWindows, then ReachPrinter (and returns when that
// skipped or failed); TearDown calls LeavePrinter once the device is gone.
class EmulatedPrinterTest : public ::testing::Test {
 protected:
  // No window of the library shows during the test; the API log starts empty.
  void QuietWindows() {
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    ResetApiLogForTests();
  }

  // The printer reset and the calling program's folder holding DVC.INI: the printer on COM7.
  // Skips the test when no printer is at hand.
  void ReachPrinter(OtherPorts otherPorts = OtherPorts::kUntouched) {
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
    if (directory != nullptr && *directory != '\0') {
      client_.reset(new EmulatorClient(directory));
      // A native build maps COMn under its file root: point this test's root at the program's link.
      const char* link = std::getenv("VELTECF_EMULATOR_LINK");
      if (link != nullptr && *link != '\0') root_.LinkComPort(kPort, link);
    } else {
#if VELTECF_IN_PROCESS_EMULATOR
      StartEmulatorHere();
      if (HasFatalFailure()) return;
#else
      GTEST_SKIP() << "no emulated printer: run under the ecf-emulator program (VELTECF_EMULATOR_DIR unset)";
#endif
    }
    if (otherPorts == OtherPorts::kMissing) {
      // Every other port of COM1..COM20 names a device that is not there.
      for (int com = 1; com <= 20; ++com) {
        std::error_code ec;
        std::string link = root_.HostDirectory() + "/dosdevices/com" + std::to_string(com);
        if (com != kPort && !std::filesystem::is_symlink(link, ec))
          root_.LinkComPort(com, root_.HostDirectory() + "/missing");
      }
    }
    client_->Command("reset");
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\PDV.EXE"), "program"));
    ASSERT_TRUE(testlib::WriteWholeFile(root_.Path("pdv\\DVC.INI"),
                                        "[COMUNICAÇÃO]\r\nPORTA= COM7\r\nVELOCIDADE= 9600\r\n"));
    platform::SetProgramPathForTests(root_.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
  }

  // The program's path, the switches and silent mode as they were; the printer here stopped.
  void LeavePrinter() {
    ThreadState = 0;
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
#if VELTECF_IN_PROCESS_EMULATOR
    if (server_) server_->Stop();
    if (wire_) wire_->Stop();
#endif
  }

#if VELTECF_IN_PROCESS_EMULATOR
  void StartEmulatorHere() {
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    ASSERT_TRUE(pty_.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(kPort), &error))
        << error;
    std::string control = root_.HostDirectory() + "/emulator-control";
    std::filesystem::create_directories(control);
    wire_.reset(new emulator::MfdWire(&pty_));
    server_.reset(new emulator::MfdControlServer(wire_.get(), control));
    wire_->Start();
    server_->Start();
    client_.reset(new EmulatorClient(control));
  }
#endif

  testlib::TempRoot root_;
  std::unique_ptr<EmulatorClient> client_;
#if VELTECF_IN_PROCESS_EMULATOR
  emulator::PtyPort pty_;
  std::unique_ptr<emulator::MfdWire> wire_;
  std::unique_ptr<emulator::MfdControlServer> server_;
#endif

 private:
  testlib::SettingsScope settings_;
};

}  // namespace e2e
