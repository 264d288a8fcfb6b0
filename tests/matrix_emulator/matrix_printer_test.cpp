// The emulated dot-matrix printer on a pseudo-terminal, driven with literal bytes: ESC '.'
// commands in, '.' ... '}' reply frames out; the command counter, busy and refused commands,
// the block transfer of a reading, the detection answer, the two families and the line faults.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "emulator/matrix_wire.h"

namespace {

using emulator::MatrixPrinter;
using emulator::MatrixWire;
using emulator::PtyPort;
using Clock = std::chrono::steady_clock;

// The library's side of the cable, written here with nothing of the emulator's.
class Line {
 public:
  explicit Line(const std::string& path, speed_t speed = B9600) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ >= 0) {
      termios raw;
      tcgetattr(fd_, &raw);
      cfmakeraw(&raw);
      cfsetispeed(&raw, speed);
      cfsetospeed(&raw, speed);
      tcsetattr(fd_, TCSANOW, &raw);
    }
  }
  ~Line() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }

  void Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<size_t>(n);
      else
        usleep(1000);
    }
  }

  // Bytes that come within ms, ending early once `frames` closing '}' came.
  std::string Read(uint32_t ms, int frames = 1) {
    std::string got;
    int closed = 0;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end && closed < frames) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
      char buffer[512];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) {
        got += buffer[i];
        if (buffer[i] == '}') ++closed;
      }
    }
    return got;
  }

  // One command and its reply.
  std::string Ask(const std::string& command, uint32_t ms = 2000) {
    Write(command);
    return Read(ms);
  }

 private:
  int fd_ = -1;
};

const std::string kEsc = "\x1b";

// 28 December 2026, 14:30 on the printer's clock.
time_t FixedClock() {
  tm parts = {};
  parts.tm_mday = 28;
  parts.tm_mon = 11;
  parts.tm_year = 126;
  parts.tm_hour = 14;
  parts.tm_min = 30;
  parts.tm_isdst = -1;
  return mktime(&parts);
}

// A status read of a printer with no document: the counter at 2..5, the fields of the status
// read one by one.
std::string IdleStatus(const std::string& count, char letter = 'C', const std::string& title = "        ") {
  return std::string(".+") + count +  // 0..5: '.', '+', the command counter
         "000" +                      // 6..8: number of the last item
         letter +                     // 9: document state letter
         title +                      // 10..17: title
         "00" + "0" +                 // 18..19: the two indicators; 20
         "000000000000" +             // 21..32: amount A
         "000000000000" +             // 33..44: amount P
         "0" +                        // 45: '@' only in fiscal state 4
         "281226" + "1430" + "n" +    // 46..51 date DDMMYY, 52..55 time HHMM, 56 daylight saving
         std::string(35, '0') +       // 57..91
         "001" + "00" +               // 92..94: number of the fiscal printer in the shop; 95..96
         "000000000000" +             // 97..108: amount B
         "000000000000" +             // 109..120: amount C
         "0" + "N" + "N" + "N" +      // 121; 122 'F'/'S' fiscal states 2/1; 123 'S' state 3; 124
         "00}";                       // 125, 126, '}' at 127
}

class MatrixPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(emulator::MatrixConfig()); }
  void Start(const emulator::MatrixConfig& config) {
    std::string error;
    ASSERT_TRUE(pty_.Open(&error)) << error;
    wire_.reset(new MatrixWire(&pty_, config));
    wire_->WithPrinter([](MatrixPrinter& p) {
      p.MutableState().clockFrozen = true;
      p.MutableState().frozenClock = FixedClock();
      return 0;
    });
    ASSERT_TRUE(wire_->Start());
    line_.reset(new Line(pty_.SlavePath()));
    ASSERT_TRUE(line_->Ok());
  }
  void TearDown() override {
    line_.reset();
    wire_->Stop();
    pty_.Close();
  }
  template <typename F>
  auto Printer(F f) -> decltype(f(*static_cast<MatrixPrinter*>(nullptr))) {
    return wire_->WithPrinter(f);
  }
  emulator::MatrixState State() {
    return Printer([](MatrixPrinter& p) { return p.State(); });
  }

  PtyPort pty_;
  std::unique_ptr<MatrixWire> wire_;
  std::unique_ptr<Line> line_;
};

// An item sale field by field: code (13), quantity (7, three decimals), unit price (9, two
// decimals), total (12), description (24), tax field (3).
std::string Item(const std::string& quantity, const std::string& price, const std::string& total,
                 const std::string& tax = "T01") {
  return kEsc + ".01" + "0000000000123" + quantity + price + total + "CAFE EXPRESSO" + std::string(11, ' ') +
         tax + "}";
}

TEST_F(MatrixPrinterTest, ACommandIsAnsweredOnlyAfterItsClosingBrace) {
  line_->Write(kEsc + ".28");
  EXPECT_EQ("", line_->Read(300));
  line_->Write("}");
  EXPECT_EQ(IdleStatus("0000"), line_->Read(2000));
  EXPECT_EQ(std::vector<std::string>{kEsc + ".28}"}, wire_->Commands());
}

TEST_F(MatrixPrinterTest, BytesOutsideACommandAreIgnored) {
  // The detection's ACK, noise, an ESC without its '.', then a command.
  line_->Write("\x06xyz" + kEsc + "Q" + kEsc + ".17" + std::string(20, ' ') + "}");
  EXPECT_EQ(".+0001}", line_->Read(2000));
  EXPECT_EQ(std::vector<std::string>{kEsc + ".17" + std::string(20, ' ') + "}"}, wire_->Commands());
}

// The counter as the driver keeps its copy: the receipt opening and the cancellation start it
// at 1, sales, payments and the closing add one, the queries leave it.
TEST_F(MatrixPrinterTest, ASaleRunsAndTheCounterFollowsEachCommand) {
  struct Step {
    std::string command, reply;
  };
  const Step steps[] = {
      {kEsc + ".17" + std::string(20, ' ') + "}", ".+0001}"},
      {Item("0001000", "000000250", "000000000250"), ".+0002}"},
      {Item("0002000", "000000100", "000000000200"), ".+0003}"},
      // 2 x 1,00 is not 3,00
      {Item("0002000", "000000100", "000000000300"), ".-0003ERRO-QUANT X UNIT. DIFERENTE}"},
      {Item("0001000", "000000100", "000000000100", "T09"), ".-0003ERRO-INDICADOR TRIB. INVALIDO}"},
      {kEsc + ".23}", ".+P110.+0003}"},
      {kEsc + ".42}", ".+G001}"},
      {kEsc + ".12}", ".-0003ERRO-CUPOM NAO TOTALIZADO}"},
      {kEsc + ".1001000000000300}", ".+0004}"},
      {kEsc + ".1002000000000200}", ".+0005}"},
      {kEsc + ".1001000000000100}", ".-0005ERRO-DEVE ENCERRAR}"},
      {kEsc + ".12}", ".+0006}"},
      {kEsc + ".05}", ".+0001}"},
  };
  for (const Step& s : steps) EXPECT_EQ(s.reply, line_->Ask(s.command)) << s.command.substr(1);
  emulator::MatrixState st = State();
  EXPECT_EQ(2, st.coo);  // the receipt and the cancellation of it once closed
  EXPECT_EQ(1, st.ccf);
  EXPECT_EQ(450, st.grandTotal);
  EXPECT_EQ(450, st.cancellations);
  EXPECT_EQ(1, st.cancelledReceipts);
  EXPECT_EQ(300, st.paymentTotals[0]);
  EXPECT_EQ(200, st.paymentTotals[1]);
}

TEST_F(MatrixPrinterTest, TheStatusReadShowsTheReceiptUnderWay) {
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  line_->Ask(Item("0001500", "000000200", "000000000300"));  // 1,5 x 2,00
  // 6..8 one item, 'P' at 9, " VENDAS ", 18..19 the last command (01); A = P = B = 3,00.
  const std::string open = std::string(".+0002") + "001" + "P" + " VENDAS " + "01" + "0" + "000000000300" +
                           "000000000300" + "0" + "281226" + "1430" + "n" + std::string(35, '0') + "001" +
                           "00" + "000000000300" + "000000000000" + "0NNN00}";
  EXPECT_EQ(open, line_->Ask(kEsc + ".28}"));
  line_->Ask(kEsc + ".1001000000000100}");
  // A payment of 1,00: the command 10 at 18..19, B the 2,00 still due.
  const std::string paying = std::string(".+0003") + "001" + "P" + " VENDAS " + "10" + "0" + "000000000300" +
                             "000000000300" + "0" + "281226" + "1430" + "n" + std::string(35, '0') + "001" +
                             "00" + "000000000200" + "000000000000" + "0NNN00}";
  EXPECT_EQ(paying, line_->Ask(kEsc + ".28}"));
  line_->Ask(kEsc + ".1001000000000200}");
  line_->Ask(kEsc + ".12}");
  // Closed by command 12: 'C', the last receipt's subtotal stays in A.
  const std::string closed = std::string(".+0005") + "001" + "C" + " VENDAS " + "12" + "0" + "000000000300" +
                             "000000000000" + "0" + "281226" + "1430" + "n" + std::string(35, '0') + "001" +
                             "00" + "000000000000" + "000000000000" + "0NNN00}";
  EXPECT_EQ(closed, line_->Ask(kEsc + ".28}"));
}

TEST_F(MatrixPrinterTest, ItemDiscountAndCancellationFollowTheFamilyForms) {
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  line_->Ask(Item("0001000", "000001000", "000000001000"));
  struct Step {
    std::string command, reply;
  };
  const Step steps[] = {
      // R-6400: percentage (4) and amount (12); 10 % of 10,00 is 1,00.
      {kEsc + ".02" + "1000" + "000000000200" + "}", ".-0002ERRO-DESC: VALOR INVALIDO}"},
      {kEsc + ".02" + std::string(10, ' ') + "000000000100" + "}",
       ".-0002ERRO- PARAMETROS DO COMANDO INVALIDOS}"},
      {kEsc + ".02" + "1000" + "000000000100" + "}", ".+0003}"},
      {kEsc + ".02" + "0000" + "000000000100" + "}", ".-0003ERRO-DESCONTO REPETIDO}"},
      {kEsc + ".04002}", ".-0003ERRO-ITEM INEXISTE}"},
      {kEsc + ".04}", ".+0004}"},
      {kEsc + ".04001}", ".-0004ERRO-CANC: NAO HOUVE LANCAMENTO}"},
  };
  for (const Step& s : steps) EXPECT_EQ(s.reply, line_->Ask(s.command)) << s.command.substr(1);
  EXPECT_EQ(900, State().cancellations);
}

TEST_F(MatrixPrinterTest, ABusyPrinterAnswersBusyAndCarriesNothingOut) {
  Printer([](MatrixPrinter& p) {
    p.BusyNext(2);
    return 0;
  });
  const std::string open = kEsc + ".17" + std::string(20, ' ') + "}";
  // '-' 'P' at 1..2, '.' '+' at 6..7, the counter at 8..11, '}' at 12.
  EXPECT_EQ(".-P000.+0000}", line_->Ask(open));
  EXPECT_EQ(".-P000.+0000}", line_->Ask(open));
  EXPECT_EQ(emulator::MatrixDocument::kNone, State().document);
  EXPECT_EQ(".+0001}", line_->Ask(open));
  EXPECT_EQ((std::vector<std::string>{open + " (busy)", open + " (busy)", open}), wire_->Commands());
  EXPECT_EQ(1, State().coo);
}

TEST_F(MatrixPrinterTest, RefusalsComeOnceOrTwiceAndOnlyForTheCommandAsked) {
  const std::string open = kEsc + ".17" + std::string(20, ' ') + "}";
  Printer([](MatrixPrinter& p) {
    p.RefuseNext(2, "");
    return 0;
  });
  EXPECT_EQ(".-0000ERRO-COMANDO NAO PERMITIDO}", line_->Ask(open));
  EXPECT_EQ(".-0000ERRO-COMANDO NAO PERMITIDO}", line_->Ask(open));
  EXPECT_EQ(".+0001}", line_->Ask(open));
  Printer([](MatrixPrinter& p) {
    p.RefuseNext(1, "^DESLIGUE O ECF", 1);
    return 0;
  });
  EXPECT_EQ(".+P110.+0001}", line_->Ask(kEsc + ".23}"));
  EXPECT_EQ(".-0001^DESLIGUE O ECF}", line_->Ask(Item("0001000", "000000100", "000000000100")));
  EXPECT_EQ(".+0002}", line_->Ask(Item("0001000", "000000100", "000000000100")));
  EXPECT_EQ(1u, State().items.size());
}

class MatrixTransferTest : public MatrixPrinterTest {
 protected:
  void SetUp() override {
    MatrixPrinterTest::SetUp();
    Printer([](MatrixPrinter& p) {
      p.AddReadingLine("LEITURA X");
      p.AddReadingLine("GT: 12,34");
      p.AddReadingLine("FIM");
      return 0;
    });
  }
};

TEST_F(MatrixTransferTest, BlocksAreNumberedFromOneAndEndWithTheEndFrame) {
  EXPECT_EQ(".+0001LEITURA X}", line_->Ask(kEsc + ".13#}"));
  EXPECT_EQ(".+0002GT: 12,34}", line_->Ask(kEsc + ".++}"));
  EXPECT_EQ(".+0003FIM}", line_->Ask(kEsc + ".++}"));
  EXPECT_EQ(".]}", line_->Ask(kEsc + ".++}"));
  EXPECT_EQ(".-0001ERRO-COMANDO INVALIDO}", line_->Ask(kEsc + ".++}"));  // no reading under way
  EXPECT_EQ(0, State().coo);  // a reading into a file prints nothing
}

TEST_F(MatrixTransferTest, EveryReadingCommandTransfersWithItsHashMark) {
  for (const char* command : {".13#}", ".1500010010#}", ".16010126311226#}", ".18#}"}) {
    EXPECT_EQ(".+0001LEITURA X}", line_->Ask(kEsc + command)) << command;
    EXPECT_EQ(".]}", line_->Ask(kEsc + ".41N}"));
  }
}

TEST_F(MatrixTransferTest, TheAbortEndsTheReading) {
  EXPECT_EQ(".+0001LEITURA X}", line_->Ask(kEsc + ".18#}"));
  EXPECT_EQ(".]}", line_->Ask(kEsc + ".41N}"));
  EXPECT_EQ(".-0001ERRO-COMANDO INVALIDO}", line_->Ask(kEsc + ".++}"));
  EXPECT_FALSE(Printer([](MatrixPrinter& p) { return p.TransferActive(); }));
}

TEST_F(MatrixTransferTest, ARepeatedBlockComesForTheAskAfterIt) {
  Printer([](MatrixPrinter& p) {
    p.RepeatBlock(2);
    return 0;
  });
  std::string got = line_->Ask(kEsc + ".13#}");
  for (int i = 0; i < 4; ++i) got += line_->Ask(kEsc + ".++}");
  EXPECT_EQ(".+0001LEITURA X}.+0002GT: 12,34}.+0002GT: 12,34}.+0003FIM}.]}", got);
}

TEST_F(MatrixTransferTest, BusyAndNotReadyAnswersLeaveTheNextBlockWaiting) {
  EXPECT_EQ(".+0001LEITURA X}", line_->Ask(kEsc + ".13#}"));
  Printer([](MatrixPrinter& p) {
    p.BusyNext(1);
    p.NotReady(1);
    return 0;
  });
  EXPECT_EQ(".-P000.+0001}", line_->Ask(kEsc + ".++}"));
  EXPECT_EQ(".?}", line_->Ask(kEsc + ".++}"));
  EXPECT_EQ(".+0002GT: 12,34}", line_->Ask(kEsc + ".++}"));
}

TEST_F(MatrixTransferTest, ARefusedReadingSendsNoBlock) {
  Printer([](MatrixPrinter& p) {
    p.RefuseNext(1, "ERRO-INTERVALO NAO NUMERICO");
    return 0;
  });
  EXPECT_EQ(".-0000ERRO-INTERVALO NAO NUMERICO}", line_->Ask(kEsc + ".15AB01000#}"));
  EXPECT_EQ(".-0000ERRO-COMANDO INVALIDO}", line_->Ask(kEsc + ".++}"));
}

TEST_F(MatrixTransferTest, AReadingCannotStartWhileADocumentIsOpen) {
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  EXPECT_EQ(".-0001ERRO-DEVE ENCERRAR}", line_->Ask(kEsc + ".13#}"));
}

// The detection record ESC ".271}": ".+C" at 0..2, '1' at 6, the mechanism letter at 124 and
// '}' at 127; register '1' field by field.
std::string Register1(char mechanism, const std::string& coo = "0000", const std::string& ccf = "0000",
                      const std::string& gt = "00000000000000000",
                      const std::string& sales = "000000000000") {
  return std::string(".+C000") + "1" +  // 0..5, the register at 6
         "281226" +                     // 7..12: the printer's date
         coo + "C" + "0" +              // 13..16 COO; 17 'C': amounts with cents; 18
         gt + "0000" +                  // 19..35 grand total; 36..39
         "0000" + sales +               // 40..43 CRZ; 44..55 gross sales
         "0000" + "000000000000" +      // 56..59; 60..71 cancellations
         "0000" + "000000000000" +      // 72..75 cancelled receipts; 76..87
         "0000" + "000000000000" +      // 88..91; 92..103 discounts
         sales +                        // 104..115 ICMS sum
         "0000" + ccf +                 // 116..119 GNF; 120..123 CCF
         mechanism + "00}";             // 124 mechanism letter, 125, 126, '}' at 127
}

TEST_F(MatrixPrinterTest, TheDetectionRecordIsAnsweredAsADotMatrixPrinter) {
  std::string answer = line_->Ask(kEsc + ".271}");
  EXPECT_EQ(Register1('C'), answer);
  ASSERT_EQ(128u, answer.size());
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  line_->Ask(Item("0001000", "000000250", "000000000250"));
  EXPECT_EQ(Register1('C', "0001", "0001", "00000000000000250", "000000000250"), line_->Ask(kEsc + ".271}"));
  EXPECT_EQ(2, State().commandCount);  // the register reads left the counter
}

TEST_F(MatrixPrinterTest, TheFamiliesDifferInTheirReads) {
  // R-6400: transaction records B..F, the extended status w; no transaction: blank entries.
  EXPECT_EQ(".+B" + std::string(124, ' ') + "}", line_->Ask(kEsc + ".28B}"));
  EXPECT_EQ(".+w" + std::string(124, ' ') + "}", line_->Ask(kEsc + ".28W}"));
  // Register 'G': CRO at 15..18, the firmware version at 27..29.
  std::string g = line_->Ask(kEsc + ".27G}");
  ASSERT_EQ(128u, g.size());
  EXPECT_EQ("0001", g.substr(15, 4));
  EXPECT_EQ("2.1", g.substr(27, 3));
  EXPECT_EQ(".-0000ERRO- PARAMETROS DO COMANDO INVALIDOS}", line_->Ask(kEsc + ".27Z}"));
  TearDown();
  emulator::MatrixConfig r4200;
  r4200.family = emulator::MatrixFamily::kR4200;
  r4200.mechanism = 'B';
  r4200.firmware = "1.0";
  Start(r4200);
  EXPECT_EQ(".-0000ERRO-COMANDO INVALIDO}", line_->Ask(kEsc + ".28B}"));
  EXPECT_EQ(".-0000ERRO-COMANDO INVALIDO}", line_->Ask(kEsc + ".28W}"));
  EXPECT_EQ(Register1('B'), line_->Ask(kEsc + ".271}"));
  // The R-4200 discount form: ten blanks and the amount.
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  line_->Ask(Item("0001000", "000001000", "000000001000"));
  EXPECT_EQ(".-0002ERRO- PARAMETROS DO COMANDO INVALIDOS}",
            line_->Ask(kEsc + ".02" + "1000" + "000000000100}"));
  EXPECT_EQ(".+0003}", line_->Ask(kEsc + ".02" + std::string(10, ' ') + "000000000100}"));
}

TEST_F(MatrixPrinterTest, ProgrammingReadsCarryTheRegisterAndEndTheUserList) {
  std::string first = line_->Ask(kEsc + ".291}");
  ASSERT_EQ(128u, first.size());
  EXPECT_EQ(".+T", first.substr(0, 3));
  EXPECT_EQ('1', first[6]);
  EXPECT_EQ("LOJA EMULADA LTDA", first.substr(11, 17));
  std::string user = line_->Ask(kEsc + ".29H}");
  EXPECT_EQ("12.345.678/0001-90", user.substr(7, 18));
  // The second user is blank at 7..65: the list ends there.
  std::string none = line_->Ask(kEsc + ".29I}");
  EXPECT_EQ(".+T000I" + std::string(120, ' ') + "}", none);
}

TEST_F(MatrixPrinterTest, ALostReplyFollowsACommandCarriedOut) {
  wire_->LoseReplies(1);
  EXPECT_EQ("", line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}", 500));
  EXPECT_EQ(emulator::MatrixDocument::kReceipt, State().document);
  EXPECT_EQ(".+0001", line_->Ask(kEsc + ".28}").substr(0, 6));  // the counter shows it ran
  wire_->Silence(1);
  EXPECT_EQ("", line_->Ask(Item("0001000", "000000100", "000000000100"), 500));
  EXPECT_EQ(0u, State().items.size());  // this one never ran
  EXPECT_EQ(".+0002}", line_->Ask(Item("0001000", "000000100", "000000000100")));
  std::vector<std::string> commands = wire_->Commands();
  ASSERT_EQ(4u, commands.size());
  EXPECT_EQ(kEsc + ".17" + std::string(20, ' ') + "} (lost)", commands[0]);
  EXPECT_EQ(Item("0001000", "000000100", "000000000100") + " (silent)", commands[2]);
}

TEST_F(MatrixPrinterTest, LateRepliesAndGarbageBytes) {
  wire_->LateReplies(1, 400);
  auto start = Clock::now();
  EXPECT_EQ(".+P110.+0000}", line_->Ask(kEsc + ".23}"));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(390));
  wire_->Garbage(1, std::string("\xFF\x00\x13"
                                "AB",
                                5));
  EXPECT_EQ(std::string("\xFF\x00\x13"
                        "AB",
                        5) +
                ".+P110.+0000}",
            line_->Ask(kEsc + ".23}"));
  EXPECT_EQ(".+P110.+0000}", line_->Ask(kEsc + ".23}"));
}

TEST_F(MatrixPrinterTest, APulledCableHearsNothing) {
  wire_->PullCable(true);
  EXPECT_EQ("", line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}", 400));
  wire_->PullCable(false);
  EXPECT_EQ(".+0001}", line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}"));
  EXPECT_EQ(1u, wire_->Commands().size());
}

TEST_F(MatrixPrinterTest, AnotherLineSpeedIsNoise) {
  Line fast(pty_.SlavePath(), B19200);
  EXPECT_EQ("", fast.Ask(kEsc + ".271}", 400));
  wire_->SetSpeed(0);
  EXPECT_EQ(Register1('C'), fast.Ask(kEsc + ".271}"));
}

TEST_F(MatrixPrinterTest, TheReductionTakesThePrintersDateAndEndsTheDay) {
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  line_->Ask(Item("0001000", "000000250", "000000000250"));
  line_->Ask(kEsc + ".1001000000000250}");
  EXPECT_EQ(".-0003ERRO-DEVE ENCERRAR}", line_->Ask(kEsc + ".14N281226}"));
  line_->Ask(kEsc + ".12}");
  EXPECT_EQ(".-0004ERRO-DATA INFORMADA NAO CONFERE COM A DATA-ECF-CORRIGIR }",
            line_->Ask(kEsc + ".14N010524123000}"));
  EXPECT_EQ(".+0001}", line_->Ask(kEsc + ".14N281226143000}"));
  // Register '1': CRZ 0001 at 40..43, the day's gross sales back to zero, the grand total kept.
  std::string r1 = line_->Ask(kEsc + ".271}");
  ASSERT_EQ(128u, r1.size());
  EXPECT_EQ("0002", r1.substr(13, 4));
  EXPECT_EQ("00000000000000250", r1.substr(19, 17));
  EXPECT_EQ("0001", r1.substr(40, 4));
  EXPECT_EQ("000000000000", r1.substr(44, 12));
  EXPECT_EQ("REDUCAO ", line_->Ask(kEsc + ".28}").substr(10, 8));
}

// The reduction without a date takes the printer's own day; a second one finds the day reduced.
TEST_F(MatrixPrinterTest, TheReductionWithoutADateReducesThePrintersDay) {
  EXPECT_EQ(".-0000ERRO- PARAMETROS DO COMANDO INVALIDOS}", line_->Ask(kEsc + ".14N2812}"));
  EXPECT_EQ(".+0001}", line_->Ask(kEsc + ".14N}"));
  EXPECT_EQ("0001", line_->Ask(kEsc + ".271}").substr(40, 4));
  EXPECT_EQ(".-0001JA FEZ REDUCAO}", line_->Ask(kEsc + ".14N}"));
}

// Whatever the arguments, a command gets one frame: '.', then no '}' until the last character.
TEST(MatrixPrinterCommands, MalformedCommandsAreRefusedWithOneFrame) {
  const std::string open = kEsc + ".17" + std::string(20, ' ') + "}";
  const std::string bad[] = {
      kEsc + ".}",      kEsc + ".0}",
      kEsc + ".01}",    kEsc + ".01" + std::string(67, '9') + "}",
      kEsc + ".02}",    kEsc + ".03S}",
      kEsc + ".04AB}",  kEsc + ".07" + std::string(50, 'x') + "}",
      kEsc + ".10}",    kEsc + ".10" + std::string(95, '1') + "}",
      kEsc + ".1151}",  kEsc + ".14}",
      kEsc + ".14N12}", kEsc + ".19}",
      kEsc + ".27}",    kEsc + ".2712}",
      kEsc + ".28BB}",  kEsc + ".29}",
      kEsc + ".35}",    kEsc + ".36X}",
      kEsc + ".46}",    kEsc + ".99}",
      kEsc + ".AB}",    kEsc + ".+}",
      kEsc + ".++}",
  };
  for (bool withReceipt : {false, true}) {
    MatrixPrinter printer;
    if (withReceipt) printer.Execute(open);
    for (const std::string& command : bad) {
      std::vector<std::string> replies = printer.Execute(command);
      ASSERT_EQ(1u, replies.size()) << command.substr(1);
      const std::string& r = replies[0];
      ASSERT_GE(r.size(), 3u) << command.substr(1);
      EXPECT_EQ('.', r[0]) << command.substr(1);
      EXPECT_EQ(r.size() - 1, r.find('}')) << command.substr(1);
    }
  }
  // Not a command at all: nothing is answered.
  EXPECT_TRUE(MatrixPrinter().Execute(".28}").empty());
  EXPECT_TRUE(MatrixPrinter().Execute(kEsc + "28}").empty());
}

TEST_F(MatrixPrinterTest, TheClockCommandSetsThePrinterClock) {
  // HHMMSS DDMMYY
  EXPECT_EQ(".+0001}", line_->Ask(kEsc + ".35093000150327}"));
  EXPECT_EQ("1503270930", line_->Ask(kEsc + ".28}").substr(46, 10));
  EXPECT_EQ(".-0001ERRO-HORA INVALIDA}", line_->Ask(kEsc + ".35250000150327}"));
}

TEST_F(MatrixPrinterTest, AHungUpLineGoesAndComesBackWithThePrinterAsItWas) {
  line_->Ask(kEsc + ".17" + std::string(20, ' ') + "}");
  wire_->HangUp();
  std::string error;
  ASSERT_TRUE(wire_->Reconnect(&error)) << error;
  wire_->PowerCycle();
  line_.reset(new Line(pty_.SlavePath()));
  ASSERT_TRUE(line_->Ok());
  std::string g = line_->Ask(kEsc + ".27G}");
  ASSERT_EQ(128u, g.size());
  EXPECT_EQ("0002", g.substr(15, 4));            // CRO after the restart
  EXPECT_EQ('P', line_->Ask(kEsc + ".28}")[9]);  // the receipt is still open
}

// Position 124 of the status read: 'S' while a document is open that must be closed before
// any other command (a management report, a credit or debit voucher), 'N' otherwise.
TEST_F(MatrixPrinterTest, DocumentsThatMustBeClosedShowInTheStatusRead) {
  struct Step {
    std::string command, reply;
    char letter, statusChar;
    std::string title;
  };
  const Step steps[] = {
      {kEsc + ".13S}", ".+0001}", 'P', 'S', "LEIT. X "},
      {kEsc + ".17" + std::string(20, ' ') + "}", ".-0001ERRO-DEVE ENCERRAR}", 'P', 'S', "LEIT. X "},
      {kEsc + ".08}", ".+0002}", 'C', 'N', "LEIT. X "},
      {kEsc + ".1900" + std::string(28, ' ') + "}", ".+0001}", 'P', 'S', "N.FISCAL"},
      {kEsc + ".12}", ".+0002}", 'C', 'N', "N.FISCAL"},
      {kEsc + ".1901" + std::string(28, ' ') + "}", ".+0001}", 'P', 'N', "N.FISCAL"},
      {kEsc + ".0702" + "000000001000" + std::string(40, ' ') + "}", ".+0002}", 'P', 'N', "N.FISCAL"},
      {kEsc + ".12}", ".-0002ERRO-CUPOM NAO TOTALIZADO}", 'P', 'N', "N.FISCAL"},
      {kEsc + ".1001000000001000}", ".+0003}", 'P', 'N', "N.FISCAL"},
      {kEsc + ".12}", ".+0004}", 'C', 'N', "N.FISCAL"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.reply, line_->Ask(s.command)) << s.command.substr(1);
    std::string status = line_->Ask(kEsc + ".28}");
    ASSERT_EQ(128u, status.size());
    EXPECT_EQ(s.letter, status[9]) << s.command.substr(1);
    EXPECT_EQ(s.title, status.substr(10, 8)) << s.command.substr(1);
    EXPECT_EQ(s.statusChar, status[124]) << s.command.substr(1);
  }
  EXPECT_EQ(2, State().gnf);
  // The operation went to totaliser 2: register '7' carries its counter at 103..106 and its
  // amount at 107..118; a position without a name is refused.
  std::string r7 = line_->Ask(kEsc + ".277}");
  ASSERT_EQ(128u, r7.size());
  EXPECT_EQ("0000000000000000", r7.substr(87, 16));
  EXPECT_EQ("0001000000001000", r7.substr(103, 16));
  line_->Ask(kEsc + ".1901" + std::string(28, ' ') + "}");
  EXPECT_EQ(".-0001ERRO-PARCIAL INEXISTE}",
            line_->Ask(kEsc + ".0703" + "000000001000" + std::string(40, ' ') + "}"));
}

}  // namespace
#endif

// The receipt model beyond the items: the ISS register, the card transactions' pages, the
// programming data of the card method and of the additional receipt, the closing fields.
TEST(MatrixPrinterReceiptModel, TheIssRegisterTheCardPagesAndTheClosingFields) {
  emulator::MatrixConfig config;
  config.cardMethods = {3};
  config.additionalReceipt = true;
  MatrixPrinter printer(config);
  printer.MutableState().clockFrozen = true;
  printer.MutableState().frozenClock = FixedClock();
  auto ask = [&](const std::string& command) {
    const std::vector<std::string> replies = printer.Execute(command);
    return replies.empty() ? std::string() : replies.back();
  };
  EXPECT_EQ(".+0001}", ask(kEsc + ".17" + std::string(20, ' ') + "}"));
  EXPECT_EQ(".+0002}", ask(kEsc + ".01" + "0000000000777" + "0001000" + "000000400" + "000000000400" +
                           "SERVICO" + std::string(17, ' ') + "S04}"));
  EXPECT_EQ(".+0003}", ask(kEsc + ".02" + "0000" + "000000000040}"));
  EXPECT_EQ(".+0004}", ask(kEsc + ".01" + "0000000000888" + "0001000" + "000000200" + "000000000200" +
                           "LAVAGEM" + std::string(17, ' ') + "S04}"));
  EXPECT_EQ(".+0005}", ask(kEsc + ".04}"));
  // Register '2': item cancellations at 11..22, receipt cancellations at 27..38, discounts at
  // 43..54, the ISS items' gross amount at 55..66.
  EXPECT_EQ(std::string(".+C0002") + "0000" + "000000000200" + "0000" + "000000000000" + "0000" +
                "000000000040" + "000000000600" + std::string(60, '0') + "}",
            ask(kEsc + ".272}"));
  EXPECT_EQ(".+0006}", ask(kEsc + ".1003000000000360}"));
  // The card payment as the pages list it: COO 0001, method 03, twelve zeros, the amount, '1' (a
  // fiscal receipt) and a blank; the other entries blank.
  const std::string entry = std::string("0001") + "03" + std::string(12, '0') + "000000000360" + "1" + " ";
  EXPECT_EQ(".+C" + entry + std::string(92, ' ') + "}", ask(kEsc + ".28C}"));
  EXPECT_EQ(".+w" + entry + std::string(92, ' ') + "}", ask(kEsc + ".28W}"));
  EXPECT_EQ(".+D" + std::string(124, ' ') + "}", ask(kEsc + ".28D}"));
  // The programming data: the card method's kind 'S' (method 3 at 67 of register '5' on the
  // R-6400), the additional receipt at 10 of register '1'.
  const std::string methods = ask(kEsc + ".295}");
  ASSERT_EQ(128u, methods.size());
  EXPECT_EQ('N', methods[35]);
  EXPECT_EQ('S', methods[67]);
  EXPECT_EQ('S', ask(kEsc + ".291}").at(10));
  // The closing: a mark that is neither 'S' nor 'N', or a line not of 41 characters, is refused;
  // 'S' prints the additional receipt.
  EXPECT_EQ(".-0006ERRO- PARAMETROS DO COMANDO INVALIDOS}", ask(kEsc + ".12X}"));
  EXPECT_EQ(".-0006ERRO- PARAMETROS DO COMANDO INVALIDOS}", ask(kEsc + ".12S0OBRIGADO}"));
  EXPECT_EQ(".+0007}", ask(kEsc + ".12S" + "0OBRIGADO" + std::string(32, ' ') + "}"));
  EXPECT_EQ(1, printer.State().additionalReceipts);
}
