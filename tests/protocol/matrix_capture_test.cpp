// Tests of the dot-matrix daily capture: which exchanges are captured and how, the day file's
// name, the staged lines put in front of the first fiscal day's file, and a failed merge.
#include "protocol/matrix_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscalfiles/capture_record_codec.h"
#include "fiscalfiles/rfd_paths.h"
#include "platform/clock.h"
#include "platform/file_faults.h"
#include "settings/settings.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

class CaptureHost : public MatrixCaptureHost {
 public:
  bool IsIdentified() const override { return identified; }
  const char* ConsumerArea() const override { return consumer; }
  const char* GrossSalesText() const override { return grossSales.c_str(); }
  bool identified = true;
  char consumer[132] = {};
  std::string grossSales = "15,00";
};

// The plain lines of a capture file, each without its time stamp and check value: what follows
// " = " up to the CR LF.
std::vector<std::string> CaptureTexts(const std::string& file) {
  std::vector<std::string> texts;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find('\x04', start);
    if (end == std::string::npos) break;
    char line[1100];
    int32_t n = DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(file.data()) + start, end + 1 - start,
                                    line, sizeof(line));
    if (n > 0) {
      std::string text(line, static_cast<size_t>(n));
      size_t eq = text.find(" = ");
      texts.push_back(eq == std::string::npos ? text : text.substr(eq + 3, text.size() - eq - 5));
    } else {
      texts.push_back("<undecodable>");
    }
    start = end + 1;
  }
  return texts;
}

class MatrixCaptureTest : public ::testing::Test {
 protected:
  MatrixCaptureTest() : capture(host) {
    // The RFD paths below the test's root (natively its drive C, on Windows its own folder).
    std::string base = root.Path("");
    while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
    SetRfdPaths(base.c_str());
    ResetCaptureState();
    Settings().options.rfdEnabled = 1;
    SetClock(28, 12, 2026, 10, 0, 0);
  }
  ~MatrixCaptureTest() override { platform::ClearFixedLocalTime(); }
  void SetClock(int day, int month, int year, int hour, int minute, int second) {
    platform::LocalTime t{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    platform::SetFixedLocalTime(t);
  }
  std::string Read(const std::string& relative) { return testlib::ReadWholeFile(root.Path(relative)); }

  testlib::TempRoot root;
  testlib::SettingsScope settings;
  CaptureHost host;
  MatrixCapture capture;
};

// A status reply with the printer's date and time DDMMYYhhmm at 46.
const std::string kStatusReply = [] {
  std::string reply(70, '0');
  reply.replace(0, 6, ".+0028");
  reply.replace(10, 8, " VENDAS ");
  reply.replace(46, 10, "2812261000");
  reply.back() = '}';
  return reply;
}();

TEST_F(MatrixCaptureTest, ADayOfExchanges) {
  // Status read twice: one line; a sale accepted: the command and the reply; a refusal: the
  // reply behind ESC ".00".
  EXPECT_EQ(1, capture.CaptureExchange(28, "\x1b.28}", 28, kStatusReply.c_str()));
  EXPECT_EQ(1, capture.CaptureExchange(28, "\x1b.28}", 28, kStatusReply.c_str()));
  EXPECT_EQ(1, capture.CaptureExchange(1, "\x1b.01ITEM}", 100, ".+0001}"));
  EXPECT_EQ(1, capture.CaptureExchange(28, "\x1b.28}", 28, kStatusReply.c_str()));
  EXPECT_EQ(1, capture.CaptureExchange(4, "\x1b.04001}", 23, ".-0004 ITEM INEXISTENTE}"));
  EXPECT_EQ(0, capture.CaptureExchange(23, "\x1b.23}", 23, ".-0023 NAO}"));  // a refused command 23
  std::vector<std::string> texts = CaptureTexts(Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin"));
  const std::vector<std::string> expected = {
      std::string("\x1b.28|") + kStatusReply, "\x1b.01ITEM}", "\x1b.00.+0001}",
      std::string("\x1b.28|") + kStatusReply, "\x1b.04001}",  "\x1b.00.-0004 ITEM INEXISTENTE}",
  };
  EXPECT_EQ(expected, texts);
  EXPECT_EQ("281226100000", std::string(CaptureState().printerClockText));
}

TEST_F(MatrixCaptureTest, EveryLineCarriesItsTimeAndItsCheckValue) {
  capture.CaptureExchange(1, "\x1b.01ITEM}", 100, ".+0001}");
  std::string file = Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin");
  char line[1100];
  int32_t n = DecodeCaptureRecord(reinterpret_cast<const uint8_t*>(file.data()), file.find('\x04') + 1, line,
                                  sizeof(line));
  ASSERT_GT(n, 0);
  std::string text(line, static_cast<size_t>(n));
  // "dd/mm/yyyy hh:mm:ss.mmm <XXXX> = text\r\n": the fixed clock runs on with the tick count, so
  // the seconds and milliseconds are read from the line itself.
  ASSERT_EQ(0u, text.find("28/12/2026 10:00:")) << text;
  ASSERT_GE(text.size(), 29u);
  EXPECT_EQ('.', text[19]);
  EXPECT_EQ(" <", text.substr(23, 2));
  EXPECT_EQ("> = \x1b.01ITEM}\r\n", text.substr(29));
  const std::string hex = text.substr(25, 4);
  for (char c : hex) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << hex;
  const int second = std::stoi(text.substr(17, 2)), millisecond = std::stoi(text.substr(20, 3));
  EXPECT_EQ(CaptureCheckValue("\x1b.01ITEM}", CaptureCheckOffset(28, 12, 2026, 10, 0, second, millisecond)),
            std::stoul(hex, nullptr, 16));
}

TEST_F(MatrixCaptureTest, ExchangesThatAreNeverCaptured) {
  struct Case {
    int32_t code;
    const char* command;
    int32_t kind;
    int32_t expected;
  };
  const Case cases[] = {
      {8, "\x1b.08}", 100, 0},    {20, "\x1b.20}", 100, 0},          {26, "\x1b.26}", 100, 0},
      {40, "\x1b.40}", 100, 0},   {50, "\x1b.50}", 100, 0},          {3, "\x1b.++}", 100, 0},
      {13, "\x1b.13|}", 100, 0},  {15, "\x1b.1500010000#}", 100, 0}, {1, "\x1b.01ITEM}", 22, 0},
      {1, "\x1b.01ITEM}", 50, 0}, {1, "no escape}", 100, -1},        {1, "\x1b.01", 100, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, capture.CaptureExchange(c.code, c.command, c.kind, ".+}")) << c.command;
  EXPECT_EQ("", Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin"));
}

TEST_F(MatrixCaptureTest, NothingWithRfdOff) {
  Settings().options.rfdEnabled = 0;
  EXPECT_EQ(0, capture.CaptureExchange(1, "\x1b.01ITEM}", 100, ".+0001}"));
  EXPECT_EQ("", Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin"));
}

TEST_F(MatrixCaptureTest, AFiscalDayPastMidnightKeepsItsOwnFile) {
  // The printer's fiscal day is 31/12/2026; the computer already shows 01/01/2027.
  SetClock(1, 1, 2027, 0, 30, 0);
  capture.CaptureExchange(27, "\x1b.271}", 27, ".+00271311226 counters}");
  capture.CaptureExchange(1, "\x1b.01ITEM}", 100, ".+0001}");
  EXPECT_EQ(std::string("311226"), std::string(CaptureState().fiscalDateText));
  std::vector<std::string> texts = CaptureTexts(Read("DUVRA\\RFD\\RFD-31-Dezembro-2026.bin"));
  ASSERT_EQ(3u, texts.size());
  EXPECT_EQ("\x1b.271|.+00271311226 counters}", texts[0]);
  EXPECT_EQ("", Read("DUVRA\\RFD\\RFD-01-Janeiro-2027.bin"));
}

TEST_F(MatrixCaptureTest, LinesBeforeIdentificationGoInFrontOfTheFirstFiscalDay) {
  host.identified = false;
  capture.CaptureExchange(29, "\x1b.291}", 29, ".+00291 identification}");
  EXPECT_EQ(1u, CaptureTexts(Read("DUVRA\\RFD\\CONTROLE.bin")).size());
  host.identified = true;
  host.grossSales = "0,00";
  // The first counters read of the day after identification changes the fiscal date: the day
  // file gets the staged line in front.
  capture.CaptureExchange(27, "\x1b.271}", 27, ".+00271281226 counters}");
  std::vector<std::string> texts = CaptureTexts(Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin"));
  ASSERT_EQ(3u, texts.size());
  EXPECT_EQ("\x1b.291|.+00291 identification}", texts[0]);  // staged before identification
  EXPECT_EQ("\x1b.291|.+00291 identification}", texts[1]);  // the day file's own copy
  EXPECT_EQ("\x1b.271|.+00271281226 counters}", texts[2]);
  EXPECT_EQ("", Read("DUVRA\\RFD\\ARQ.TMP"));
}

TEST_F(MatrixCaptureTest, AFailedMergeKeepsTheDayFile) {
  host.identified = false;
  capture.CaptureExchange(29, "\x1b.291}", 29, ".+00291 identification}");
  host.identified = true;
  host.grossSales = "0,00";
  std::string before = Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin");
  ASSERT_FALSE(before.empty());
  {
    platform::FileFaults faults;
    faults.FailWrite(2, "ARQ.TMP");  // the day file's append into the swap file
    EXPECT_EQ(1, capture.CaptureExchange(27, "\x1b.271}", 27, ".+00271281226 counters}"));
  }
  // The day file as it was, and the exchange's own line after it: nothing staged in front.
  std::string after = Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin");
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(before, after.substr(0, before.size()));
  std::vector<std::string> texts = CaptureTexts(after);
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ("\x1b.271|.+00271281226 counters}", texts[1]);
  EXPECT_EQ("", Read("DUVRA\\RFD\\ARQ.TMP"));
}

TEST_F(MatrixCaptureTest, TheReceiptOpeningsArgumentsAreWrittenWithTheNextCaptures) {
  capture.CaptureExchange(17, "\x1b.1712345678909}", 100, ".+0017}");
  capture.CaptureExchange(1, "\x1b.01ITEM}", 100, ".+0001}");
  std::vector<std::string> texts = CaptureTexts(Read("DUVRA\\RFD\\RFD-28-Dezembro-2026.bin"));
  const std::string ahead = "\x1b.090012345678909" + std::string(30, ' ') + "}";
  const std::string last = "\x1b.090012345678909" + std::string(30, ' ') + "}";
  ASSERT_EQ(6u, texts.size());
  EXPECT_EQ("\x1b.1712345678909}", texts[0]);
  EXPECT_EQ(ahead, texts[2]);  // written ahead, with the next exchange
  EXPECT_EQ("\x1b.01ITEM}", texts[3]);
  EXPECT_EQ(last, texts[5]);  // and once more, then cleared
  EXPECT_EQ('\0', CaptureState().pendingCaptureText[0]);
}

}  // namespace
