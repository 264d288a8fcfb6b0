// The dot-matrix driver on a test host over a scripted printer: link B current, the printer
// connected and identified. Shared by the dot-matrix link, send and transfer tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol/matrix_protocol.h"
#include "protocol/matrix_scripted_line.h"
#include "protocol/test_driver_host.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace testlib {

// A 128-character status reply carrying the printer's command count (four digits) and the state
// letter at position 9.
inline std::string StatusReply(const char* count, char state = 'C') {
  std::string r = std::string(".+") + count + "000" + state;
  return r + std::string(127 - r.size(), ' ') + "}";
}
// ".+dddd}": carried out, with the printer's count.
inline std::string Done(const char* count) {
  return std::string(".+") + count + "}";
}

class MatrixDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The capture's own reads after a refusal would be on the wire; the capture has its tests.
    Settings().options.rfdEnabled = 0;
    host = std::make_unique<TestDriverHost>(&line.selector);
    host->connected = true;
    driver = std::make_unique<MatrixProtocol>(host.get(), "");
    host->current = driver->linkB;
    driver->identified = 1;
  }
  void TearDown() override {
    driver.reset();
    ThreadState = 0;
  }
  // The next command of the current link waits only this long for its reply.
  void ShortWait(uint32_t ms = 400) { driver->Current()->nextReplyTimeout = ms; }

  TempRoot root;
  SettingsScope settings;
  MatrixScriptedLine line;
  std::unique_ptr<TestDriverHost> host;
  std::unique_ptr<MatrixProtocol> driver;
};

}  // namespace testlib
