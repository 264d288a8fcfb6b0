// One exchange at a time on the printer's line, whoever starts it: the device thread's
// reconnection runs while the caller sends payments, and every payment the device reports as
// done is one the emulated MFD printer received and booked; no frame of the two reaches the
// printer mixed with the other's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/device_facade.h"
#include "emulated_printer.h"
#include "platform/clock.h"

namespace {

using e2e::EmulatedPrinterTest;

class ExchangeLockTest : public EmulatedPrinterTest {
 protected:
  void SetUp() override {
    QuietWindows();
    ReachPrinter();
  }

  void TearDown() override {
    device_.reset();
    LeavePrinter();
  }

  // The device thread's next poll reconnects the printer (as a reply that asks for it does, on the
  // thread that holds the line).
  void AskForReconnection() {
    LineLockHold line(device_->LineExchangeLock());
    device_->reconnectDeadline.Start(0);
    device_->RequestReconnect();
  }

  std::unique_ptr<DeviceFacade> device_;
};

// The commands without their sequence character (one byte, written as %XX above 0x7E).
std::vector<std::string> Bodies(const std::vector<std::string>& commands) {
  std::vector<std::string> bodies;
  for (const std::string& c : commands) bodies.push_back(c.substr(!c.empty() && c[0] == '%' ? 3 : 1));
  return bodies;
}

TEST_F(ExchangeLockTest, APaymentDuringTheDeviceThreadsReconnectionAnswersWhatThePrinterDid) {
  device_ = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0,
                                           root_.Path("work").c_str());
  ASSERT_TRUE(device_->IsUsable());
  ASSERT_EQ(1, device_->Connect(0));
  DeviceFacade& d = *device_;
  ASSERT_EQ(0, d.AbreCupom());
  ASSERT_EQ(0, d.VendeItem("1", "001", "500,00", "UN", "T18,00", "ITEM UM", 0));
  // The printer answers each frame a little late, so that a reconnection's exchanges overlap
  // the payments.
  client_->Command("delay 15");
  client_->Command("clear-log");

  int reported = 0;
  for (int round = 0; round < 12; ++round) {
    AskForReconnection();
    // The payment starts as soon as the reconnection has identified the printer, while it still
    // has the application to announce.
    for (int waited = 0; waited < 20000 && d.connectInProgress == 0; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (d.connectInProgress != 0 && d.printerConnected.load() == 0) std::this_thread::yield();
    if (d.EfetuaFormaPagamento(int16_t{1}, "0,01", nullptr) == 0) ++reported;
    // The reconnection ends before the next round.
    for (int waited = 0; waited < 20000 && (d.printerConnected.load() == 0 || d.connectInProgress != 0);
         waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  client_->Command("wait-idle 3000");

  // Every payment reported as done was received whole, and booked; nothing else was booked.
  // A payment goes out on the caller's link once the reconnection, which talks on link A
  // (sequence characters '0' to 127), has ended: never under one of link A's characters.
  int received = 0;
  for (const std::string& command : client_->Command("commands")) {
    const std::string body = Bodies({command})[0];
    if (body.compare(0, 3, "06|") == 0) {
      EXPECT_EQ("06|01|0,01|", body);
      const int sequence = static_cast<unsigned char>(command[0]);
      EXPECT_FALSE(sequence >= '0' && sequence <= 127) << command;
      ++received;
    } else {
      // The reconnection's frames and the register reads, each intact.
      EXPECT_TRUE(body.compare(0, 3, "34|") == 0 || body == "34" || body.compare(0, 3, "39|") == 0 ||
                  body == "40" || body.compare(0, 3, "43|") == 0)
          << body;
    }
  }
  std::map<std::string, std::string> state = client_->State();
  EXPECT_EQ(std::to_string(reported), state["paid"]);
  EXPECT_EQ(reported, received);
  EXPECT_GT(reported, 0);
}

}  // namespace
