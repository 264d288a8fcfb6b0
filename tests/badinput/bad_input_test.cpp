// Every built export of the export table under bad input, called through the library loaded as
// a POS program loads it: per argument a null pointer, an empty text, a text of 10,000
// characters, non-digits where digits may be expected, negative and huge numbers, and every
// output buffer at exactly its width (the row's) with a guard byte after it. Each call must
// return in bounded time with the code its operation gives for that input (a refusal where no
// other is given; a success only when the printer carried out a command or an answer was
// written), write nothing past a buffer nor into an input, keep long texts out of the log, and
// leave the library usable: the next good call succeeds. Once with no printer (a port with no
// device, which fails at once), once with the emulated MFD printer connected and a receipt open.
// The cases come from the rows: an export marked built joins without a line of its own here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exports/export_table.h"
#include "library/emulated_printer.h"
#include "testlib/registry_store.h"

namespace {

using library_tests::Bodies;
using library_tests::WithoutRegisterReads;
using Clock = std::chrono::steady_clock;

// One argument slot of a row: its letter and, for an output, the width of its answer and of its
// extended ("COMPLETO") answer (-1: none given).
struct Slot {
  char letter;
  int width;
  int extended;
};

std::vector<Slot> SlotsOf(const ExportEntry& row) {
  std::vector<Slot> slots;
  const char* p = row.arguments;
  while (*p != '\0') {
    Slot slot{*p, -1, -1};
    ++p;
    if (*p >= '0' && *p <= '9') slot.width = std::atoi(p);
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == ':') slot.extended = std::atoi(p + 1);
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') ++p;
    slots.push_back(slot);
  }
  return slots;
}

// The exports of this build that run a body of their own (aliases run their target's), with
// their numbered names.
struct Target {
  const ExportEntry* row;
  std::vector<const ExportEntry*> aliases;
};

const char* ExportedName(const ExportEntry& row) {
#if defined(_WIN32)
  return row.name;
#else
  return row.linuxName;
#endif
}

std::vector<Target> BuiltTargets() {
  std::vector<Target> targets;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    if (!IsExportBuilt(e) || e.kind == ExportKind::kCom || e.gate == ExportGate::kAlias) continue;
    if (e.argumentBytes == 0) continue;  // no argument to give a bad value
    targets.push_back(Target{&e, {}});
  }
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    if (!IsExportBuilt(e) || e.gate != ExportGate::kAlias) continue;
    const ExportEntry* target = ResolveExport(e);
    for (Target& t : targets) {
      if (t.row == target) t.aliases.push_back(&e);
    }
  }
  return targets;
}

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = BuiltTargets();
  return targets;
}

enum class Input {
  kNull,
  kEmpty,
  kLong,
  kNonDigits,
  kNegative,
  kMinimum,
  kHuge,
  kJunk,
  kExactWidth,
  kExtended
};

const char* InputName(Input input) {
  switch (input) {
    case Input::kNull:
      return "null";
    case Input::kEmpty:
      return "empty";
    case Input::kLong:
      return "10000 characters";
    case Input::kNonDigits:
      return "non-digits";
    case Input::kNegative:
      return "-1";
    case Input::kMinimum:
      return "INT32_MIN";
    case Input::kHuge:
      return "INT32_MAX";
    case Input::kJunk:
      return "junk in an unused argument";
    case Input::kExactWidth:
      return "outputs without their NUL";
    case Input::kExtended:
      return "\"COMPLETO\" at the extended width";
  }
  return "?";
}

struct Case {
  int argument;  // 0-based
  Input input;
};

std::vector<Case> CasesOf(const std::vector<Slot>& slots) {
  std::vector<Case> cases;
  for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
    switch (slots[k].letter) {
      case 's':
      case 'c':
        for (Input input : {Input::kNull, Input::kEmpty, Input::kLong, Input::kNonDigits})
          cases.push_back({k, input});
        break;
      case 'i':
        for (Input input : {Input::kNegative, Input::kMinimum, Input::kHuge}) cases.push_back({k, input});
        break;
      case 'o':
        cases.push_back({k, Input::kNull});
        if (slots[k].extended >= 0) cases.push_back({k, Input::kExtended});
        break;
      case 'n':
        cases.push_back({k, Input::kNull});
        break;
      default:
        cases.push_back({k, Input::kJunk});
        break;
    }
  }
  return cases;
}

// Good values of the arguments that a case leaves alone, where the default ("100" for a text,
// 1 for an integer) would make the export refuse the call before it reaches the bad one.
struct GoodValues {
  const char* name;
  std::vector<const char*> texts;  // null: the default
};
const GoodValues kGoodValues[] = {
    {"ECF_VendeItem", {"7891000100101", "ARROZ 5KG", "I", "I", "1", nullptr, "100", "$", "0"}},
    {"ECF_VendeItemDepartamento", {"0001", "DEPARTAMENTO", "N", "100", "1000", "", "", "01", "UN"}},
    {"ECF_EfetuaFormaPagamento", {"Dinheiro", "100"}},
    {"ECF_EfetuaFormaPagamentoImpAntiga", {"Dinheiro", "100"}},
    {"ECF_EfetuaFormaPagamentoDescricaoForma", {"Dinheiro", "100", "A VISTA"}},
    {"ECF_EstornoFormasPagamento", {"Dinheiro", "Cheque", "100"}},
    {"ECF_FechaCupom", {"Dinheiro", "A", "$", "0", "100000", "OBRIGADO"}},
    {"ECF_FechaCupomResumido", {"Dinheiro", "OBRIGADO"}},
    {"ECF_IniciaFechamentoCupom", {"A", "$", "0"}},
    {"ECF_ValorFormaPagamento", {"Dinheiro"}},
    {"ECF_ValorTotalizadorNaoFiscal", {"SANGRIA"}},
    {"ECF_LeituraMemoriaFiscalData", {"010120", "020120"}},
    {"ECF_LeituraMemoriaFiscalSerialData", {"010120", "020120"}},
    {"ECF_LeituraMemoriaFiscalReducao", {"0001", "0002"}},
    {"ECF_LeituraMemoriaFiscalSerialReducao", {"0001", "0002"}},
    {"ECF_UsaUnidadeMedida", {"KG"}},
    {"ECF_ZAUTO", {"N"}},
    {"ECF_CancelaItemGenerico", {"001"}},
    {"ECF_AbreLiaisonK", {nullptr, ""}},  // flag 0 (below) and no work path
    {"ECF_ReducaoZ", {"", ""}},
    {"ECF_Registry_AlteraRegistry", {"RFD", "1"}},
    {"ECF_Registry_RetornaValor", {"x", "RFD"}},
    {"ECF_TEF_EsperarArquivo", {nullptr, "0"}},  // one look for the file
};

const char* GoodText(const ExportEntry& row, int k) {
  for (const GoodValues& g : kGoodValues) {
    if (std::strcmp(g.name, row.name) == 0 && k < static_cast<int>(g.texts.size()) && g.texts[k] != nullptr) {
      return g.texts[k];
    }
  }
  return "100";
}

// The codes a case must give, settled from the operation's checks, where the general rules
// below do not give it. argument 0 stands for any argument (1-based otherwise).
struct Expectation {
  const char* name;
  int argument;
  Input input;
  bool anyInput;
  int32_t code;
};

// A refusal of the library or the printer, or a result of the frame.
bool IsDocumentedCode(int32_t code) {
  for (int32_t known : {1, 0, -1, -2, -3, -4, -7, -8, -9, -24, -25, -27, -30, -36}) {
    if (code == known) return true;
  }
  return false;
}

// An argument as passed: its word, and the storage it points into with a guard byte after it.
struct PassedArgument {
  uintptr_t word = 0;
  std::vector<char> storage;  // a text input (with its NUL) or an output buffer, then the guard
  std::vector<int32_t> integer;
  size_t width = 0;  // an output: the bytes the export may write (before the guard)
  bool output = false;
};

constexpr char kGuard = '\x5A';
constexpr int32_t kIntegerGuard = 0x13579BDF;
constexpr char kFill = 'x';

void SetText(PassedArgument* a, const std::string& text) {
  a->storage.assign(text.begin(), text.end());
  a->storage.push_back('\0');
  a->storage.push_back(kGuard);
  a->word = reinterpret_cast<uintptr_t>(a->storage.data());
}

// Calls the entry point with the 32-bit words (texts, buffers, integers) in their order.
int32_t CallWithWords(void* f, const std::vector<uintptr_t>& w, bool returnsNothing) {
  using W = uintptr_t;
  if (returnsNothing) {
    reinterpret_cast<void(TEST_CALL*)(W)>(f)(w.at(0));
    return 0;
  }
  switch (w.size()) {
    case 1:
      return reinterpret_cast<int32_t(TEST_CALL*)(W)>(f)(w[0]);
    case 2:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W)>(f)(w[0], w[1]);
    case 3:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W)>(f)(w[0], w[1], w[2]);
    case 4:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W)>(f)(w[0], w[1], w[2], w[3]);
    case 5:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W)>(f)(w[0], w[1], w[2], w[3], w[4]);
    case 6:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W)>(f)(w[0], w[1], w[2], w[3], w[4], w[5]);
    case 7:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W)>(f)(w[0], w[1], w[2], w[3], w[4], w[5],
                                                                           w[6]);
    case 8:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W)>(f)(w[0], w[1], w[2], w[3], w[4],
                                                                              w[5], w[6], w[7]);
    case 9:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W)>(f)(w[0], w[1], w[2], w[3], w[4],
                                                                                 w[5], w[6], w[7], w[8]);
    case 10:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W, W)>(f)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9]);
    case 11:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W, W, W)>(f)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10]);
    case 12:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W, W, W, W)>(f)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11]);
    case 13:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W, W, W, W, W)>(f)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]);
    case 14:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(f)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13]);
    case 17:
      return reinterpret_cast<int32_t(TEST_CALL*)(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W)>(f)(
          w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15],
          w[16]);
    default:
      ADD_FAILURE() << w.size() << " arguments";
      return 999;
  }
}

// Ends the program with the case's name when one call does not return: a hang is a fault of
// its own, and ctest's time-out would not say which call it was.
class Watchdog {
 public:
  Watchdog() : thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void Arm(const std::string& what, std::chrono::seconds limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = what;
    deadline_ = Clock::now() + limit;
    armed_ = true;
  }
  void Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(250));
      if (armed_ && Clock::now() > deadline_) {
        std::fprintf(stderr, "bad input: %s did not return\n", what_.c_str());
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string what_;
  Clock::time_point deadline_{};
  bool armed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// The threads of this process (natively; -1 elsewhere): a call must not leave one behind.
int ThreadCount() {
#if defined(_WIN32)
  return -1;
#else
  std::error_code ec;
  int count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++count;
  }
  return count;
#endif
}

// What one call did.
struct Outcome {
  int32_t code = 0;
  double seconds = 0;
  bool outputWritten = false;
};

template <typename Suite>
class BadInputSuite : public library_tests::EmulatedPrinterSuite<Suite> {
 protected:
  using Base = library_tests::EmulatedPrinterSuite<Suite>;

  static bool withPrinter_;
  static int casesRun_;

  void* Resolve(const char* name) { return Base::library_->Resolve(name); }

  // The arguments of a case: the bad one at its place, good ones elsewhere, every output at its
  // width (plus its NUL unless exactWidth) with a guard byte after it.
  std::vector<PassedArgument> Arguments(const ExportEntry& row, const std::vector<Slot>& slots,
                                        const Case& c) {
    std::vector<PassedArgument> passed(slots.size());
    const bool exactWidth = c.input == Input::kExactWidth;
    for (int k = 0; k < static_cast<int>(slots.size()); ++k) {
      PassedArgument& a = passed[k];
      const Slot& slot = slots[k];
      const bool bad = k == c.argument && !exactWidth;
      switch (slot.letter) {
        case 's':
        case 'c':
          if (bad && c.input == Input::kNull) break;
          if (bad && c.input == Input::kEmpty)
            SetText(&a, "");
          else if (bad && c.input == Input::kLong)
            SetText(&a, std::string(10000, '7'));
          else if (bad && c.input == Input::kNonDigits)
            SetText(&a, "ab%s%n%d|;,.-x");
          else
            SetText(&a, GoodText(row, k));
          break;
        case 'i': {
          // The item's decimals; a flag of 0 asks no work path.
          int32_t value = 1;
          if (std::strcmp(row.name, "ECF_VendeItem") == 0) value = 2;
          if (std::strcmp(row.name, "ECF_AbreLiaisonK") == 0) value = 0;
          if (bad && c.input == Input::kNegative) value = -1;
          if (bad && c.input == Input::kMinimum) value = INT32_MIN;
          if (bad && c.input == Input::kHuge) value = INT32_MAX;
          a.word = static_cast<uintptr_t>(static_cast<intptr_t>(value));
          break;
        }
        case 'o':
          if (bad && c.input == Input::kExtended) {
            // The extended list asked by the buffer's first characters, its NUL included.
            a.output = true;
            a.width = static_cast<size_t>(slot.extended);
            a.storage.assign(a.width, kFill);
            std::memcpy(a.storage.data(), "COMPLETO", std::min<size_t>(a.width, 8));
            a.storage.push_back(kGuard);
            a.word = reinterpret_cast<uintptr_t>(a.storage.data());
            break;
          }
          if (bad) break;
          a.output = true;
          a.width = static_cast<size_t>(std::max(slot.width, 0)) + (exactWidth ? 0 : 1);
          a.storage.assign(a.width, kFill);
          a.storage.push_back(kGuard);
          a.word = reinterpret_cast<uintptr_t>(a.storage.data());
          break;
        case 'n':
          if (bad) break;
          a.output = true;
          a.integer = {0x2A2A2A2A, kIntegerGuard};
          a.word = reinterpret_cast<uintptr_t>(a.integer.data());
          break;
        default:
          a.word = bad ? ~static_cast<uintptr_t>(0) : 0;
          break;
      }
    }
    return passed;
  }

  // Checks that nothing was written past a buffer nor into an input; true when an output changed.
  bool CheckBuffers(const std::vector<PassedArgument>& before, const std::vector<PassedArgument>& after,
                    const std::string& what) {
    bool written = false;
    for (size_t k = 0; k < after.size(); ++k) {
      const PassedArgument& a = after[k];
      if (!a.storage.empty()) {
        EXPECT_EQ(kGuard, a.storage.back()) << what << ": written past argument " << k + 1;
        if (a.output) {
          written = written || a.storage != before[k].storage;
        } else {
          EXPECT_TRUE(a.storage == before[k].storage) << what << ": input " << k + 1 << " was written";
        }
      }
      if (!a.integer.empty()) {
        EXPECT_EQ(kIntegerGuard, a.integer[1]) << what << ": written past integer " << k + 1;
        written = written || a.integer[0] != before[k].integer[0];
      }
    }
    return written;
  }

  Outcome Call(void* f, const ExportEntry& row, std::vector<PassedArgument>* passed,
               const std::string& what) {
    std::vector<uintptr_t> words;
    for (const PassedArgument& a : *passed) words.push_back(a.word);
    const std::vector<PassedArgument> before = *passed;
    Outcome outcome;
    watchdog_->Arm(what, std::chrono::seconds(withPrinter_ ? 150 : 60));
    const Clock::time_point start = Clock::now();
    outcome.code = CallWithWords(f, words, row.kind == ExportKind::kVersion);
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    watchdog_->Disarm();
    outcome.outputWritten = CheckBuffers(before, *passed, what);
    return outcome;
  }

  // A gated query that answers from the records: 1 with the printer, 0 (its gate refused)
  // without, in bounded time (a lock left held shows in the log, below).
  bool Usable(std::string* why) {
    using Buffer1 = int32_t(TEST_CALL*)(char*);
    auto numeroCupom = reinterpret_cast<Buffer1>(Resolve("ECF_NumeroCupom"));
    if (numeroCupom == nullptr) return true;
    char coo[8] = {};
    const Clock::time_point start = Clock::now();
    const int32_t code = numeroCupom(coo);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *why = "ECF_NumeroCupom answered " + std::to_string(code) + " in " + std::to_string(seconds) + " s";
    return code == (withPrinter_ ? 1 : 0) && seconds < 10.0;
  }

  static std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    for (const std::string& line : Base::client_->Command("state")) {
      const size_t blank = line.find(' ');
      if (blank != std::string::npos) state[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return state;
  }

  // The printer's state of the run: a receipt open with one item sold.
  static bool OpenReceipt() {
    using Text1 = int32_t(TEST_CALL*)(const char*);
    using NoArgument = int32_t(TEST_CALL*)();
    using SellItem = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                         int32_t, const char*, const char*, const char*);
    platform::SharedLibrary* library = Base::library_;
    std::map<std::string, std::string> state = State();
    if (state["document"] == "2" && state["phase"] == "1") return true;
    if (state["document"] != "0") reinterpret_cast<NoArgument>(library->Resolve("ECF_CancelaCupom"))();
    if (reinterpret_cast<Text1>(library->Resolve("ECF_AbreCupom"))("") != 1) return false;
    return reinterpret_cast<SellItem>(library->Resolve("ECF_VendeItem"))("7891000100101", "ARROZ 5KG", "I",
                                                                         "I", "1", 2, "100", "$", "0") == 1;
  }

  // Back to a connected library with a receipt open after a case that closed it, cancelled it or
  // left the printer in another state; a printer that cannot be brought back is reset.
  void Restore(const std::string& what) {
    if (!withPrinter_) return;
    if (OpenReceipt()) return;
    using NoArgument = int32_t(TEST_CALL*)();
    Base::client_->Command("reset");
    reinterpret_cast<NoArgument>(Resolve("ECF_FechaPortaSerial"))();
    reinterpret_cast<NoArgument>(Resolve("ECF_AbrePortaSerial"))();
    EXPECT_TRUE(OpenReceipt()) << "after " << what << ": no receipt could be opened again";
  }

  // The printer's commands since the case began, register reads left out.
  std::vector<std::string> Commands() {
    return withPrinter_ ? WithoutRegisterReads(Bodies(Base::client_->Command("commands")))
                        : std::vector<std::string>{};
  }

  // The code the table of settled cases gives, or kNoExpectation.
  static constexpr int32_t kNoExpectation = INT32_MIN;

  void RunCases(const Target& target, const std::vector<Expectation>& expectations) {
    const ExportEntry& row = *target.row;
    const char* name = ExportedName(row);
    void* f = Resolve(name);
    ASSERT_NE(nullptr, f) << name << " is built but not exported";
    // A numbered name runs the same body.
    for (const ExportEntry* alias : target.aliases) {
      EXPECT_EQ(f, Resolve(ExportedName(*alias))) << alias->name << " does not run " << row.name;
    }
    const std::vector<Slot> slots = SlotsOf(row);
    for (size_t k = 0; k < slots.size(); ++k) {
      if (slots[k].letter == 'o') {
        ASSERT_GE(slots[k].width, 0) << row.name << ": exports.tab gives no width for output " << k + 1;
      }
    }
    std::vector<Case> cases = CasesOf(slots);
    const bool hasOutput =
        std::any_of(slots.begin(), slots.end(), [](const Slot& s) { return s.letter == 'o'; });
    if (withPrinter_ && hasOutput) cases.push_back({0, Input::kExactWidth});
    using Integer1 = int32_t(TEST_CALL*)(int32_t);
    auto setNul = reinterpret_cast<Integer1>(Resolve("ECF_NULL"));
    int run = 0;
    for (const Case& c : cases) {
      const std::string what = std::string(row.name) + " argument " + std::to_string(c.argument + 1) + " (" +
                               std::string(1, slots[c.argument].letter) + ") " + InputName(c.input);
      if (withPrinter_) Base::client_->Command("clear-log");
      if (c.input == Input::kExactWidth && setNul != nullptr) setNul(0);
      std::vector<PassedArgument> passed = Arguments(row, slots, c);
      const int threadsBefore = ThreadCount();
      const Outcome outcome = Call(f, row, &passed, what);
      const int threadsAfter = ThreadCount();
      EXPECT_LE(threadsAfter, threadsBefore) << what << ": a thread of the library was left running";
      if (c.input == Input::kExactWidth && setNul != nullptr) setNul(1);
      ++run;
      const std::vector<std::string> commands = Commands();
      EXPECT_LT(outcome.seconds, withPrinter_ ? 30.0 : 10.0) << what;
      if (row.kind != ExportKind::kVersion) {
        const int32_t code = outcome.code;
        EXPECT_TRUE(IsDocumentedCode(code)) << what << ": " << code;
        int32_t expected = kNoExpectation;
        for (const Expectation& e : expectations) {
          if (std::strcmp(e.name, row.name) == 0 && (e.argument == 0 || e.argument == c.argument + 1) &&
              (e.anyInput || e.input == c.input)) {
            expected = e.code;
            break;
          }
        }
        // An export that only answers into its outputs has nothing to answer into without one.
        const bool onlyOutputs = std::all_of(slots.begin(), slots.end(), [](const Slot& slot) {
          return slot.letter == 'o' || slot.letter == 'n';
        });
        if (expected == kNoExpectation && withPrinter_ && onlyOutputs && c.input == Input::kNull)
          expected = -2;
        if (expected != kNoExpectation) {
          EXPECT_EQ(expected, code) << what;
        } else if (!withPrinter_) {
          // No printer: a gate that connects refuses every call, before any argument is read.
          if (row.gate != ExportGate::kLockOnly && row.gate != ExportGate::kNone &&
              !(row.gate == ExportGate::kApiCall && row.firstMode < 0)) {
            EXPECT_EQ(0, code) << what;
          } else {
            EXPECT_NE(1, code) << what << ": success with no printer";
          }
        } else if (c.input != Input::kExactWidth) {
          // A bad value is refused, unless the printer carried out what was asked or the
          // export answered into an output.
          if (code == 1) {
            EXPECT_TRUE(!commands.empty() || outcome.outputWritten)
                << what << ": 1 with nothing sent to the printer and nothing answered";
          }
        }
      }
      std::string why;
      EXPECT_TRUE(Usable(&why)) << "after " << what << ": " << why;
      Restore(what);
    }
    casesRun_ += run;
    // No long text reached the log whole: every text is cut to its width there.
    const std::string log = Base::ApiLog();
    EXPECT_EQ(std::string::npos, log.find(std::string(1000, '7')))
        << row.name << ": a 10000-character text in the log";
    // One caller: a call that found the lock held found it left by an earlier call.
    EXPECT_EQ(std::string::npos, log.find("biblioteca ocupada"))
        << row.name << ": the API lock was left held";
    Base::ClearApiLog();
    if (std::strncmp(row.name, "ECF_Registry", 12) == 0) ReloadWithEmptyRegistry();
    std::printf("[ bad input ] %s: %d cases (%s)\n", row.name, run,
                withPrinter_ ? "printer, receipt open" : "no printer");
  }

  // The registry exports change the settings of the library and of its store: the library is
  // loaded again over an empty store, so that the next rows (and, under Wine, the next programs
  // of the prefix) meet the settings they started with. With the printer it connects again, as
  // the suite's set-up connects it: the receipt is still open in the printer, and the first call
  // of the next row would otherwise connect it and start the device's threads, which the row
  // would take for threads a call left running.
  void ReloadWithEmptyRegistry() {
    using NoArgument = int32_t(TEST_CALL*)();
    if (auto close = reinterpret_cast<NoArgument>(Resolve("ECF_FechaPortaSerial"))) close();
    Base::library_->Unload();
    delete Base::library_;
    Base::library_ = nullptr;
    testlib::ClearStoredRegistrySettings();
    Base::LoadLibrary();
    if (withPrinter_) {
      auto open = reinterpret_cast<NoArgument>(Resolve("ECF_AbrePortaSerial"));
      ASSERT_NE(nullptr, open);
      EXPECT_EQ(1, open()) << "the library loaded again did not connect to the emulated printer";
    }
    Restore("the library loaded again");
  }

  static void TearDownTestSuite() {
    testlib::ClearStoredRegistrySettings();
    if (Base::library_ != nullptr) {
      using Close = int32_t(TEST_CALL*)();
      if (auto close = reinterpret_cast<Close>(Base::library_->Resolve("ECF_FechaPortaSerial"))) close();
    }
    Base::StopPrinter(nullptr);
    std::printf("[ bad input ] %d cases run\n", casesRun_);
    delete watchdog_;
    watchdog_ = nullptr;
  }

  inline static Watchdog* watchdog_ = nullptr;
};

template <typename Suite>
bool BadInputSuite<Suite>::withPrinter_ = false;
template <typename Suite>
int BadInputSuite<Suite>::casesRun_ = 0;

// Settled codes of the operations' argument checks (1-based argument, the input, the code).
const std::vector<Expectation>& SettledCodes(bool withPrinter) {
  static const std::vector<Expectation> noPrinter = {
      // A non-zero flag with an empty path: -2 before anything else; flag 0 opens the
      // connection with the path as work path (a missing one as empty), which finds no printer.
      {"ECF_AbreLiaisonK", 1, Input::kNull, true, -2},
      {"ECF_AbreLiaisonK", 2, Input::kNull, true, 0},
      // Without a device object the window switches are set (a missing or zero character keeps
      // a switch) and 1 is answered, with no lock and no gate.
      {"ECF_LigaDesligaJanelas", 0, Input::kNull, true, 1},
      // Without a device object the version is answered (1) with no lock and no gate; a missing
      // buffer receives nothing.
      {"ECF_VersaoDll", 0, Input::kNull, true, 1},
      // The log trail's export answers 1 whenever it took the lock, whatever the copy gave.
      {"ECF_MsgLog", 0, Input::kNull, true, 1},
      // With a file name the COTEPE file of a day goes on under the lock alone, without the
      // printer: a name that is neither a memory image (.MF) nor a capture file (.BIN) is
      // refused with -8; without a name the call is not executed (0).
      {"ECF_GeraRegistrosCAT52MFD", 1, Input::kNull, false, 0},
      {"ECF_GeraRegistrosCAT52MFD", 1, Input::kEmpty, false, 0},
      {"ECF_GeraRegistrosCAT52MFD", 0, Input::kNull, true, -8},
  };
  static const std::vector<Expectation> printer = {
      {"ECF_MsgLog", 0, Input::kNull, true, 1},
      {"ECF_AbreLiaisonK", 1, Input::kNull, true, -2},
      // The description's extension is stored as given (at most 200 characters); a missing
      // one is refused with code 4.
      {"ECF_AumentaDescricaoItem", 1, Input::kNull, false, -2},
      {"ECF_AumentaDescricaoItem", 1, Input::kNull, true, 1},
      // The three spacing settings answer 1 whatever they are given.
      {"ECF_EspacoEntreLinhas", 0, Input::kNull, true, 1},
      {"ECF_ForcaImpactoAgulhas", 0, Input::kNull, true, 1},
      {"ECF_LinhasEntreCupons", 0, Input::kNull, true, 1},
      // A zero value (the good one here: "0"; a missing or empty one reads as zero) with any
      // indicator and type ends with 1 and sends nothing: the printer enters the payment phase
      // with the first payment. A value with letters is malformed, not zero: refused.
      {"ECF_IniciaFechamentoCupom", 1, Input::kNull, true, 1},
      {"ECF_IniciaFechamentoCupom", 2, Input::kNull, true, 1},
      {"ECF_IniciaFechamentoCupom", 3, Input::kNull, false, 1},
      {"ECF_IniciaFechamentoCupom", 3, Input::kEmpty, false, 1},
      // The MFD adjustments: an empty value is zero, which is logged and sends nothing (1); the
      // subtotal ones read a missing value as empty.
      {"ECF_AcrescimoDescontoItemMFD", 4, Input::kEmpty, false, 1},
      {"ECF_AcrescimoItemNaoFiscalMFD", 4, Input::kEmpty, false, 1},
      {"ECF_DescontoSobreItemVendido", 3, Input::kEmpty, false, 1},
      {"ECF_AcrescimoDescontoSubtotalMFD", 3, Input::kNull, false, 1},
      {"ECF_AcrescimoDescontoSubtotalMFD", 3, Input::kEmpty, false, 1},
      {"ECF_AcrescimoDescontoSubtotalRecebimentoMFD", 3, Input::kNull, false, 1},
      {"ECF_AcrescimoDescontoSubtotalRecebimentoMFD", 3, Input::kEmpty, false, 1},
      {"ECF_IniciaFechamentoCupomMFD", 3, Input::kNull, false, 1},
      {"ECF_IniciaFechamentoCupomMFD", 3, Input::kEmpty, false, 1},
      {"ECF_IniciaFechamentoRecebimentoNaoFiscalMFD", 3, Input::kNull, false, 1},
      {"ECF_IniciaFechamentoRecebimentoNaoFiscalMFD", 3, Input::kEmpty, false, 1},
      // Any integer is the NUL setting's flag.
      {"ECF_NULL", 1, Input::kNull, true, 1},
      // The unit: missing or longer than 2 bytes refused with code 4; empty stored as blanks.
      {"ECF_UsaUnidadeMedida", 1, Input::kEmpty, false, 1},
      {"ECF_UsaUnidadeMedida", 1, Input::kNull, true, -2},
      // The automatic Z flag: the first character's low four bits; none refused with code 4.
      {"ECF_ZAUTO", 1, Input::kLong, false, 1},
      {"ECF_ZAUTO", 1, Input::kNonDigits, false, 1},
      {"ECF_ZAUTO", 1, Input::kNull, true, -2},
      // An empty authentication pattern is stored as the empty pattern (nothing is sent).
      {"ECF_ProgramaCaracterAutenticacao", 1, Input::kEmpty, false, 1},
      // The window switches take the low four bits of any character; a missing one is refused.
      {"ECF_LigaDesligaJanelas", 0, Input::kNull, false, -2},
      {"ECF_LigaDesligaJanelas", 0, Input::kNull, true, 1},
      // The registry settings: a change is written to the store, which is all it does. Flags
      // and texts take any value (a missing one as empty, which is the key's default); a path
      // that cannot be made a directory is refused.
      {"ECF_Registry_Path", 1, Input::kLong, false, -2},
      {"ECF_Registry_PathMFD", 1, Input::kLong, false, -2},
      {"ECF_Registry_Path", 1, Input::kNonDigits, false, -2},
      {"ECF_Registry_PathMFD", 1, Input::kNonDigits, false, -2},
      {"ECF_Registry_AlteraRegistry", 1, Input::kNull, true, -4},
      {"ECF_Registry_RetornaValor", 2, Input::kNull, true, -4},
      {"ECF_Registry_RetornaValor", 3, Input::kNull, false, -2},
      {"ECF_Registry_RetornaValor", 0, Input::kNull, true, 1},
      {"ECF_Registry_AlteraRegistry", 0, Input::kNull, true, 1},
      {"ECF_Registry_Path", 0, Input::kNull, true, 1},
      {"ECF_Registry_PathMFD", 0, Input::kNull, true, 1},
      {"ECF_Registry_ZAutomatica", 0, Input::kNull, true, 1},
      {"ECF_Registry_Verao", 0, Input::kNull, true, 1},
      {"ECF_Registry_Log", 0, Input::kNull, true, 1},
      {"ECF_Registry_AplMensagem1", 0, Input::kNull, true, 1},
      {"ECF_Registry_AplMensagem2", 0, Input::kNull, true, 1},
      {"ECF_Registry_CupomMania", 0, Input::kNull, true, 1},
      {"ECF_Registry_MensagemMania", 0, Input::kNull, true, 1},
      {"ECF_Registry_MinasLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_MensagemLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_ParaibaLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_MensagemParaibaLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_NotaLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_ParanaLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_MensagemParanaLegal", 0, Input::kNull, true, 1},
      {"ECF_Registry_Espiao", 0, Input::kNull, true, 1},
      {"ECF_Registry_AssinarEAD", 0, Input::kNull, true, 1},
      {"ECF_Registry_LogDiario", 0, Input::kNull, true, 1},
      {"ECF_Registry_RFD", 0, Input::kNull, true, 1},
      {"ECF_Registry_Gaveta", 0, Input::kNull, true, 1},
      {"ECF_Registry_Veloc115200", 0, Input::kNull, true, 1},
      {"ECF_Registry_ControlaGaveta", 0, Input::kNull, true, 1},
      {"ECF_Registry_TextoRapido", 0, Input::kNull, true, 1},
      {"ECF_Registry_ConectaBack", 0, Input::kNull, true, 1},
      // The compatibility switches keep what they are given (the automatic Z as ECF_ZAUTO); the
      // extended return is always on; the functions with nothing to do answer 1.
      {"ECF_CfgRedZAutomatico", 1, Input::kLong, false, 1},
      {"ECF_CfgRedZAutomatico", 1, Input::kNonDigits, false, 1},
      {"ECF_CfgRedZAutomatico", 1, Input::kNull, true, -2},
      {"ECF_CfgCupomAdicional", 1, Input::kNull, false, -2},
      {"ECF_CfgCupomAdicional", 1, Input::kNull, true, 1},
      {"ECF_CfgPermMensPromoCNF", 0, Input::kNull, true, 1},
      {"ECF_HabilitaDesabilitaRetornoEstendidoMFD", 0, Input::kNull, true, 1},
      {"ECF_AtivaDesativaAlinhamentoEsquerdaMFD", 0, Input::kNull, true, 1},
      {"ECF_AtivaDesativaTratamentoONOFFLineMFD", 0, Input::kNull, true, 1},
      // The barcode settings are stored unchanged (brought into range at each print).
      {"ECF_ConfiguraCodigoBarrasMFD", 0, Input::kNull, true, 1},
      // The cut switch reads the low four bits: those of the minimum are 0 (no cut, nothing
      // sent), those of -1 and of the maximum 15 (refused).
      {"ECF_AtivaDesativaCorteProximoMFD", 1, Input::kMinimum, false, 1},
      // An empty list of payment forms programs nothing.
      {"ECF_ProgramaFormasPagamento", 1, Input::kEmpty, false, 1},
      // The cheque's currency words and default city and payee are kept in the document data
      // (a missing word refused with code 4, a missing city or payee as empty); the cheque wait's
      // time is not offered and answers 1.
      {"ECF_ProgramaMoedaSingular", 1, Input::kNull, false, -2},
      {"ECF_ProgramaMoedaSingular", 0, Input::kNull, true, 1},
      {"ECF_ProgramaMoedaPlural", 1, Input::kNull, false, -2},
      {"ECF_ProgramaMoedaPlural", 0, Input::kNull, true, 1},
      {"ECF_IncluiCidadeFavorecido", 0, Input::kNull, true, 1},
      {"ECF_TempoEsperaCheque", 0, Input::kNull, true, 1},
      // The TEF keyboard-lock flag is only logged (and sets the desktop's lock): 1 whatever it is.
      {"ECF_TEF_TravarTeclado", 0, Input::kNull, true, 1},
  };
  return withPrinter ? printer : noPrinter;
}

// ---------------------------------------------------------------------------------------------
// No printer: the connection settings name a port with no device behind it.

class BadInputNoPrinter : public BadInputSuite<BadInputNoPrinter>,
                          public ::testing::WithParamInterface<size_t> {
 protected:
  static void SetUpTestSuite() {
    withPrinter_ = false;
    watchdog_ = new Watchdog();
#if !defined(_WIN32)
    root_ = std::filesystem::temp_directory_path() / ("veltecf-badinput-none-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "dosdevices");
    // Every COM port of the root names a device that does not exist (else COMn would be the
    // host's /dev/ttyS<n-1>, a silent line where one exists), so that opening one fails at once.
    for (int port = 1; port <= 23; ++port) {
      std::filesystem::create_symlink(root_ / "no-device",
                                      root_ / "dosdevices" / ("com" + std::to_string(port)));
    }
    setenv("VELTECF_ROOT", root_.string().c_str(), 1);
    drive_ = (root_ / "drive_c").string() + "/";
#else
    drive_ = "C:\\";
#endif
    const std::filesystem::path program = std::filesystem::canonical(ProgramPath());
    programFolder_ = HostFolderOfProgram(program.parent_path());
    // COM23: no device (under Wine COM1 to COM20 are links that no printer program makes while
    // this program runs, and the prefix maps no COM23); the detection that follows the failed
    // opening finds none either.
    WriteProgramFile("DVC.INI", "[COMUNICAÇÃO]\r\nPORTA= COM23\r\nVELOCIDADE= 9600\r\n");
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
  }
};

TEST_P(BadInputNoPrinter, EveryArgument) {
  RunCases(Targets()[GetParam()], SettledCodes(false));
}

// ---------------------------------------------------------------------------------------------
// The emulated MFD printer connected, a receipt open with one item.

class BadInputWithPrinter : public BadInputSuite<BadInputWithPrinter>,
                            public ::testing::WithParamInterface<size_t> {
 protected:
  static void SetUpTestSuite() {
    withPrinter_ = true;
    watchdog_ = new Watchdog();
    if (!StartPrinter("veltecf-badinput-printer-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
    if (!setupError_.empty()) return;
    using NoArgument = int32_t(TEST_CALL*)();
    if (reinterpret_cast<NoArgument>(library_->Resolve("ECF_AbrePortaSerial"))() != 1) {
      setupError_ = "the library did not connect to the emulated printer";
      return;
    }
    if (!OpenReceipt()) setupError_ = "no receipt could be opened";
  }
};

TEST_P(BadInputWithPrinter, EveryArgument) {
  RunCases(Targets()[GetParam()], SettledCodes(true));
}

std::string ParameterName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = ExportedName(*Targets()[info.param].row);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Exports, BadInputNoPrinter, ::testing::Range<size_t>(0, Targets().size()),
                         ParameterName);
INSTANTIATE_TEST_SUITE_P(Exports, BadInputWithPrinter, ::testing::Range<size_t>(0, Targets().size()),
                         ParameterName);

}  // namespace
