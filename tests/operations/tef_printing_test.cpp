// TEF printing: the response file's lines as the printing takes them (field-029 values, other
// records left out, free lines unchanged, three lines a chunk, lines cut by the line reader),
// the argument checks that refuse before anything is sent, and the wait for a response file on
// a test clock whose sleeps only advance its count.
#include "operations/tef/tef_printing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/result_mapping.h"
#include "operations/documents/mfd_reports.h"
#include "operations/documents/nonfiscal_documents.h"
#include "operations/sale/sale_document_core.h"
#include "operations/tef/tef_response_file.h"
#include "platform/files.h"
#include "sale_test_device.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

// The chunks the printing would send for the bytes of a response file.
std::vector<std::string> Chunks(const std::string& file) {
  std::vector<std::string> chunks;
  // The size is passed beside the pointer, so bytes after an embedded NUL are within the reader's
  // reach and it is the reader that has to stop there.
  tef::TefResponseReader reader(file.c_str(), static_cast<int32_t>(file.size()));
  tef::TefResponseChunk chunk;
  // Both conditions are needed: a file holding only records of other fields has bytes to read but
  // yields no chunk, and Next then answers false instead of giving an empty one.
  while (reader.BytesRemain() && reader.Next(&chunk)) {
    EXPECT_EQ(static_cast<size_t>(chunk.length), std::string(chunk.text).size());
    // The text is copied because the next turn of the loop fills the same chunk object again.
    chunks.emplace_back(chunk.text);
  }
  return chunks;
}

TEST(TefResponseFileTest, ChunksOfTheVoucherLines) {
  const struct {
    const char* what;
    // A std::string, so that a case can hold a NUL. The last one gives its length of 22: a line of
    // 15 bytes, the NUL and six bytes behind it. In the case with \xC9 the literal is split
    // because the B of BITO would be read as another hex digit.
    std::string file;
    // A chunk ends after three printed lines. In the long-line case the 11 characters of the
    // record's start and quote leave room for 41 of the 50 X in the reader's 52; the other 9 come
    // as a free line, whose closing quote stays a quote and does not become a blank.
    std::vector<std::string> chunks;
  } cases[] = {
      {"only field 029 is printed, a blank where each quote was",
       "000-000 = CRT\r\n001-000 = 1234\r\n029-000 = \"COMPROVANTE\"\r\n029-001 = \"VISA\"\r\n999-999 = "
       "0\r\n",
       {" COMPROVANTE \r\n VISA \r\n"}},
      {"a value without quotes is taken as it stands",
       "029-000 = CARTAO DE CREDITO\r\n",
       {"CARTAO DE CREDITO\r\n"}},
      {"five voucher lines in two calls",
       "029-000 = \"L1\"\r\n029-001 = \"L2\"\r\n029-002 = \"L3\"\r\n029-003 = \"L4\"\r\n029-004 = \"L5\"\r\n",
       {" L1 \r\n L2 \r\n L3 \r\n", " L4 \r\n L5 \r\n"}},
      {"records of other fields between them are not counted",
       "029-000 = \"A\"\r\n010-000 = X\r\n011-000 = Y\r\n029-001 = \"B\"\r\n012-000 = Z\r\n029-002 = "
       "\"C\"\r\n"
       "029-003 = \"D\"\r\n",
       {" A \r\n B \r\n C \r\n", " D \r\n"}},
      {"free lines three a call, unchanged with their own line ends",
       "VIA DO CLIENTE\r\nLOJA 1\nTERMINAL 7\rAUTORIZACAO 99\r\n",
       {"VIA DO CLIENTE\r\nLOJA 1\nTERMINAL 7\r", "AUTORIZACAO 99\r\n"}},
      {"lines that are nearly records are free lines",
       "029-000= \"X\"\r\n29-000 = Y\r\n029_000 = Z\r\n",
       {"029-000= \"X\"\r\n29-000 = Y\r\n029_000 = Z\r\n"}},
      {"a voucher line longer than the line reader's 52 characters: its value without a line end, "
       "then the rest as a free line",
       "029-000 = \"" + std::string(50, 'X') + "\"\r\n",
       {" " + std::string(41, 'X') + std::string(9, 'X') + "\"\r\n"}},
      {"a control character ends the value and drops what follows it, line end included",
       "029-000 = \"A\tB\"\r\n029-001 = \"C\"\r\n",
       {" A C \r\n"}},
      {"an empty voucher line keeps its line end", "029-000 = \r\n029-001 = \"FIM\"\n", {"\r\n FIM \n"}},
      {"a last line without a line end", "029-000 = \"ULTIMA\"", {" ULTIMA "}},
      {"characters above 127 are text",
       "029-000 = \"D\xC9"
       "BITO\"\r\n",
       {" D\xC9"
        "BITO \r\n"}},
      {"records of other fields only: nothing to print", "000-000 = CRT\r\n001-000 = 1\r\n", {}},
      {"an empty file", "", {}},
      {"the bytes after a NUL are not read", std::string("029-000 = \"A\"\r\n\0LIXO\r\n", 22), {" A \r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.chunks, Chunks(c.file));
  }
}

TEST(TefResponseFileTest, RecordLines) {
  // Starts at a value no record can give, so the first check proves that the field was written.
  // The leading zero of "029" has no meaning: the number is read as decimal 29.
  int field = -1;
  EXPECT_TRUE(tef::IsResponseRecord("029-000 = x", &field));
  EXPECT_EQ(29, field);
  // A record needs no value, but the blank after the equals sign belongs to its form, as the next
  // refusal shows.
  EXPECT_TRUE(tef::IsResponseRecord("999-999 = ", &field));
  EXPECT_EQ(999, field);
  EXPECT_FALSE(tef::IsResponseRecord("029-000 =", &field));  // no blank after the equals sign
  EXPECT_FALSE(tef::IsResponseRecord("029-00A = x", &field));
  EXPECT_FALSE(tef::IsResponseRecord("", &field));
}

// ---- the operations on a device that records its commands

class TefPrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetSaleDocumentCoreForTests();
    ResetNonFiscalDocumentsForTests();
    ResetMfdReportsForTests();
    device_.reset(new saletest::SaleDevice());
    // Emptied a second time, so that lines logged while the resets ran and the device was built
    // are not taken for those of the test.
    ResetApiLogForTests();
  }
  void TearDown() override {
    // The test clock is set through a global pointer; left in place, it would also drive the waits
    // of later tests.
    SetTefWaitClockForTests(nullptr);
    device_.reset();
  }
  static std::string Log() { return LogTrail; }

  testlib::SettingsScope settings_;
  // The files of a test: on POSIX the paths map under the device's root, made after this one.
  testlib::TempRoot root_;
  // Held by pointer so that SetUp can build it after the resets and TearDown can destroy it while
  // root_ and settings_ still exist.
  std::unique_ptr<saletest::SaleDevice> device_;
};

TEST_F(TefPrintingTest, MissingArgumentsAreRefusedBeforeAnythingIsSent) {
  const std::string file = root_.Path("TEF\\RESP.001");
  // The file exists and has a printable line, so a refusal below is due to the argument and not to
  // a missing or empty file.
  ASSERT_TRUE(testlib::WriteWholeFile(file, "029-000 = \"A\"\r\n"));
  const char* f = file.c_str();
  const struct {
    const char* what;
    // Wrapped in a function so that the call runs inside the loop, after the log, the commands and
    // LastError have been reset for its case.
    std::function<int32_t()> call;
    // nullptr stands for the common NULL message. The two long waits have a line of their own:
    // 4294967 s are 4294967000 ms and fit in 32 bits, whose largest value is 4294967295, while
    // 4294968 s do not. The 10000 digits check that a number too long for any integer type is
    // refused the same way.
    const char* line;
  } cases[] = {
      {"card: file", [&] { return TEF_ImprimirRespostaCartao(nullptr, "Cartao", "1", "10,00"); }, nullptr},
      {"card: form", [&] { return TEF_ImprimirRespostaCartao(f, nullptr, "1", "10,00"); }, nullptr},
      {"card: lock", [&] { return TEF_ImprimirRespostaCartao(f, "Cartao", nullptr, "10,00"); }, nullptr},
      {"card: value", [&] { return TEF_ImprimirRespostaCartao(f, "Cartao", "1", nullptr); }, nullptr},
      {"response: file", [&] { return TEF_ImprimirResposta(nullptr, "Cartao", "0"); }, nullptr},
      {"response: form", [&] { return TEF_ImprimirResposta(f, nullptr, "0"); }, nullptr},
      {"response: lock", [&] { return TEF_ImprimirResposta(f, "Cartao", nullptr); }, nullptr},
      {"wait: file", [&] { return TEF_EsperarArquivo(nullptr, "5", "0"); }, nullptr},
      {"wait: seconds", [&] { return TEF_EsperarArquivo(f, nullptr, "0"); }, nullptr},
      {"wait: lock", [&] { return TEF_EsperarArquivo(f, "5", nullptr); }, nullptr},
      // A wait whose milliseconds the tick count cannot hold.
      {"wait: 4294968 seconds", [&] { return TEF_EsperarArquivo(f, "4294968", "0"); },
       "ERRO:  CODIGO 4 - tempo de espera maior que 4294967 segundos\r\n"},
      {"wait: 10000 digits", [&] { return TEF_EsperarArquivo(f, std::string(10000, '7').c_str(), "0"); },
       "ERRO:  CODIGO 4 - tempo de espera maior que 4294967 segundos\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetApiLogForTests();
    // The device gathers commands across calls; cleared here, the empty list checked below speaks
    // for this case alone.
    device_->Driver().commands.clear();
    LastError = 0;
    EXPECT_EQ(-2, c.call());
    EXPECT_EQ(-4, LastError);
    EXPECT_NE(
        std::string::npos,
        Log().find(c.line != nullptr ? c.line
                                     : "ERRO:  CODIGO 4 - informado valor NULL pela aplica\xE7\xE3o\r\n"))
        << Log();
    EXPECT_TRUE(device_->Driver().commands.empty()) << ::testing::PrintToString(device_->Driver().commands);
  }
}

// ---- the wait on a test clock: each sleep advances the count by its milliseconds at once

struct WaitClock {
  // The members are static because TefWaitClock is filled with plain function pointers, which
  // cannot carry an object.
  static uint32_t tick;
  static int sleeps;
  static std::function<void(int)> onSleep;  // given the sleep's number (1 the first)
  static uint32_t Tick() { return tick; }
  static void Sleep(uint32_t ms) {
    // The time moves before the callback runs, so a file written by the callback of sleep n
    // appears when the clock already shows the end of that sleep.
    tick += ms;
    ++sleeps;
    if (onSleep) onSleep(sleeps);
  }
};
uint32_t WaitClock::tick = 0;
int WaitClock::sleeps = 0;
std::function<void(int)> WaitClock::onSleep;

class TefWaitTest : public TefPrintingTest {
 protected:
  void SetUp() override {
    TefPrintingTest::SetUp();
    file_ = root_.Path("TEF\\RESP.001");
    // The wait has to measure from its own start, since the count does not begin at 0.
    WaitClock::tick = 5000;
    WaitClock::sleeps = 0;
    WaitClock::onSleep = nullptr;
    // Static because its address is handed over and must stay valid for the waits made after SetUp
    // returns.
    static const TefWaitClock clock = {&WaitClock::Tick, &WaitClock::Sleep};
    SetTefWaitClockForTests(&clock);
  }
  void TearDown() override {
    // The callback may hold references to locals of the test that has just ended, so it is dropped
    // here.
    WaitClock::onSleep = nullptr;
    TefPrintingTest::TearDown();
  }
  std::string file_;
};

TEST_F(TefWaitTest, TheFileIsLookedForOnceASecondUntilTheLimit) {
  const struct {
    const char* what;
    const char* seconds;
    int appearsAfterSleep;  // 0: never; -1: there from the start
    const char* bytes;
    int32_t answer;
    // With "3" the looks come at 0, 1 and 2 s; the third sleep reaches the limit and no look
    // follows. A file written in that sleep is therefore missed with "3" but found with "10", both
    // after three sleeps.
    int sleeps;
  } cases[] = {
      {"there from the start", "10", -1, "029-000 = \"A\"\r\n", 1, 0},
      {"seconds 0: one look", "0", 0, "", 0, 0},
      {"seconds 0 with the file there", "0", -1, "X", 1, 0},
      {"appears after the third sleep", "10", 3, "X", 1, 3},
      {"never appears: a look at 0 s and after each sleep but the last", "3", 0, "", 0, 3},
      {"appears at the limit: too late", "3", 3, "X", 0, 3},
      {"an empty file counts as not there", "2", -1, "", 0, 2},
      {"the leading number of the seconds", " 2 s", 0, "", 0, 2},
      {"a negative number: one look", "-5", 0, "", 0, 0},
      {"no number: one look", "abc", 0, "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes what the case before may have left; otherwise a case that expects no file would find
    // one at its first look.
    platform::FileDelete(file_.c_str());
    // Only the sleeps are set back. The tick runs on from case to case, which a wait measured from
    // its own start does not notice.
    WaitClock::sleeps = 0;
    WaitClock::onSleep = nullptr;
    if (c.appearsAfterSleep < 0) {
      ASSERT_TRUE(testlib::WriteWholeFile(file_, c.bytes));
    } else if (c.appearsAfterSleep > 0) {
      WaitClock::onSleep = [&](int n) {
        if (n == c.appearsAfterSleep) testlib::WriteWholeFile(file_, c.bytes);
      };
    }
    LastError = 12;
    EXPECT_EQ(c.answer, TEF_EsperarArquivo(file_.c_str(), c.seconds, "0"));
    EXPECT_EQ(c.sleeps, WaitClock::sleeps);
    EXPECT_EQ(12, LastError);  // not changed by the wait
  }
  EXPECT_TRUE(device_->Driver().commands.empty());
}

TEST_F(TefWaitTest, ATickCountThatWrapsEndsTheWait) {
  // The count starts 1500 ms below its largest value. The first sleep leaves 500 ms; the second
  // passes zero and ends at 499. The wait then answers 0 after two sleeps, though 60 seconds were
  // asked for.
  WaitClock::tick = 0xFFFFFFFFu - 1500;
  EXPECT_EQ(0, TEF_EsperarArquivo(file_.c_str(), "60", "0"));
  EXPECT_EQ(2, WaitClock::sleeps);  // the second sleep passes the wrap
  EXPECT_NE(std::string::npos,
            Log().find("fun\xE7\xE3o:  ECF_TEF_EsperarArquivo(\"" + file_ + "\",\"60\",\"0\")"))
      << Log();
}

}  // namespace
