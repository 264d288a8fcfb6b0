// The emulated MFD printer on a pseudo-terminal, driven by a small encoder of the tests' own:
// the wire (ACK before each reply frame, escapes, the library's ACK and NAK), the reply header,
// register reads, a sale with its counters and totals, readings as data blocks, and the faults.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"

namespace {

using emulator::MfdWire;
using emulator::PtyPort;

// The library's side of the cable, written here without the emulator's encoder.
class Line {
 public:
  explicit Line(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
      termios raw;
      tcgetattr(fd_, &raw);
      cfmakeraw(&raw);
      tcsetattr(fd_, TCSANOW, &raw);
    }
  }
  ~Line() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  bool HungUp() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 200) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
  }

  void Raw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<size_t>(n);
      else
        usleep(1000);
    }
  }

  // STX, body with DLE escapes, ETX, the low byte of the sum of all those bytes as sent.
  static std::string Frame(const std::string& body, bool spoil = false) {
    static const std::string kEscaped("\x02\x03\x04\x05\x06\x10\x11\x13\x15\x18\x1B", 11);
    std::string line = "\x02";
    for (char c : body) {
      if (kEscaped.find(c) != std::string::npos) {
        line += '\x10';
        line += static_cast<char>(c | 0x80);
      } else {
        line += c;
      }
    }
    line += '\x03';
    unsigned sum = 0;
    for (char c : line) sum += static_cast<unsigned char>(c);
    line += static_cast<char>((sum + (spoil ? 1 : 0)) & 0xFF);
    return line;
  }

  void Send(const std::string& body) { Raw(Frame(body)); }

  // Everything that comes within ms, stopping early after quietMs without a byte.
  std::string Read(uint32_t ms, uint32_t quietMs = 150) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto lastByte = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 10);
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        lastByte = std::chrono::steady_clock::now();
      } else if (!got.empty() &&
                 std::chrono::steady_clock::now() - lastByte > std::chrono::milliseconds(quietMs)) {
        break;
      }
    }
    return got;
  }

  // Reads reply frames, acknowledging each, until a frame whose kind byte (offset 3) is '+' or
  // '-' arrives or ms pass. Returns the unescaped bodies; *raw gets every byte that came.
  std::vector<std::string> Exchange(const std::string& body, uint32_t ms = 2000, std::string* raw = nullptr) {
    Send(body);
    return Collect(ms, raw);
  }
  std::vector<std::string> Collect(uint32_t ms = 2000, std::string* raw = nullptr) {
    std::vector<std::string> bodies;
    std::string all, pending;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 10);
      char buffer[4096];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      all.append(buffer, static_cast<size_t>(n));
      pending.append(buffer, static_cast<size_t>(n));
      bool done = false;
      for (;;) {
        size_t stx = pending.find('\x02');
        if (stx == std::string::npos) {
          pending.clear();
          break;
        }
        size_t etx = pending.find('\x03', stx);
        if (etx == std::string::npos || etx + 1 >= pending.size()) {
          pending.erase(0, stx);
          break;
        }
        std::string frameBody;
        for (size_t i = stx + 1; i < etx; ++i) {
          if (pending[i] == '\x10' && i + 1 < etx) {
            frameBody += static_cast<char>(pending[++i] & 0x7F);
          } else {
            frameBody += pending[i];
          }
        }
        pending.erase(0, etx + 2);
        Raw("\x06");
        bodies.push_back(frameBody);
        if (frameBody.size() > 3 && (frameBody[3] == '+' || frameBody[3] == '-')) done = true;
      }
      if (done) break;
    }
    if (raw) *raw = all;
    return bodies;
  }

 private:
  int fd_ = -1;
};

const std::string kStatus("\x80\x80\x80\x80\x80", 5);

class MfdEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(port_.Open(&error)) << error;
    wire_.reset(new MfdWire(&port_));
    ASSERT_TRUE(wire_->Start());
    line_.reset(new Line(port_.SlavePath()));
    ASSERT_TRUE(line_->Ok());
  }
  void TearDown() override {
    line_.reset();
    if (wire_) wire_->Stop();
    port_.Close();
  }
  // The final reply of a command: its last body.
  std::string Run(const std::string& body) {
    std::vector<std::string> replies = line_->Exchange(body);
    return replies.empty() ? std::string() : replies.back();
  }

  PtyPort port_;
  std::unique_ptr<MfdWire> wire_;
  std::unique_ptr<Line> line_;
};

TEST_F(MfdEmulatorTest, AcknowledgesTheCommandThenSendsTheFramedReplyEchoingTheSequence) {
  std::string raw;
  line_->Exchange("001", 2000, &raw);
  // ACK; STX "001+0000AC" five status bytes ETX and the sum 0x485 of STX..ETX -> 0x85.
  EXPECT_EQ(std::string("\x06\x02"
                        "001+0000AC\x80\x80\x80\x80\x80\x03\x85",
                        19),
            raw);

  // Sequence characters of link B (0x80 and up) and '*' come back as they went.
  EXPECT_EQ(std::string("\x80"
                        "46+0000AC",
                        10) +
                kStatus,
            Run("\x80"
                "46"));
  EXPECT_EQ("*40+0000AC" + kStatus, Run("*40"));
  EXPECT_EQ((std::vector<std::string>{"001",
                                      "\x80"
                                      "46",
                                      "*40"}),
            wire_->Commands());
  // Opening the drawer shows in status byte 0, bit 2.
  EXPECT_EQ(std::string("111+0000AC\x84\x80\x80\x80\x80", 15), Run("111"));
}

TEST_F(MfdEmulatorTest, EscapesControlBytesInsideReplyFrames) {
  // A refusal carries the chosen code and status bytes; a control byte inside the data of a
  // reply goes as DLE and the byte with bit 7 set.
  const uint8_t status[5] = {0x86, 0x80, 0x80, 0x80, 0x80};
  wire_->RefuseNext(1, 7, status);
  std::string raw;
  line_->Exchange(
      "\x82"
      "01",
      2000, &raw);
  EXPECT_EQ(std::string("\x06\x02\x82"
                        "01-0007AA\x86\x80\x80\x80\x80\x03",
                        18),
            raw.substr(0, 18));
  wire_->WithPrinter([](emulator::MfdPrinter& p) {
    p.MutableState().applicationId = std::string("A\x15Z");
    return 0;
  });
  std::string raw2;
  line_->Exchange("034|N2", 2000, &raw2);
  EXPECT_NE(std::string::npos, raw2.find(std::string("A\x10\x95Z", 4)));
}

TEST_F(MfdEmulatorTest, AnswersTheDetectionProbeWithOneHundredTwentyEightCharacters) {
  line_->Raw("\x1B.271}");
  std::string got = line_->Read(1000);
  ASSERT_EQ(129u, got.size());
  EXPECT_EQ('\x1B', got[0]);
  std::string frame = got.substr(1);
  EXPECT_EQ(".+C", frame.substr(0, 3));
  EXPECT_EQ('1', frame[6]);
  EXPECT_EQ('}', frame[127]);
  EXPECT_FALSE(frame[124] >= 'A' && frame[124] <= 'F');  // the MFD family
  EXPECT_EQ(127u, frame.find('}'));
}

TEST_F(MfdEmulatorTest, HonoursTheLibrarysChecksumAckAndNak) {
  // A command frame with a wrong checksum is answered NAK and not run.
  line_->Raw(Line::Frame("001", true));
  EXPECT_EQ("\x15", line_->Read(500));
  EXPECT_TRUE(wire_->Commands().empty());

  // A NAK of the reply brings the same frame again; silence brings it again after a second.
  line_->Send("001");
  std::string first = line_->Read(500);
  ASSERT_EQ(std::string("\x06\x02"
                        "001+0000AC\x80\x80\x80\x80\x80\x03\x85",
                        19),
            first);
  line_->Raw("\x15");
  EXPECT_EQ(first.substr(1), line_->Read(500));
  std::string again = line_->Read(1600, 300);
  EXPECT_EQ(first.substr(1), again);
  line_->Raw("\x06");
  EXPECT_TRUE(wire_->WaitIdle(500));
  EXPECT_EQ(1, wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().coo; }));
}

TEST_F(MfdEmulatorTest, ReadsRegistersOneReplyPerTokenThenTheFinalReply) {
  std::vector<std::string> replies = line_->Exchange(
      "\x80"
      "34|I1J2U4N4");
  ASSERT_EQ(5u, replies.size());
  EXPECT_EQ(std::string("\x80"
                        "34I0001",
                        8) +
                "LIAISON              IF QM EMULADA 1      ECF-IF  EM010000000000000001           G",
            replies[0]);
  EXPECT_EQ(std::string("\x80"
                        "34J0002",
                        8) +
                "01.00.05                      ",
            replies[1]);
  EXPECT_EQ(std::string("\x80"
                        "34U0004",
                        8) +
                "051100",
            replies[2]);
  // payment methods 2 of 20, 30 non-fiscal, 20 reports, 3 of 16 ICMS and 1 of 16 ISS rates.
  EXPECT_EQ(std::string("\x80"
                        "34N0004",
                        8) +
                "0220003000200316011"
                "6SSS S",
            replies[3]);
  EXPECT_EQ(std::string("\x80"
                        "34+0000AA",
                        10) +
                kStatus,
            replies[4]);

  // Q and T without a number list the items; an empty selection gives the final reply alone.
  EXPECT_EQ((std::vector<std::string>{"034Q0000", "034T0000", "034+0000AA" + kStatus}),
            line_->Exchange("034|QT"));
  EXPECT_EQ(std::vector<std::string>{"034+0000AA" + kStatus}, line_->Exchange("034"));
}

TEST_F(MfdEmulatorTest, RegisterWidthsFollowTheirMasks) {
  struct Case {
    char letter;
    int mask;
    size_t width;
  } cases[] = {{'A', 1, 46},
               {'A', 2, 84},
               {'A', 4, 54},
               {'B', 1, 14},
               {'B', 14, 2 * 35},
               {'C', 1, 39},
               {'C', 14, 2 * 37},
               {'D', 1, 156},
               {'D', 14, 3 * 19},
               {'E', 15, 156 + 19},
               {'F', 3, 30},
               {'G', 64, 135},
               {'H', 15, 33 + 12 + 423 + 6},
               {'I', 63, 82 + 95 + 16 + 21 + 15 + 45},
               {'J', 2, 30},
               {'K', 2, 11},
               {'L', 1, 77},
               {'L', 2, 167},
               {'L', 4, 22},
               {'L', 8, 8},
               {'L', 16, 2 * 13},
               {'N', 7, 21 + 121 + 25},
               {'O', 0, 57},
               {'o', 0, 81},
               {'R', 3, 96},
               {'S', 0, 200},
               {'U', 7, 70 + 32 + 6}};
  emulator::MfdPrinter printer;
  for (const Case& c : cases) {
    EXPECT_EQ(c.width, printer.RegisterData(c.letter, c.mask).size()) << c.letter << c.mask;
  }
}

// Register C bit 4 gives each non-fiscal totaliser's table entry from its start: the sign byte
// ('-' an outgoing, '+' an income), then the name, 20 characters in all.
TEST_F(MfdEmulatorTest, NonFiscalNamesBeginWithTheirSign) {
  emulator::MfdPrinter printer;
  EXPECT_EQ(
      "-Sangria            "
      "+Suprimento         ",
      printer.RegisterData('C', 4));
}

// The change of each receipt goes to the day's change total of register B bit 1; register L
// bit 1 keeps the last receipt's own change in its fifth amount.
TEST_F(MfdEmulatorTest, TheDaysChangeSumsTheReceiptsChange) {
  emulator::MfdPrinter printer;
  const auto run = [&printer](const std::string& body) {
    const std::string text = "0" + body;
    return printer.Execute(emulator::Bytes(text.begin(), text.end()));
  };
  for (const char* paid : {"10,00", "20,00"}) {
    run("01");
    run("02|1|001|7,50|UN|T18,00|ARROZ");
    run(std::string("06|01|") + paid + "|");
    run("07||0");
  }
  // 2,50 and 12,50 of change.
  EXPECT_EQ("00000000001500", printer.RegisterData('B', 1));
  EXPECT_EQ("0000000001250", printer.RegisterData('L', 1).substr(12 + 4 * 13, 13));
  run("16");
  EXPECT_EQ("00000000000000", printer.RegisterData('B', 1));
}

TEST_F(MfdEmulatorTest, SaleKeepsCountersTotalsAndRegistersConsistent) {
  const std::string ok = "+0000";
  EXPECT_EQ("001+0000AC" + kStatus, Run("001"));
  EXPECT_EQ("102+0000AC" + kStatus, Run("102|1|001|10,00|UN|T18,00|ARROZ"));
  EXPECT_EQ("202+0000AC" + kStatus, Run("202|2,5|002|4,00|KG|T07,00|FEIJAO"));
  EXPECT_EQ("302+0000AC" + kStatus, Run("302|1|003|0,125|UN|F1|BALA|A"));  // 0,125 rounds to 0,12
  EXPECT_EQ("404+0000AC" + kStatus, Run("404|1,00|1"));                    // discount on item 1
  EXPECT_EQ("503+0000AC" + kStatus, Run("503|0,50|2"));                    // surcharge on item 2
  EXPECT_EQ("664+0000AC" + kStatus, Run("664"));
  EXPECT_EQ("707-0001AC" + kStatus, Run("707||0"));  // not paid yet
  EXPECT_EQ("806+0000AC" + kStatus, Run("806|01|10,00|"));
  EXPECT_EQ("906+0000AC" + kStatus, Run("906|02|10,00|"));
  // Paid, not closed: the receipt's kind and phase 3 with its COO, three items, then the sales,
  // the subtotal, nothing still to pay, the amount paid and the change.
  std::vector<std::string> paid = line_->Exchange("a34|L1");
  ASSERT_EQ(2u, paid.size());
  EXPECT_EQ(
      "a34L0001"
      "C3000001"
      "0003"
      "0000000001962"
      "0000000001962"
      "0000000000000"
      "0000000002000"
      "0000000000038",
      paid[0]);
  EXPECT_EQ(":07+0000AA" + kStatus, Run(":07||0"));

  std::vector<std::string> r = line_->Exchange(";34|A5B9D3L1");
  ASSERT_EQ(5u, r.size());
  EXPECT_EQ(
      ";34A0005"
      "000000000000002062"
      "00000000001950"
      "00000000002062"
      "0"
      "001"
      "0000"
      "000000"
      "000000"
      "000001"
      "000000"
      "000001"
      "0000"
      "0000"
      "0000"
      "0000",
      r[0]);
  EXPECT_EQ(
      ";34B0009"
      "00000000000038"
      "0000000001000"
      "0000000001000",
      r[1]);
  EXPECT_EQ(
      ";34D0003"
      "0000000000050"
      "0000000000100"
      "0000000000000"
      "0000000000012"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000900"
      "0000000000000"
      "0000000001050",
      r[2]);
  EXPECT_EQ(
      ";34L0001"
      "A0      0003"
      "0000000001962"
      "0000000001962"
      "0000000000000"
      "0000000002000"
      "0000000000038",
      r[3]);
  // Item 3 as register Q gives it: code, quantity 1,000, unit price, discount, net total.
  std::vector<std::string> q = line_->Exchange("<34|Q3");
  ASSERT_EQ(2u, q.size());
  EXPECT_EQ(
      "<34Q0003"
      "003                       "
      "00001000"
      "000000000012"
      "000000000000"
      "000000000012",
      q[0]);
}

TEST_F(MfdEmulatorTest, RefusesCommandsOutOfPhaseAndCancelsTheOpenReceipt) {
  EXPECT_EQ("002-0001AA" + kStatus, Run("002|1|001|1,00|UN|T18,00|X"));  // no receipt open
  EXPECT_EQ("101+0000AC" + kStatus, Run("101"));
  EXPECT_EQ("201-0001AC" + kStatus, Run("201"));                         // already open
  EXPECT_EQ("302-0002AC" + kStatus, Run("302|1|001|1,00|UN|T99,00|X"));  // rate not programmed
  EXPECT_EQ("402+0000AC" + kStatus, Run("402|1|001|1,00|UN|T18,00|X"));
  // The other forms of a rate: its four digits and its two-digit index.
  EXPECT_EQ("402+0000AC" + kStatus, Run("402|1|002|2,00|UN|T1200|Y"));
  EXPECT_EQ("402+0000AC" + kStatus, Run("402|1|003|3,00|UN|03|Z"));
  EXPECT_EQ("402-0002AC" + kStatus, Run("402|1|004|3,00|UN|04|W"));
  EXPECT_EQ("505+0000AC" + kStatus + "003", Run("505"));
  EXPECT_EQ("608+0000AA" + kStatus, Run("608"));
  std::vector<std::string> r = line_->Exchange("734|A4D2");
  ASSERT_EQ(3u, r.size());
  EXPECT_EQ(
      "734A0004"
      "0"
      "001"
      "0000"
      "000000"
      "000000"
      "000001"
      "000000"
      "000001"
      "0000"
      "0000"
      "0000"
      "0001",
      r[0]);
  EXPECT_EQ(
      "734D0002"
      "0000000000000"
      "0000000000000"
      "0000000000000",
      r[1]);
}

TEST_F(MfdEmulatorTest, ReadingComesBackAsDataBlocksThenTheEndNoticeAndTheFinalReply) {
  std::vector<std::string> r = line_->Exchange("015|TXT|CPWIN");
  ASSERT_GE(r.size(), 4u);
  std::string text;
  for (size_t i = 0; i + 2 < r.size(); ++i) {
    ASSERT_EQ("015>", r[i].substr(0, 4));
    EXPECT_EQ(static_cast<char>('0' + i), r[i][4]);  // the block character changes every block
    text += r[i].substr(5);
  }
  EXPECT_EQ("015!0228AA" + kStatus, r[r.size() - 2]);
  EXPECT_EQ("015+0000AA" + kStatus, r.back());
  EXPECT_NE(std::string::npos, text.find("LEITURA X"));
  EXPECT_NE(std::string::npos, text.find("acentua\xE7\xE3o"));  // single-byte text

  std::vector<std::string> rtf = line_->Exchange("115|RTF|CPWIN");
  ASSERT_GE(rtf.size(), 3u);
  EXPECT_EQ("{\\rtf1", rtf[0].substr(5, 6));
  // On paper: only the final reply.
  EXPECT_EQ(std::vector<std::string>{"215+0000AA" + kStatus}, line_->Exchange("215"));
}

TEST_F(MfdEmulatorTest, BusyAndOmittedRegistersAndTheRepeatedFrame) {
  wire_->BusyNext(2);
  EXPECT_EQ(std::vector<std::string>{"034-0193AA" + kStatus}, line_->Exchange("034|A4"));
  EXPECT_EQ(std::vector<std::string>{"134-0193AA" + kStatus}, line_->Exchange("134|A4"));
  EXPECT_EQ(2u, line_->Exchange("234|A4").size());

  wire_->OmitRegister('B', 1);
  std::vector<std::string> r = line_->Exchange("334|A4B1");
  ASSERT_EQ(2u, r.size());
  EXPECT_EQ("334A0004", r[0].substr(0, 8));
  EXPECT_EQ(3u, line_->Exchange("*34|A4B1").size());

  // The same frame twice (its ACK lost): answered again, run once.
  EXPECT_EQ("401+0000AC" + kStatus, Run("401"));
  EXPECT_EQ("401+0000AC" + kStatus, Run("401"));
  EXPECT_EQ(1, wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().coo; }));
  EXPECT_EQ("401 (repeat)", wire_->Commands().back());
}

// A frame whose ACK is lost on the way was run and answered; the library sends it again. Sent
// again, a numbered frame is answered as before and not run twice, but a frame numbered '*' is
// always run.
TEST_F(MfdEmulatorTest, LostAckRunsTheFrameAndOnlyAStarFrameRunsAgain) {
  auto items = [this] {
    return wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().items.size(); });
  };
  wire_->LoseAcks(1, 2);  // frames of command 02 only: the receipt opening keeps its ACK
  std::string raw;
  line_->Exchange("001", 2000, &raw);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ('\x06', raw[0]);
  line_->Exchange("102|1|001|1,00|UN|F1|ARROZ", 2000, &raw);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ('\x02', raw[0]);  // no ACK before the reply
  EXPECT_EQ(1u, items());
  EXPECT_EQ("102+0000", Run("102|1|001|1,00|UN|F1|ARROZ").substr(0, 8));
  EXPECT_EQ(1u, items());
  wire_->LoseAcks(1);
  line_->Exchange("*02|1|002|2,00|UN|F1|FEIJAO", 2000, &raw);
  EXPECT_EQ(2u, items());
  EXPECT_EQ("*02+0000", Run("*02|1|002|2,00|UN|F1|FEIJAO").substr(0, 8));
  EXPECT_EQ(3u, items());
  EXPECT_EQ((std::vector<std::string>{
                "001", "102|1|001|1,00|UN|F1|ARROZ (ack lost)", "102|1|001|1,00|UN|F1|ARROZ (repeat)",
                "*02|1|002|2,00|UN|F1|FEIJAO (ack lost)", "*02|1|002|2,00|UN|F1|FEIJAO"}),
            wire_->Commands());
}

TEST_F(MfdEmulatorTest, LineFaultsSilenceNoAckNakDelayAndThePulledCable) {
  wire_->DropAcks(1);
  line_->Send("001");
  EXPECT_EQ("", line_->Read(300));
  wire_->NakFrames(1);
  line_->Send("001");
  EXPECT_EQ("\x15", line_->Read(300));
  wire_->Silence(1);
  line_->Send("001");
  EXPECT_EQ("\x06", line_->Read(300));
  EXPECT_EQ((std::vector<std::string>{"001 (no ack)", "001 (nak)", "001 (silent)"}), wire_->Commands());
  EXPECT_EQ(0, wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().coo; }));

  wire_->SetReplyDelay(300);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ("101+0000AC" + kStatus, Run("101"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
  wire_->SetReplyDelay(0);

  wire_->PullCable(true);
  line_->Send("246");
  EXPECT_EQ("", line_->Read(300));
  wire_->PullCable(false);
  EXPECT_EQ("346+0000AC" + kStatus, Run("346"));

  wire_->SpoilChecksums(1);
  std::string raw;
  std::vector<std::string> r = line_->Exchange("446", 2000, &raw);
  // The spoiled frame was acknowledged by this simple client, so it is not sent again: its
  // checksum byte is one above the right one.
  ASSERT_EQ(1u, r.size());
  std::string good = Line::Frame("446+0000AC" + kStatus);
  EXPECT_EQ(static_cast<char>(good.back() + 1), raw.back());

  wire_->PowerCycle();
  EXPECT_EQ(2, wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().cro; }));
}

TEST_F(MfdEmulatorTest, ControlCommandsSetFaultsAndShowTheLogAndState) {
  emulator::MfdControlServer control(wire_.get(), "/nonexistent");
  EXPECT_EQ("ok\n", control.Execute("refuse 1 45 C080808080 1"));
  EXPECT_EQ(std::string("\x80"
                        "01-0045AA\xC0\x80\x80\x80\x80",
                        15),
            Run("\x80"
                "01"));
  EXPECT_EQ("ok\n", control.Execute("busy 1"));
  EXPECT_EQ(std::vector<std::string>{"034-0193AA" + kStatus}, line_->Exchange("034|A4"));
  EXPECT_EQ("ok\n", control.Execute("model D"));
  EXPECT_EQ("ok\nD\n",
            control.Execute("register I 1").substr(0, 3) + control.Execute("register I 1").substr(84, 2));
  EXPECT_EQ("ok\n%8001\n034|A4\n", control.Execute("commands"));
  EXPECT_EQ("ok\n2\n", control.Execute("wait-commands 1 10"));
  EXPECT_EQ("ok\ncoo 0\n", control.Execute("state").substr(0, 9));
  EXPECT_EQ("ok\n", control.Execute("capacities 10 15 5 8 4"));
  EXPECT_EQ("ok\n02100015000503080104SSS S\n", control.Execute("register N 4"));
  EXPECT_EQ(0u, control.Execute("capacities 10 15 5 8").find("error"));
  EXPECT_EQ(0u, control.Execute("bogus 1").find("error"));
  EXPECT_EQ(0u, control.Execute("refuse 1 45 C0").find("error"));
}

TEST_F(MfdEmulatorTest, HangUpIsSeenOnTheLineAndReconnectLinksANewPseudoTerminal) {
  char folder[] = "/tmp/mfd-emulator-test.XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  std::string link = std::string(folder) + "/com4";
  std::string error;
  ASSERT_TRUE(port_.LinkAt(link, &error)) << error;
  line_.reset(new Line(link));
  ASSERT_TRUE(line_->Ok());
  EXPECT_EQ("046+0000AA" + kStatus, Run("046"));

  wire_->HangUp();
  EXPECT_TRUE(line_->HungUp());
  EXPECT_NE(0, access(link.c_str(), F_OK));  // the port is gone while the cable is out

  ASSERT_TRUE(wire_->Reconnect(&error)) << error;
  line_.reset(new Line(link));
  ASSERT_TRUE(line_->Ok());
  EXPECT_EQ("146+0000AA" + kStatus, Run("146"));
  line_.reset();
  port_.Close();
  rmdir(folder);
}

TEST_F(MfdEmulatorTest, TheClosedReceiptCanBeCancelledOnceAndVouchersTakeTextLines) {
  EXPECT_EQ("001+0000AC" + kStatus, Run("001"));
  EXPECT_EQ("102+0000AC" + kStatus, Run("102|1|001|5,00|UN|T18,00|ITEM"));
  EXPECT_EQ("206+0000AC" + kStatus, Run("206|01|5,00|"));
  EXPECT_EQ("307+0000AA" + kStatus, Run("307||0"));
  EXPECT_EQ("408+0000AA" + kStatus, Run("408"));
  EXPECT_EQ("508-0001AA" + kStatus, Run("508"));  // once only
  std::vector<std::string> r = line_->Exchange("634|A4D3B8");
  ASSERT_EQ(4u, r.size());
  // COO 2 (the receipt and its cancellation), CCF 1, cancelled fiscal receipts 1.
  EXPECT_EQ(
      "634A0004"
      "0"
      "001"
      "0000"
      "000000"
      "000000"
      "000001"
      "000000"
      "000002"
      "0000"
      "0000"
      "0000"
      "0001",
      r[0]);
  EXPECT_EQ(
      "634D0003"
      "0000000000000"
      "0000000000000"
      "0000000000500"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000"
      "0000000000000",
      r[1]);
  EXPECT_EQ(
      "634B0008"
      "0000000000000"
      "0000000000000",
      r[2]);

  // A credit or debit voucher is a document that takes text lines; without one they are refused.
  EXPECT_EQ("725-0001AA" + kStatus, Run("725|TEXTO"));
  EXPECT_EQ("850+0000AG" + kStatus, Run("850|02|5,00|1"));
  EXPECT_EQ("925+0000AG" + kStatus, Run("925|TEXTO"));
  EXPECT_EQ(":07+0000AA" + kStatus, Run(":07||0"));
  EXPECT_EQ(1, wire_->WithPrinter([](emulator::MfdPrinter& p) { return p.State().cdc; }));
}

TEST_F(MfdEmulatorTest, AckCanStopsTheDataBlocksOfAReading) {
  line_->Send("015|TXT|CPWIN");
  std::string first = line_->Read(500);  // ACK and the first block, not yet acknowledged
  ASSERT_GT(first.size(), 6u);
  EXPECT_EQ(std::string("\x06\x02"
                        "015>0",
                        7),
            first.substr(0, 7));
  line_->Raw("\x06\x18");
  std::vector<std::string> rest = line_->Collect();
  ASSERT_EQ(2u, rest.size());
  EXPECT_EQ("015!0228AA" + kStatus, rest[0]);
  EXPECT_EQ("015+0000AA" + kStatus, rest[1]);
}

}  // namespace
#endif
