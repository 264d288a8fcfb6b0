// The dot-matrix driver against the emulated dot-matrix printer on COM4, on a host whose amounts
// are texts of cents ("1234,56") so that the records can be compared with the printer's state:
// natively the printer runs in this process (its control commands executed here), under Wine it
// is the ecf-emulator program reached through VELTECF_EMULATOR_DIR. The tests speak the same
// control commands to both.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/link_selector.h"
#include "protocol/matrix_protocol.h"
#include "protocol/test_driver_host.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/control_client.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/matrix_control.h"
#include "emulator/matrix_wire.h"
#include "emulator/pty_port.h"
#endif

namespace matrix_e2e {

// A test host whose amount texts are the digits' value with a ',' before the last two.
class AmountHost : public testlib::TestDriverHost {
 public:
  using TestDriverHost::TestDriverHost;
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) override {
    long long value = 0;
    for (int i = 0; i < length && digits[i] != '\0'; ++i)
      if (digits[i] >= '0' && digits[i] <= '9') value = value * 10 + (digits[i] - '0');
    std::snprintf(output, static_cast<size_t>(outputSize), "%lld,%02lld", value / 100, value % 100);
  }
};

// The control protocol's escapes (%XX) undone.
inline std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

constexpr int kCom = 4;

class MatrixPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().options.rfdEnabled = 0;
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
    if (directory != nullptr && *directory != '\0') {
      client_ = std::make_unique<testlib::ControlClient>(directory);
      Control("reset");
    } else {
#if VELTECF_IN_PROCESS_EMULATOR
      std::string error;
      ASSERT_TRUE(pty_.Open(&error)) << error;
      ASSERT_TRUE(pty_.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(kCom), &error))
          << error;
      wire_ = std::make_unique<emulator::MatrixWire>(&pty_);
      ASSERT_TRUE(wire_->Start());
      server_ = std::make_unique<emulator::MatrixControlServer>(wire_.get(), root_.HostDirectory());
#else
      GTEST_SKIP() << "no emulated dot-matrix printer: run under ecf-emulator --family matrix --port 4";
#endif
    }
    selector_ = std::make_unique<LinkSelector>(nullptr, 0, "");
    selector_->portNumber = kCom;
    selector_->speedSetting = 9600;
    ASSERT_TRUE(selector_->Open());
    OpenDriver();
  }
  // The host and the driver over the open link: amounts as cents texts, the work folder DUVRA,
  // link B current and the printer taken as identified. A suite whose driver starts otherwise
  // opens its own.
  virtual void OpenDriver() {
    host_ = std::make_unique<AmountHost>(selector_.get());
    host_->connected = true;
    driver_ = std::make_unique<MatrixProtocol>(host_.get(), WorkPath().c_str());
    host_->current = driver_->linkB;
    driver_->identified = 1;
  }
  void TearDown() override {
    driver_.reset();
    host_.reset();
    if (selector_ != nullptr) selector_->Close();
    selector_.reset();
#if VELTECF_IN_PROCESS_EMULATOR
    server_.reset();
    if (wire_ != nullptr) wire_->Stop();
#endif
    ThreadState = 0;
  }

  std::string WorkPath() const {
    return root_.Path("DUVRA");
  }

  // One control command: its data lines.
  std::vector<std::string> Control(const std::string& line) {
    if (client_ != nullptr) return client_->Command(line);
    std::vector<std::string> lines;
#if VELTECF_IN_PROCESS_EMULATOR
    std::istringstream reply(server_->Execute(line));
    std::string first;
    std::getline(reply, first);
    EXPECT_EQ("ok", first) << line;
    for (std::string data; std::getline(reply, data);) lines.push_back(data);
#endif
    return lines;
  }
  // The "key value" lines of a control command (state, identity) by their keys.
  std::map<std::string, std::string> Pairs(const std::string& verb) {
    std::map<std::string, std::string> pairs;
    for (const std::string& line : Control(verb)) {
      size_t blank = line.find(' ');
      if (blank != std::string::npos) pairs[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return pairs;
  }
  std::map<std::string, std::string> State() {
    return Pairs("state");
  }
  long StateNumber(const std::string& key) {
    return std::strtol(State()[key].c_str(), nullptr, 10);
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const std::string& line : Control("commands")) commands.push_back(Unescaped(line));
    return commands;
  }

  // Every reply of both links waits at most ms (the faults' waits stay short).
  void ShortReplyWaits(uint32_t ms) {
    for (MatrixLink* link : {driver_->linkA, driver_->linkB}) {
      link->defaultReplyTimeout = ms;
      link->nextReplyTimeout = ms;
    }
  }

  DeviceSnapshot& Block() {
    return *host_->Snapshot();
  }

  testlib::TempRoot root_;
  testlib::SettingsScope settings_;
  std::unique_ptr<testlib::ControlClient> client_;
#if VELTECF_IN_PROCESS_EMULATOR
  emulator::PtyPort pty_;
  std::unique_ptr<emulator::MatrixWire> wire_;
  std::unique_ptr<emulator::MatrixControlServer> server_;
#endif
  std::unique_ptr<LinkSelector> selector_;
  std::unique_ptr<testlib::TestDriverHost> host_;
  std::unique_ptr<MatrixProtocol> driver_;
};

}  // namespace matrix_e2e
