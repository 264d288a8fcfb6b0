// Measurements, not checks: what the gated calls cost the calling program when the printer does
// not answer (the port there, the printer silent or off) and when it answers every frame late.
// Disabled by default (each call waits out the line's time-outs); run one case per process:
//   library_tests --gtest_also_run_disabled_tests --gtest_filter='LineCostMeasure.DISABLED_<case>'
// Each call prints "measure: <case> | <call> | <result> | <seconds> s".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "emulated_printer.h"
#include "testlib/control_client.h"

namespace {

using Buffer1 = int32_t(TEST_CALL*)(char*);
using Text1 = int32_t(TEST_CALL*)(const char*);
using NoArgument = int32_t(TEST_CALL*)();
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

class LineCostMeasure : public library_tests::EmulatedPrinterSuite<LineCostMeasure> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-line-cost-")) return;
    PlaceProgram();
    LoadLibrary();
  }
  static void TearDownTestSuite() { StopPrinter(nullptr); }

  // Runs the call, prints what it answered and how long it took; the seconds.
  double Measure(const char* label, const char* call, const std::function<int32_t()>& run) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("measure: %s | %s | %d | %.1f s\n", label, call, static_cast<int>(result), seconds);
    std::fflush(stdout);
    return seconds;
  }

  // A few gated calls of each kind (a query, an X reading, the receipt's
  // opening and an item), each twice.
  void GatedCalls(const char* label) {
    Buffer1 numeroCupom = Function<Buffer1>("ECF_NumeroCupom");
    NoArgument leituraX = Function<NoArgument>("ECF_LeituraX");
    Text1 abreCupom = Function<Text1>("ECF_AbreCupom");
    SellItem vendeItem = Function<SellItem>("ECF_VendeItem");
    ASSERT_TRUE(numeroCupom != nullptr && leituraX != nullptr && abreCupom != nullptr &&
                vendeItem != nullptr);
    char buffer[64];
    for (int round = 0; round < 2; ++round) {
      Measure(label, "ECF_NumeroCupom", [&] { return numeroCupom(buffer); });
      Measure(label, "ECF_LeituraX", [&] { return leituraX(); });
      Measure(label, "ECF_AbreCupom", [&] { return abreCupom(""); });
      Measure(label, "ECF_VendeItem",
              [&] { return vendeItem("7891000100101", "ARROZ", "FF", "I", "1", 2, "300", "$", "0"); });
    }
  }

  void Connect() {
    Buffer1 numeroCupom = Function<Buffer1>("ECF_NumeroCupom");
    ASSERT_NE(nullptr, numeroCupom);
    char buffer[64];
    Measure("connected printer", "ECF_NumeroCupom (connects)", [&] { return numeroCupom(buffer); });
  }
};

// The printer takes every frame (ACK) and never answers, from the library's first call on.
TEST_F(LineCostMeasure, DISABLED_SilentFromTheStart) {
  client_->Command("silence 1000000");
  GatedCalls("silent from the start");
}

// Connected first; then the printer acknowledges every frame and never answers.
TEST_F(LineCostMeasure, DISABLED_SilentAfterTheConnection) {
  Connect();
  client_->Command("silence 1000000");
  GatedCalls("silent after the connection");
}

// Connected first; then nothing on the line is read or answered (the printer off, the port
// there: no ACK either).
TEST_F(LineCostMeasure, DISABLED_PrinterOffAfterTheConnection) {
  Connect();
  client_->Command("pull");
  GatedCalls("printer off after the connection");
}

// Connected first; then every reply frame comes 30 s after the ACK.
TEST_F(LineCostMeasure, DISABLED_ReceiptOpeningAgainstAPrinterAnswering30sLate) {
  Connect();
  Text1 abreCupom = Function<Text1>("ECF_AbreCupom");
  ASSERT_NE(nullptr, abreCupom);
  client_->Command("clear-log");
  client_->Command("delay 30000");
  Measure("replies 30 s late", "ECF_AbreCupom", [&] { return abreCupom(""); });
  for (const std::string& c : client_->Command("commands")) std::printf("measure: command %s\n", c.c_str());
}

}  // namespace
