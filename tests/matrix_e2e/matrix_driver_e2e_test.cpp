// The dot-matrix driver against the emulated dot-matrix printer on a pseudo-terminal: a command
// written through the TX/RX thread reaches the printer byte for byte, the printer's replies of
// each kind are taken as the link takes them, the counted send neither books a command twice
// after a lost reply nor leaves one unexecuted after a refusal, caller texts arrive verbatim, and
// a block transfer writes the reading file from the printer's blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/link_selector.h"
#include "protocol/matrix_protocol.h"
#include "protocol/test_driver_host.h"
#include "settings/settings.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/matrix_wire.h"
#include "emulator/pty_port.h"
#endif

namespace {

constexpr int kCom = 4;
// The item of these tests: code (13), quantity 1,000 (7), price 5,00 (9), total 5,00 (12), a
// description of 24 characters, tax "F  ".
const std::string kItem = std::string("\x1B.01") + "7891000200202" + "0001000" + "000000500" +
                          "000000000500" + "50%s OFF FEIJAO 1KG     " + "F  " + "}";

#if VELTECF_IN_PROCESS_EMULATOR

class MatrixDriverEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().options.rfdEnabled = 0;
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    ASSERT_TRUE(pty_.LinkAt(root_.HostDirectory() + "/dosdevices/com" + std::to_string(kCom), &error))
        << error;
    wire_ = std::make_unique<emulator::MatrixWire>(&pty_);
    ASSERT_TRUE(wire_->Start());
    selector_ = std::make_unique<LinkSelector>(nullptr, 0, "");
    selector_->portNumber = kCom;
    selector_->speedSetting = 9600;
    ASSERT_TRUE(selector_->Open());
    host_ = std::make_unique<testlib::TestDriverHost>(selector_.get());
    host_->connected = true;
    driver_ = std::make_unique<MatrixProtocol>(host_.get(), "");
    host_->current = driver_->linkB;
    driver_->identified = 1;
  }
  void TearDown() override {
    driver_.reset();
    host_.reset();
    if (selector_ != nullptr) selector_->Close();
    selector_.reset();
    if (wire_ != nullptr) wire_->Stop();
    ThreadState = 0;
  }
  emulator::MatrixState State() {
    return wire_->WithPrinter([](emulator::MatrixPrinter& p) { return p.State(); });
  }
  int ItemCount() { return static_cast<int>(State().items.size()); }
  std::vector<std::string> Commands() { return wire_->Commands(); }

  testlib::TempRoot root_;
  testlib::SettingsScope settings_;
  emulator::PtyPort pty_;
  std::unique_ptr<emulator::MatrixWire> wire_;
  std::unique_ptr<LinkSelector> selector_;
  std::unique_ptr<testlib::TestDriverHost> host_;
  std::unique_ptr<MatrixProtocol> driver_;
};

TEST_F(MatrixDriverEndToEndTest, ACommandReachesThePrinterByteForByteAndItsReplyIsTaken) {
  EXPECT_EQ(0, driver_->SendExpect(1, "\x1B.17%20s}", ""));
  EXPECT_EQ((std::vector<std::string>{"\x1B.17                    }"}), Commands());
  EXPECT_EQ(emulator::MatrixDocument::kReceipt, State().document);
  EXPECT_EQ(State().commandCount, driver_->printerCommandCount);
  // The status read is a reply of its own kind, with the printer's count.
  EXPECT_EQ(0, driver_->Send("%s", "\x1B.28}"));
  EXPECT_EQ(State().commandCount, driver_->printerCommandCount);
}

TEST_F(MatrixDriverEndToEndTest, RefusalsAndBusyAnswersAsTheLinkTakesThem) {
  // Not open: the printer refuses the item twice with the same message, which answers it.
  EXPECT_NE(0, driver_->Send("%s", kItem.c_str()));
  EXPECT_EQ((std::vector<std::string>{kItem + " (refused)", kItem + " (refused)"}), Commands());
  wire_->ClearLog();
  // Busy printing: the command is not written again and gets no answer.
  wire_->WithPrinter([](emulator::MatrixPrinter& p) {
    p.BusyNext(1);
    return 0;
  });
  driver_->Current()->nextReplyTimeout = 2000;
  EXPECT_EQ(402, driver_->Send("%s", "\x1B.17}"));
  EXPECT_EQ((std::vector<std::string>{"\x1B.17} (busy)"}), Commands());
  EXPECT_EQ(emulator::MatrixDocument::kNone, State().document);
}

TEST_F(MatrixDriverEndToEndTest, ALostReplyIsNotSentAgainAndARefusedCommandIsSentOnceMore) {
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.17}"));
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.28}"));
  // Executed, its reply lost: the status read shows it counted, it is not sent again.
  wire_->ClearLog();
  wire_->LoseReplies(1);
  driver_->Current()->nextReplyTimeout = 1500;
  driver_->SendChecked(2, kItem.c_str());
  EXPECT_EQ(1, ItemCount());
  EXPECT_EQ((std::vector<std::string>{kItem + " (lost)", "\x1B.28}"}), Commands());
  EXPECT_EQ(State().commandCount, driver_->printerCommandCount);

  // Refused once (not executed): sent again exactly once.
  wire_->ClearLog();
  wire_->WithPrinter([](emulator::MatrixPrinter& p) {
    p.RefuseNext(1, "ERRO-COMANDO NAO PERMITIDO", 1);
    return 0;
  });
  EXPECT_EQ(0, driver_->SendChecked(2, kItem.c_str()));
  EXPECT_EQ(2, ItemCount());
  EXPECT_EQ((std::vector<std::string>{kItem + " (refused)", "\x1B.28}", kItem}), Commands());
}

TEST_F(MatrixDriverEndToEndTest, ADescriptionWithAFormatDirectiveArrivesVerbatim) {
  ASSERT_EQ(0, driver_->Send("%s", "\x1B.17}"));
  EXPECT_EQ(0, driver_->SendChecked(2, kItem.c_str()));
  ASSERT_EQ(1, ItemCount());
  EXPECT_EQ("50%s OFF FEIJAO 1KG     ", State().items[0].description.substr(0, 24));
  EXPECT_EQ(kItem, Commands().back());
}

TEST_F(MatrixDriverEndToEndTest, ABlockTransferWritesTheReadingFileFromThePrintersBlocks) {
  wire_->WithPrinter([](emulator::MatrixPrinter& p) {
    for (const char* line : {"     LEITURA X", "TOTAL GERAL   10,00", "  FIM"}) p.AddReadingLine(line);
    p.RepeatBlock(2);
    return 0;
  });
  const std::string path = root_.Path("LEITURA.TXT");
  EXPECT_EQ(0, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ("     LEITURA X\r\nTOTAL GERAL   10,00\r\n  FIM\r\n", testlib::ReadWholeFile(path));
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ("\x1B.13#}", commands[0]);
  for (size_t i = 1; i < commands.size(); ++i) EXPECT_EQ("\x1B.++}", commands[i]) << i;

  // An ask answered "no data yet": the next ask follows and the reading completes.
  wire_->ClearLog();
  wire_->WithPrinter([](emulator::MatrixPrinter& p) {
    p.NotReady(1);
    return 0;
  });
  EXPECT_EQ(0, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ("     LEITURA X\r\nTOTAL GERAL   10,00\r\n  FIM\r\n", testlib::ReadWholeFile(path));

  // Busy on the reading command: the same command goes out again.
  wire_->ClearLog();
  wire_->WithPrinter([](emulator::MatrixPrinter& p) {
    p.BusyNext(1);
    return 0;
  });
  EXPECT_EQ(0, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ("     LEITURA X\r\nTOTAL GERAL   10,00\r\n  FIM\r\n", testlib::ReadWholeFile(path));
  ASSERT_GE(Commands().size(), 2u);
  EXPECT_EQ("\x1B.13#} (busy)", Commands()[0]);
  EXPECT_EQ("\x1B.13#}", Commands()[1]);

  // Busy three times: the reading ends with 402 on link B.
  wire_->ClearLog();
  wire_->WithPrinter([](emulator::MatrixPrinter& p) {
    p.BusyNext(3);
    return 0;
  });
  EXPECT_EQ(402, driver_->ReadToFile(0, path.c_str(), 3, 15, "\x1B.13#}"));
  EXPECT_EQ(402, +driver_->linkB->statusCode);
  EXPECT_EQ(3u, Commands().size());
}

#else

TEST(MatrixDriverEndToEndTest, NeedsTheEmulatorInThisProcess) {
  GTEST_SKIP() << "the emulated dot-matrix printer runs natively only";
}

#endif

}  // namespace
