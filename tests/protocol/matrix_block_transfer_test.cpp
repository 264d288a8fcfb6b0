// Tests of the block transfer of a dot-matrix reading against the scripted printer: the reading
// file holds the data of each block (behind '.', the kind and the block number) with CR LF, byte
// for byte; a repeated block is written once; a refusal ends the transfer with its code and is
// never written; a busy answer has the same command sent again, three end it with a result; an
// interruption sends the abort once; the buffer form refuses a reading that does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/matrix_fixture.h"
#include "records/cached_records.h"
#include "support/file_wrappers.h"

namespace {

using testlib::MatrixDriverTest;

using Frames = std::vector<std::string>;

constexpr char kReading[] = "\x1B.13#}";
constexpr char kNext[] = "\x1B.++}";
constexpr char kAbort[] = "\x1B.41N}";
constexpr char kBusy[] = ".-P000.+0002}";

// A printer that answers the reading command and each ask for the next block with the next
// frame of its script; asks beyond the script are not answered.
struct ScriptedReading {
  Frames script;
  size_t next = 0;
  Frames Answer(const std::string& command) {
    if (command != kReading && command != kNext && command != kAbort) return {};
    if (next >= script.size()) return {};
    return {script[next++]};
  }
};

struct TransferCase {
  const char* name;
  Frames script;
  int32_t result;
  std::string file;
  std::vector<std::string> commands;
};

class MatrixTransferTest : public MatrixDriverTest {
 protected:
  std::string Path() { return root.Path("LEITURA.TXT"); }
  int32_t Read(const Frames& script) {
    reading.script = script;
    reading.next = 0;
    line.SetResponder([this](const std::string& command) { return reading.Answer(command); });
    return driver->ReadToFile(0, Path().c_str(), 3, 15, kReading);
  }
  ScriptedReading reading;
};

TEST_F(MatrixTransferTest, TheReadingFileHoldsTheBlocksDataByteForByte) {
  const TransferCase cases[] = {
      {"two blocks",
       {".+0001LEITURA X}", ".+0002  TOTAL 10,00}", ".]}"},
       0,
       "LEITURA X\r\n  TOTAL 10,00\r\n",
       {kReading, kNext, kNext}},
      {"a repeated block",
       {".+0001A}", ".+0002B}", ".+0002B}", ".+0003C}", ".]}"},
       0,
       "A\r\nB\r\nC\r\n",
       {kReading, kNext, kNext, kNext, kNext}},
      {"no data yet",
       {".+0001A}", ".?}", ".+0002B}", ".]}"},
       0,
       "A\r\nB\r\n",
       {kReading, kNext, kNext, kNext}},
      {"a refusal in the table",
       {".+0001A}", ".-0002ERRO-COMANDO NAO PERMITIDO}"},
       58,
       "A\r\n",
       {kReading, kNext}},
      {"a refusal not in the table", {".+0001A}", ".-0002FALHA NOVA}"}, 23, "A\r\n", {kReading, kNext}},
      {"busy on the reading command", {kBusy, ".+0001A}", ".]}"}, 0, "A\r\n", {kReading, kReading, kNext}},
      {"busy on an ask",
       {".+0001A}", kBusy, ".+0002B}", ".]}"},
       0,
       "A\r\nB\r\n",
       {kReading, kNext, kNext, kNext}},
      {"busy three times",
       {".+0001A}", kBusy, kBusy, kBusy, ".+0002B}"},
       402,
       "A\r\n",
       {kReading, kNext, kNext, kNext}},
  };
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = line.Commands().size();
    driver->lastResult = 0;
    EXPECT_EQ(c.result, Read(c.script));
    EXPECT_EQ(c.file, testlib::ReadWholeFile(Path()));
    const std::vector<std::string> all = line.Commands();
    EXPECT_EQ(c.commands, std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()));
    EXPECT_EQ(c.result, +driver->linkB->statusCode);
    EXPECT_EQ(0, driver->linkB->transferCode.load());
    EXPECT_EQ(0, driver->readingTransferActive);
  }
}

TEST_F(MatrixTransferTest, EachBlockReachesTheInterpretationWithItsKind) {
  EXPECT_EQ(0, Read({".+0001A}", ".+0002B}", ".]}"}));
  // The last block handed on was a later block of a reading into a file.
  EXPECT_EQ(401, +host->StatusArea().PrinterCode);
  EXPECT_STREQ("B\r\n", host->StatusArea().ReplyData());
  EXPECT_EQ(0, driver->readingMode);
}

TEST_F(MatrixTransferTest, AnInterruptionSendsTheAbortOnceAndEndsWith402) {
  reading.script = {".+0001A}", ".+0002B}", ".]}"};
  line.SetResponder([this](const std::string& command) {
    if (command == kNext && reading.next == 1) driver->InterruptCapture();
    return reading.Answer(command);
  });
  EXPECT_EQ(402, driver->ReadToFile(0, Path().c_str(), 3, 15, kReading));
  EXPECT_EQ(1, line.Count(kAbort));
  EXPECT_EQ("A\r\nB\r\n", testlib::ReadWholeFile(Path()));
  EXPECT_EQ(1, driver->linkB->interruptRequested.load());
}

TEST_F(MatrixTransferTest, APrinterThatStopsAnsweringEndsTheTransferWith402) {
  platform::SetTimeScale(10);
  EXPECT_EQ(402, Read({".+0001A}"}));
  platform::SetTimeScale(1);
  EXPECT_EQ("A\r\n", testlib::ReadWholeFile(Path()));
}

TEST_F(MatrixTransferTest, ATransferThatCannotStartRecordsWhy) {
  line.SetResponder([](const std::string&) { return Frames{}; });
  EXPECT_EQ(23, driver->ReadToFile(0, Path().c_str(), 3, 15, ""));
  EXPECT_EQ(29, driver->ReadToFile(0, Path().c_str(), 3, 15, ".13#}"));
  host->connected = false;
  EXPECT_EQ(410, driver->ReadToFile(0, Path().c_str(), 3, 15, kReading));
  host->connected = true;
  EXPECT_EQ(404, driver->ReadToFile(0, root.Path("NOWHERE\\DEEP\\LEITURA.TXT").c_str(), 3, 15, kReading));
  EXPECT_TRUE(line.Commands().empty());
}

TEST_F(MatrixTransferTest, TheBufferFormRefusesAReadingThatDoesNotFit) {
  reading.script = {".+0001ABCD}", ".]}"};
  line.SetResponder([this](const std::string& command) { return reading.Answer(command); });
  ASSERT_TRUE(MakeDirectoryTree("C:\\DUVRA"));
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(0, driver->ReadToBuffer(3, buffer, sizeof buffer, 15, kReading));
  EXPECT_EQ(std::string("ABCD\r\n") + std::string(10, '\0'), std::string(buffer, sizeof buffer));
  EXPECT_EQ("ABCD\r\n", testlib::ReadWholeFile("C:\\DUVRA\\Leitura.txt"));

  // A reading of exactly the buffer's size does not fit (no room for the end of the text).
  reading.script = {".+0001ABCD}", ".]}"};
  reading.next = 0;
  char exact[6];
  EXPECT_EQ(408, driver->ReadToBuffer(3, exact, sizeof exact, 15, kReading));
  EXPECT_EQ(std::string(6, '\0'), std::string(exact, sizeof exact));
}

}  // namespace
