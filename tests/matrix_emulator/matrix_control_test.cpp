// The emulated dot-matrix printer's control directory: faults asked for through it act on the
// line, the logs come back escaped, the state and the replies can be read without the line.
#ifndef _WIN32
#include "emulator/matrix_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "emulator/matrix_wire.h"
#include "emulator/peer_program.h"
#include "testlib/control_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each test plays the host on the slave end of a pseudo-terminal while a wire object answers on
// the other end and a control server steers that same wire from a directory. Control() plants a
// fault or asks for a log, and Ask() sends one command on the line and collects one reply, so the
// order of the two decides which command meets the fault. The wire must be running before the
// server, which works on it through a plain pointer.
class MatrixControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    ASSERT_TRUE(emulator::MakeControlDirectory("matrix-control-test", &directory_));
    wire_.reset(new emulator::MatrixWire(&pty_));
    server_.reset(new emulator::MatrixControlServer(wire_.get(), directory_));
    ASSERT_TRUE(wire_->Start());
    ASSERT_TRUE(server_->Start());
    client_.reset(new testlib::ControlClient(directory_));
    fd_ = open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
    termios raw;
    tcgetattr(fd_, &raw);
    // Raw mode keeps the terminal layer from echoing replies back to the printer, holding them
    // until a newline or translating CR and LF, which the garbage test compares byte for byte.
    cfmakeraw(&raw);
    tcsetattr(fd_, TCSANOW, &raw);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    // The server stops first because it still points at the wire; the directory goes last, once
    // nobody serves it.
    server_->Stop();
    wire_->Stop();
    pty_.Close();
    emulator::RemoveControlDirectory(directory_);
  }

  // Writes a command and reads until its '}' (or 2 s).
  std::string Ask(const std::string& command) {
    ssize_t written = write(fd_, command.data(), command.size());
    EXPECT_EQ(static_cast<ssize_t>(command.size()), written);
    std::string got;
    auto end = Clock::now() + std::chrono::milliseconds(2000);
    // On a timeout the loop hands back whatever arrived, possibly nothing, so a silent printer
    // shows up as a failed comparison and not as a hang.
    while (Clock::now() < end && (got.empty() || got.back() != '}')) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
      char c;
      while (read(fd_, &c, 1) == 1) {
        got += c;
        // Reading byte by byte and stopping here leaves later bytes in the terminal for the next
        // Ask().
        if (c == '}') break;
      }
    }
    return got;
  }

  std::vector<std::string> Control(const std::string& line) { return client_->Command(line); }

  // Members are destroyed in reverse order, so the server goes before the wire it points to, and
  // the wire before its port.
  emulator::PtyPort pty_;
  std::string directory_;
  std::unique_ptr<emulator::MatrixWire> wire_;
  std::unique_ptr<emulator::MatrixControlServer> server_;
  std::unique_ptr<testlib::ControlClient> client_;
  int fd_ = -1;
};

const std::string kOpen = "\x1b.17" + std::string(20, ' ') + "}";

TEST_F(MatrixControlTest, FaultsAskedThroughTheDirectoryActOnTheLine) {
  Control("busy 1");
  EXPECT_EQ(".-P000.+0000}", Ask(kOpen));
  // The refusal is tied to code 17: the 23 command in between is answered normally and does not
  // use it up.
  Control("refuse 1 17 ERRO-OPERACAO FISCAL");
  EXPECT_EQ(".+P110.+0000}", Ask("\x1b.23}"));
  EXPECT_EQ(".-0000ERRO-OPERACAO FISCAL}", Ask(kOpen));
  // The hex pairs are sent as raw bytes ahead of the real reply, here CR and LF.
  Control("garbage 1 0D0A");
  EXPECT_EQ("\r\n.+0001}", Ask(kOpen));
  EXPECT_EQ(
      (std::vector<std::string>{"%1B.17                    } (busy)", "%1B.23}",
                                "%1B.17                    } (refused)", "%1B.17                    }"}),
      Control("commands"));
  std::vector<std::string> state = Control("state");
  EXPECT_NE(std::find(state.begin(), state.end(), "document receipt"), state.end());
  // Three openings were sent, but the busy and the refused one do not count, so the counter stands
  // at 1.
  EXPECT_NE(std::find(state.begin(), state.end(), "count 1"), state.end());
}

TEST_F(MatrixControlTest, ReadingLinesAndTheRepliesWithoutTheLine) {
  Control("reading-line PRIMEIRA LINHA");
  Control("reading-line SEGUNDA");
  // The first block comes twice with the same number 0001, and the second request for more then
  // moves on to 0002.
  Control("repeat-block 1");
  EXPECT_EQ(".+0001PRIMEIRA LINHA}", Ask("\x1b.13#}"));
  EXPECT_EQ(".+0001PRIMEIRA LINHA}", Ask("\x1b.++}"));
  EXPECT_EQ(".+0002SEGUNDA}", Ask("\x1b.++}"));
  EXPECT_EQ(".]}", Ask("\x1b.++}"));
  Control("clock 010227083000");
  Control("family 4200");
  Control("mechanism D");
  std::vector<std::string> reg = Control("register 1");
  ASSERT_EQ(1u, reg.size());
  // Register 1 is followed at offset 7 by the clock's date, 010227 for 01/02/27.
  EXPECT_EQ(".+C0001010227", reg[0].substr(0, 13));
  EXPECT_EQ('D', reg[0][124]);
  std::vector<std::string> status = Control("status");
  ASSERT_EQ(1u, status.size());
  // Date and time down to the minute, 01/02/27 08:30; the seconds are not compared.
  EXPECT_EQ("0102270830", status[0].substr(46, 10));
  Control("reset");
  EXPECT_TRUE(Control("commands").empty());
  // After the reset the reading is the printer's own X reading again.
  EXPECT_EQ(".+0001              LEITURA X}", Ask("\x1b.13#}"));
}

TEST_F(MatrixControlTest, AnItemsTextsComeBackInTheStateAsSent) {
  Ask(kOpen);
  // Code, quantity 1, price 0,99, total, a description with a format directive, tax F.
  EXPECT_EQ(".+0002}", Ask("\x1b.01" + std::string("         4711") + "0001000" + "000000099" +
                           "000000000099" + "50%s OFF" + std::string(16, ' ') + "F  " + "}"));
  std::vector<std::string> state = Control("state");
  // Blanks separate the fields, so those inside the tax and the code come back as %20; the
  // description ends the line and keeps its own, with only its percent sign escaped as %25.
  EXPECT_NE(
      std::find(state.begin(), state.end(),
                "item-1 99 0 0 F%20%20 %20%20%20%20%20%20%20%20%204711 50%25s OFF" + std::string(16, ' ')),
      state.end());
}

// One chosen command is refused, by its whole text: the same code with other arguments is
// carried out, and the refusals end after their count.
TEST_F(MatrixControlTest, AChosenCommandIsRefusedByItsWholeText) {
  // A register reply: '+' 'C' at 1..2, the register at 6, '}' at 127.
  auto expectRegister = [](char reg, const std::string& reply) {
    // The length is checked before indexing; a failure here leaves only the lambda, and the test
    // goes on.
    ASSERT_EQ(128u, reply.size()) << reply;
    EXPECT_EQ(".+C", reply.substr(0, 3));
    EXPECT_EQ(reg, reply[6]);
  };
  // Register 4 shares code 27 yet passes without using up either refusal; the third read of
  // register 3 is accepted again.
  Control("refuse-command 2 273 ERRO-LEITURA");
  expectRegister('4', Ask("\x1b.274}"));
  EXPECT_EQ(".-0000ERRO-LEITURA}", Ask("\x1b.273}"));
  EXPECT_EQ(".-0000ERRO-LEITURA}", Ask("\x1b.273}"));
  expectRegister('3', Ask("\x1b.273}"));
  // Without a text of its own the refusal carries the default message.
  Control("refuse-command 1 28W");
  EXPECT_EQ(".-0000ERRO-COMANDO NAO PERMITIDO}", Ask("\x1b.28W}"));
  EXPECT_EQ((std::vector<std::string>{"%1B.274}", "%1B.273} (refused)", "%1B.273} (refused)", "%1B.273}",
                                      "%1B.28W} (refused)"}),
            Control("commands"));
}

}  // namespace
#endif
