// Sixteen threads of one program calling the library's exports at once against the emulated MFD
// printer on COM7: four sell receipts (one receipt at a time among them), one now and then sends a
// command the printer refuses (the records then count as stale, and the device thread reads
// them again while the others ask), eleven ask the information queries. Every call returns in bounded time; a
// call answers 1, or 0 when it found the library busy for 4 x 1000 ms, with the busy line, its not-executed
// line and "retorno: 0", having done nothing: the seller repeats it, and the printer books each receipt once.
// Afterwards the library still sells and its counters are the printer's. The run lasts VELTECF_STRESS_SECONDS
// (20 s by default; scripts/stress runs it for minutes, and under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulated_printer.h"

namespace {

using Buffer1 = int32_t(TEST_CALL*)(char*);
using Buffer2 = int32_t(TEST_CALL*)(char*, char*);
using NameBuffer = int32_t(TEST_CALL*)(const char*, char*);
using Integer1 = int32_t(TEST_CALL*)(int32_t*);
using Integer3 = int32_t(TEST_CALL*)(int32_t*, int32_t*, int32_t*);
using Text1 = int32_t(TEST_CALL*)(const char*);
using Text2 = int32_t(TEST_CALL*)(const char*, const char*);
using Text3 = int32_t(TEST_CALL*)(const char*, const char*, const char*);
using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                                     const char*, const char*, const char*);

constexpr int kSellers = 4;
constexpr int kRefusers = 1;
constexpr int kAskers = 11;
constexpr int kThreads = kSellers + kRefusers + kAskers;
// A call waits at most 4 x 1000 ms for the library, then runs its own exchanges: far below this.
constexpr auto kCallLimit = std::chrono::seconds(60);

int StressSeconds() {
  const char* text = std::getenv("VELTECF_STRESS_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 20;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

long long Number(const std::string& text) {
  long long value = 0;
  for (char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

// What one export answered, and how long it took.
struct Outcome {
  std::string name;
  int32_t result;
  std::chrono::steady_clock::duration took;
};

class ConcurrentCallsTest : public library_tests::EmulatedPrinterSuite<ConcurrentCallsTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-concurrent-calls-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }

  static void TearDownTestSuite() {
    if (library_ != nullptr) {
      using Close = int32_t(TEST_CALL*)();
      if (auto close = reinterpret_cast<Close>(library_->Resolve("ECF_FechaPortaSerial"))) close();
    }
    StopPrinter("KEEP_CONCURRENCY_ROOT");
  }

  // Runs call, noting its outcome under name.
  template <typename Call>
  void Note(std::vector<Outcome>* outcomes, const char* name, Call call) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = call();
    outcomes->push_back({name, result, std::chrono::steady_clock::now() - start});
  }

  // Runs one sale step until it is executed (a 0 did nothing); false when it answered anything
  // else.
  template <typename Call>
  bool Step(std::vector<Outcome>* outcomes, const char* name, Call call) {
    for (;;) {
      Note(outcomes, name, call);
      if (outcomes->back().result != 0) return outcomes->back().result == 1;
    }
  }

  // One receipt: opened, two items (1,50 and 2 x 2,75), totalled, paid with 10,00 and closed.
  bool SellOneReceipt(std::vector<Outcome>* outcomes) {
    while (refuserWaiting_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard<std::mutex> receipt(receiptLock_);
    return Step(outcomes, "ECF_AbreCupom", [&] { return abreCupom_(""); }) &&
           Step(outcomes, "ECF_VendeItem",
                [&] { return vendeItem_("001", "ARROZ", "I", "I", "1", 2, "150", "", ""); }) &&
           Step(outcomes, "ECF_VendeItem",
                [&] { return vendeItem_("002", "FEIJAO", "I", "I", "2", 2, "275", "", ""); }) &&
           Step(outcomes, "ECF_IniciaFechamentoCupom", [&] { return iniciaFechamento_("A", "%", "0000"); }) &&
           Step(outcomes, "ECF_EfetuaFormaPagamento", [&] { return efetuaForma_("Dinheiro", "1000"); }) &&
           Step(outcomes, "ECF_TerminaFechamentoCupom", [&] { return terminaFechamento_("OBRIGADO"); });
  }

  // Between two receipts, an opening that the printer refuses (repeated until it is executed:
  // the refusal waits for the next opening).
  void RefuseOne(std::vector<Outcome>* outcomes) {
    refuserWaiting_ = true;
    {
      std::lock_guard<std::mutex> receipt(receiptLock_);
      refuserWaiting_ = false;
      client_->Command("refuse 1 21 8080808080 1");
      do {
        Note(outcomes, "ECF_AbreCupom (refused)", [&] { return abreCupom_(""); });
      } while (outcomes->back().result == 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }

  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }

  // One round of queries; buffers wide enough for every answer.
  void AskOnce(int round, std::vector<Outcome>* outcomes) {
    std::vector<char> buffer(4096, 0);
    std::vector<char> second(64, 0);
    int32_t a = 0, b = 0, c = 0;
    switch (round % 10) {
      case 0:
        Note(outcomes, "ECF_NumeroCupom", [&] { return numeroCupom_(buffer.data()); });
        break;
      case 1:
        Note(outcomes, "ECF_SubTotal", [&] { return subTotal_(buffer.data()); });
        break;
      case 2:
        Note(outcomes, "ECF_GrandeTotal", [&] { return grandeTotal_(buffer.data()); });
        break;
      case 3:
        Note(outcomes, "ECF_NumeroReducoes", [&] { return numeroReducoes_(buffer.data()); });
        break;
      case 4:
        Note(outcomes, "ECF_FlagsFiscais", [&] { return flagsFiscais_(&a); });
        break;
      case 5:
        Note(outcomes, "ECF_VerificaEstadoImpressora", [&] { return estado_(&a, &b, &c); });
        break;
      case 6:
        Note(outcomes, "ECF_RetornoAliquotas", [&] { return aliquotas_(buffer.data()); });
        break;
      case 7:
        Note(outcomes, "ECF_VerificaFormasPagamento", [&] { return formas_(buffer.data()); });
        break;
      case 8:
        Note(outcomes, "ECF_ValorFormaPagamento", [&] { return valorForma_("Dinheiro", buffer.data()); });
        break;
      default:
        Note(outcomes, "ECF_DataHoraImpressora", [&] { return dataHora_(buffer.data(), second.data()); });
    }
  }

  void ResolveExports() {
    abreCupom_ = Function<Text1>("ECF_AbreCupom");
    vendeItem_ = Function<SellItem>("ECF_VendeItem");
    iniciaFechamento_ = Function<Text3>("ECF_IniciaFechamentoCupom");
    efetuaForma_ = Function<Text2>("ECF_EfetuaFormaPagamento");
    terminaFechamento_ = Function<Text1>("ECF_TerminaFechamentoCupom");
    numeroCupom_ = Function<Buffer1>("ECF_NumeroCupom");
    subTotal_ = Function<Buffer1>("ECF_SubTotal");
    grandeTotal_ = Function<Buffer1>("ECF_GrandeTotal");
    numeroReducoes_ = Function<Buffer1>("ECF_NumeroReducoes");
    flagsFiscais_ = Function<Integer1>("ECF_FlagsFiscais");
    estado_ = Function<Integer3>("ECF_VerificaEstadoImpressora");
    aliquotas_ = Function<Buffer1>("ECF_RetornoAliquotas");
    formas_ = Function<Buffer1>("ECF_VerificaFormasPagamento");
    valorForma_ = Function<NameBuffer>("ECF_ValorFormaPagamento");
    dataHora_ = Function<Buffer2>("ECF_DataHoraImpressora");
  }

  Text1 abreCupom_ = nullptr;
  SellItem vendeItem_ = nullptr;
  Text3 iniciaFechamento_ = nullptr;
  Text2 efetuaForma_ = nullptr;
  Text1 terminaFechamento_ = nullptr;
  Buffer1 numeroCupom_ = nullptr;
  Buffer1 subTotal_ = nullptr;
  Buffer1 grandeTotal_ = nullptr;
  Buffer1 numeroReducoes_ = nullptr;
  Integer1 flagsFiscais_ = nullptr;
  Integer3 estado_ = nullptr;
  Buffer1 aliquotas_ = nullptr;
  Buffer1 formas_ = nullptr;
  NameBuffer valorForma_ = nullptr;
  Buffer2 dataHora_ = nullptr;
  std::mutex receiptLock_;
  std::atomic<bool> refuserWaiting_{false};
};

TEST_F(ConcurrentCallsTest, SixteenThreadsSellAndAskAtOnce) {
  ResolveExports();
  ASSERT_FALSE(HasFailure());
  // Connected before the threads start, so that every call meets a connected library.
  std::vector<char> coo(64, 0);
  ASSERT_EQ(1, numeroCupom_(coo.data()));
  const std::map<std::string, std::string> before = State();
  const std::string logBefore = ApiLog();
  // The log wraps the busy line after "biblioteca": its first part is counted.
  const char* const kBusyLine = "[[[ Chamada do aplicativo abaixo nao executada - retorno 0: biblioteca";
  const char* const kNotExecuted = "função NÃO executada:";
  const char* const kCommunicationError = "[[[ Erro de comunicacao - retorno 0  !!! ]]]";

  const int seconds = StressSeconds();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<std::vector<Outcome>> outcomes(kThreads);
  std::atomic<int> running{kThreads};
  std::atomic<int> receipts{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
        if (t < kSellers) {
          if (!SellOneReceipt(&outcomes[t])) break;
          ++receipts;
        } else if (t < kSellers + kRefusers) {
          RefuseOne(&outcomes[t]);
        } else {
          AskOnce(round + t, &outcomes[t]);
        }
      }
      --running;
    });
  }
  // A deadlock shows as threads that never end: reported, then the program ends.
  std::thread watchdog([&] {
    const auto limit = end + kCallLimit + std::chrono::seconds(30);
    while (running.load() > 0) {
      if (std::chrono::steady_clock::now() > limit) {
        std::fprintf(stderr, "%d calling threads still blocked: deadlock\n", running.load());
        std::abort();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (std::thread& thread : threads) thread.join();
  watchdog.join();

  // 1 done, or 0 not executed (the library busy); the refused opening a refusal code.
  std::map<std::string, int> calls, busy;
  size_t total = 0, zeros = 0;
  std::chrono::steady_clock::duration longest{};
  for (const std::vector<Outcome>& list : outcomes) {
    for (const Outcome& o : list) {
      ++total;
      ++calls[o.name];
      longest = std::max(longest, o.took);
      EXPECT_LT(o.took, kCallLimit) << o.name;
      if (o.name == "ECF_AbreCupom (refused)")
        EXPECT_TRUE(o.result == 0 || o.result == -2 || o.result == -27) << o.name << " " << o.result;
      else
        EXPECT_TRUE(o.result == 1 || o.result == 0) << o.name << " " << o.result;
      if (o.result == 0) {
        ++zeros;
        ++busy[o.name];
      }
    }
  }
  ASSERT_GT(total, 0u);

  // Each call answered 0 did not get the library: the busy line, its not-executed line and
  // "retorno: 0", as many of each as there were zeros, and no communication error.
  const std::string log = ApiLog();
  EXPECT_EQ(zeros, Count(log, kBusyLine) - Count(logBefore, kBusyLine));
  EXPECT_EQ(zeros, Count(log, kNotExecuted) - Count(logBefore, kNotExecuted));
  EXPECT_EQ(Count(logBefore, kCommunicationError), Count(log, kCommunicationError));
  // Each receipt booked once by the printer: 1,50 + 5,50 = 7,00 paid with 10,00.
  const std::map<std::string, std::string> after = State();
  EXPECT_GT(receipts.load(), 0);
  EXPECT_EQ(Number(before.at("ccf")) + receipts.load(), Number(after.at("ccf")));
  EXPECT_EQ(Number(before.at("grand-total")) + 700LL * receipts.load(), Number(after.at("grand-total")));
  std::printf(
      "%d receipts, %zu calls in %d s by %d threads; %zu (%.1f %%) answered 0 after the 4 x 1000 ms wait; "
      "longest %lld ms\n",
      receipts.load(), total, seconds, kThreads, zeros,
      100.0 * static_cast<double>(zeros) / static_cast<double>(total),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()));
  for (const auto& [name, n] : calls)
    std::printf("  %-30s %6d calls, %5d answered 0\n", name.c_str(), n, busy[name]);

  // The library is still whole: a new receipt sold, and the counter the library answers is the
  // printer's.
  ASSERT_EQ(1, abreCupom_(""));
  ASSERT_EQ(1, vendeItem_("001", "ARROZ", "I", "I", "1", 2, "150", "", ""));
  ASSERT_EQ(1, efetuaForma_("Dinheiro", "150"));
  ASSERT_EQ(1, terminaFechamento_("OBRIGADO"));
  ASSERT_EQ(1, numeroCupom_(coo.data()));
  std::map<std::string, std::string> state = State();
  EXPECT_EQ(Number(state["coo"]), Number(coo.data()));
  EXPECT_EQ("0", state["document"]);
}

}  // namespace
