// The fiscal reports through the library's exported functions (loaded as a program loads it)
// against the emulated MFD printer on COM7: the X reading on paper and into the result file, the
// fiscal-memory readings by date and by reduction range with a refused date, the Z reduction
// (its temporary snapshot on disk when the printer receives the command, then the Z snapshot,
// CRZ and COO one higher in the library and in the printer), and a management report printed
// and closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulated_printer.h"
#include "platform/shared_library.h"
#include "testlib/control_client.h"

namespace {

using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using NoArgument = int32_t(TEST_CALL*)();
using Buffer = int32_t(TEST_CALL*)(char*);

using library_tests::Bodies;
using library_tests::ReadFile;
using library_tests::WithoutRegisterReads;

class ReportExportsTest : public library_tests::EmulatedPrinterSuite<ReportExportsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-report-exports-")) return;

    // The connection settings beside the program and the log switched on.
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();

    LoadLibrary();
  }

  static void TearDownTestSuite() { StopPrinter("KEEP_REPORT_ROOT"); }
};

// The printer's state as "key value" lines; -1 for a missing key.
long StateValue(const std::vector<std::string>& state, const std::string& key) {
  for (const std::string& line : state) {
    if (line.compare(0, key.size() + 1, key + " ") == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return -1;
}

// The commands that begin with the two digits of a command number.
std::vector<std::string> OfCommand(const std::vector<std::string>& bodies, const std::string& number) {
  std::vector<std::string> kept;
  for (const std::string& b : bodies) {
    if (b.compare(0, 2, number) == 0) kept.push_back(b);
  }
  return kept;
}

// The first file of the directory whose name begins and ends so (empty when none).
std::filesystem::path FindFile(const std::filesystem::path& directory, const std::string& begin,
                               const std::string& end) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= begin.size() + end.size() && name.compare(0, begin.size(), begin) == 0 &&
        name.compare(name.size() - end.size(), end.size(), end) == 0)
      return entry.path();
  }
  return std::filesystem::path();
}

// The lines appear in the log in this order (each line after its time stamp).
void ExpectLinesInOrder(const std::string& log, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    // A line ends at CR LF, or at the end of what the log holds so far.
    size_t found = log.find(line, at);
    while (found != std::string::npos && found + line.size() < log.size() && log[found + line.size()] != '\r')
      found = log.find(line, found + 1);
    EXPECT_NE(std::string::npos, found) << "in order: " << line << "\n" << log;
    if (found != std::string::npos) at = found + line.size();
  }
}

std::string CounterSlot(const std::string& snapshot, int slot) {
  const size_t at = 114765 + static_cast<size_t>(slot) * 7;
  return snapshot.size() >= at + 7 ? std::string(snapshot.c_str() + at) : "<short>";
}

TEST_F(ReportExportsTest, TheXReadingOnPaperAndIntoTheResultFile) {
  auto leituraX = Function<NoArgument>("ECF_LeituraX");
  auto leituraXSerial = Function<NoArgument>("ECF_LeituraXSerial");
  const long cooBefore = StateValue(client_->Command("state"), "coo");
  client_->Command("clear-log");
  ASSERT_EQ(1, leituraX());
  EXPECT_EQ(std::vector<std::string>{"15"}, OfCommand(Bodies(client_->Command("commands")), "15"));
  EXPECT_EQ(cooBefore + 1, StateValue(client_->Command("state"), "coo"));

  const std::filesystem::path resultFile = std::filesystem::path(drive_) / "RETORNO.TXT";
  std::error_code ec;
  std::filesystem::remove(resultFile, ec);
  client_->Command("clear-log");
  ASSERT_EQ(1, leituraXSerial());
  const std::vector<std::string> sent = OfCommand(Bodies(client_->Command("commands")), "15");
  ASSERT_EQ(1u, sent.size());
  // The reading comes over the line in text form, the Windows code page asked for.
  EXPECT_NE(std::string::npos, sent[0].find("TXT")) << sent[0];
  const std::string reading = ReadFile(resultFile);
  EXPECT_NE(std::string::npos, reading.find("LEITURA X")) << reading;
  EXPECT_NE(std::string::npos, reading.find("Leitura emulada com acentua\xE7\xE3o")) << reading;

  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_LeituraX()\r\n")) << log;
  EXPECT_NE(std::string::npos, log.find("função:  ECF_LeituraXSerial()\r\n")) << log;
}

TEST_F(ReportExportsTest, FiscalMemoryReadingsByDateAndByReductionRange) {
  auto byDate = Function<Text2>("ECF_LeituraMemoriaFiscalData");
  auto byReduction = Function<Text2>("ECF_LeituraMemoriaFiscalReducao");
  auto byDateToFile = Function<Text2>("ECF_LeituraMemoriaFiscalSerialData");
  auto byReductionToFile = Function<Text2>("ECF_LeituraMemoriaFiscalSerialReducao");
  ASSERT_EQ(1, byDate("010125", "31/12/2025"));  // connects on the first call
  client_->Command("clear-log");
  // A date the library refuses: nothing reaches the printer.
  EXPECT_EQ(-2, byDate("0101", "31122025"));
  EXPECT_EQ(-2, byDateToFile("01012025", nullptr));
  EXPECT_TRUE(WithoutRegisterReads(Bodies(client_->Command("commands"))).empty());

  EXPECT_EQ(1, byDate("010195", "31122025"));
  EXPECT_EQ(1, byReduction("0001", "0002"));
  const std::vector<std::string> bodies = Bodies(client_->Command("commands"));
  const std::vector<std::string> byDates = OfCommand(bodies, "18");
  const std::vector<std::string> byNumbers = OfCommand(bodies, "17");
  ASSERT_EQ(1u, byDates.size());
  ASSERT_EQ(1u, byNumbers.size());
  EXPECT_EQ(0u, byDates[0].find("18|01/01/1995|31/12/2025")) << byDates[0];
  EXPECT_EQ(0u, byNumbers[0].find("17|0001|0002")) << byNumbers[0];

  const std::filesystem::path resultFile = std::filesystem::path(drive_) / "RETORNO.TXT";
  std::error_code ec;
  std::filesystem::remove(resultFile, ec);
  EXPECT_EQ(1, byDateToFile("01012025", "311225"));
  EXPECT_NE(std::string::npos, ReadFile(resultFile).find("LEITURA DA MEMORIA FISCAL"));
  std::filesystem::remove(resultFile, ec);
  EXPECT_EQ(1, byReductionToFile("1", "2"));
  EXPECT_NE(std::string::npos, ReadFile(resultFile).find("LEITURA DA MEMORIA FISCAL"));

  const std::string log = ApiLog();
  ExpectLinesInOrder(log, {"função:  ECF_LeituraMemoriaFiscalData(\"0101\",\"31122025\")",
                           "ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA", "retorno: -2",
                           "função:  ECF_LeituraMemoriaFiscalSerialData(\"01012025\",\"null\")",
                           "ERRO: CODIGO  53 =  DATA FINAL NÃO PODE SER NULL", "retorno: -2"});
}

TEST_F(ReportExportsTest, TheZReductionWritesItsSnapshotBeforeTheCommandAndAdvancesTheCounters) {
  auto reducaoZ = Function<Text2>("ECF_ReducaoZ");
  auto numeroReducoes = Function<Buffer>("ECF_NumeroReducoes");
  auto numeroCupom = Function<Buffer>("ECF_NumeroCupom");
  char crz[16] = {};
  char coo[16] = {};
  ASSERT_EQ(1, numeroReducoes(crz));
  ASSERT_EQ(1, numeroCupom(coo));
  const std::vector<std::string> before = client_->Command("state");
  const long printerCrz = StateValue(before, "crz");
  const long printerCoo = StateValue(before, "coo");
  ASSERT_EQ(printerCrz, std::strtol(crz, nullptr, 10));
  ASSERT_EQ(printerCoo, std::strtol(coo, nullptr, 10));

  // The data files are named after the printer's fabrication number.
  const std::filesystem::path directory = std::filesystem::path(drive_) / "DUVRA";
  std::error_code ec;
  std::filesystem::remove(FindFile(directory, "DUVRAZ.", ".TMP"), ec);
  std::filesystem::remove(FindFile(directory, "DUVRAZ.", ".TXT"), ec);

  // Every reply waits a little, so that the file can be looked at while the printer holds the
  // Z command; a watcher looks at it as soon as command 16 shows in the printer's log.
  client_->Command("clear-log");
  client_->Command("delay 250");
  std::atomic<bool> done{false};
  std::atomic<long long> sizeAtZ{-2};
  std::string snapshotAtZ;
  std::thread watcher([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until) {
      if (!OfCommand(Bodies(client_->Command("commands")), "16").empty()) {
        const std::filesystem::path temporary = FindFile(directory, "DUVRAZ.", ".TMP");
        std::error_code e;
        const auto size = std::filesystem::file_size(temporary, e);
        sizeAtZ = e ? -1 : static_cast<long long>(size);
        snapshotAtZ = ReadFile(temporary);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const int32_t result = reducaoZ(nullptr, nullptr);
  done = true;
  watcher.join();
  client_->Command("delay 0");
  ASSERT_EQ(1, result);

  EXPECT_EQ(140020, sizeAtZ.load());
  char expectedCrz[24];
  char expectedCoo[24];
  std::snprintf(expectedCrz, sizeof expectedCrz, "%04ld", printerCrz + 1);
  std::snprintf(expectedCoo, sizeof expectedCoo, "%06ld", printerCoo + 1);
  EXPECT_EQ(expectedCrz, CounterSlot(snapshotAtZ, 1));
  EXPECT_EQ(expectedCoo, CounterSlot(snapshotAtZ, 6));
  // A null date and time: empty fields, the printer takes its own clock.
  EXPECT_EQ(std::vector<std::string>{"16||"}, OfCommand(Bodies(client_->Command("commands")), "16"));

  // Stored as the Z snapshot; the temporary file is gone.
  EXPECT_TRUE(FindFile(directory, "DUVRAZ.", ".TMP").empty());
  const std::string zSnapshot = ReadFile(FindFile(directory, "DUVRAZ.", ".TXT"));
  ASSERT_EQ(140020u, zSnapshot.size());
  EXPECT_EQ(expectedCrz, CounterSlot(zSnapshot, 1));

  // The printer's counters and the library's answers, one higher.
  const std::vector<std::string> after = client_->Command("state");
  EXPECT_EQ(printerCrz + 1, StateValue(after, "crz"));
  EXPECT_EQ(printerCoo + 1, StateValue(after, "coo"));
  ASSERT_EQ(1, numeroReducoes(crz));
  ASSERT_EQ(1, numeroCupom(coo));
  EXPECT_EQ(std::string(expectedCrz), crz);
  EXPECT_EQ(std::string(expectedCoo), coo);

  const std::string log = ApiLog();
  EXPECT_NE(std::string::npos, log.find("função:  ECF_ReducaoZ(\"null\",\"null\")\r\n")) << log;
  // The steps after the Z are made, no longer stood for by a "not produced" line.
  EXPECT_EQ(std::string::npos, log.find("not produced")) << log;
}

TEST_F(ReportExportsTest, AManagementReportPrintedAndClosed) {
  auto relatorio = Function<Text1>("ECF_RelatorioGerencial");
  auto fecha = Function<NoArgument>("ECF_FechaRelatorioGerencial");
  auto leituraX = Function<NoArgument>("ECF_LeituraX");
  ASSERT_EQ(1, leituraX());  // connected, nothing open
  client_->Command("clear-log");
  ASSERT_EQ(1, relatorio("PRIMEIRA LINHA\nSEGUNDA LINHA"));
  EXPECT_EQ(8, StateValue(client_->Command("state"), "document"));
  ASSERT_EQ(1, relatorio("TERCEIRA LINHA"));
  ASSERT_EQ(1, fecha());
  EXPECT_EQ(0, StateValue(client_->Command("state"), "document"));

  const std::vector<std::string> bodies = WithoutRegisterReads(Bodies(client_->Command("commands")));
  std::vector<std::string> numbers;
  for (const std::string& b : bodies) {
    const std::string n = b.substr(0, 2);
    if (n == "43" || n == "25" || n == "07") numbers.push_back(n);
  }
  // One opening; the texts may travel in one buffered command before the close.
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ("43", numbers.front());
  EXPECT_EQ("07", numbers.back());
  EXPECT_EQ(1, std::count(numbers.begin(), numbers.end(), std::string("43")));
  std::string texts;
  for (const std::string& b : bodies) texts += b;
  EXPECT_NE(std::string::npos, texts.find("PRIMEIRA LINHA")) << texts;
  EXPECT_NE(std::string::npos, texts.find("TERCEIRA LINHA")) << texts;

  const std::string log = ApiLog();
  ExpectLinesInOrder(log, {"função:  ECF_RelatorioGerencial(\"TERCEIRA LINHA\")", "retorno: 1",
                           "função:  ECF_FechaRelatorioGerencial()", "retorno: 1"});
}

}  // namespace
