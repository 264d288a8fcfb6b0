// Benchmark of one sale of 100 items through the library's exported functions (libveltecf.so,
// loaded as a POS program loads it) against the emulated MFD printer on a pseudo-terminal:
//  - per command, the CPU time the library spent (its threads: the caller's and its own) against
//    the command's wire time at 115200 baud (bytes on the line x 10 bits / 115200), and the
//    system calls its threads made (counted by syscall_count.h, no tracer);
//  - the elapsed time of the whole sale against the wire time of all the bytes it exchanged;
//  - a baseline measured in the same run: the same bytes moved raw through a pseudo-terminal,
//    which is what any program pays to exchange them here, whatever its protocol code;
//  - the CPU and the system calls of the connected library left idle (VELTECF_BENCH_IDLE_SECONDS,
//    10 by default), thread by thread.
// The ratios are printed at the end against their goals; the pseudo-terminal is not throttled,
// so the wire times are what a real line at 115200 baud would add.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "emulator/link_wire.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#include "syscall_count.h"

namespace {

constexpr double kBaud = 115200.0;
constexpr double kBitsPerByte = 10.0;  // start bit, 8 data bits, stop bit
constexpr int kItems = 100;

// The goals the figures are held against.
constexpr double kGoalCpuToWire = 0.05;
constexpr double kGoalCallsPerItem = 60;
constexpr double kGoalElapsedToWire = 0.5;
constexpr double kGoalIdleCpuPercent = 0.2;

using Text1 = int32_t (*)(const char*);
using Text2 = int32_t (*)(const char*, const char*);
using Text3 = int32_t (*)(const char*, const char*, const char*);
using NoArgument = int32_t (*)();
using SellItem = int32_t (*)(const char*, const char*, const char*, const char*, const char*, int32_t,
                             const char*, const char*, const char*);

double WireSeconds(size_t bytes) {
  return static_cast<double>(bytes) * kBitsPerByte / kBaud;
}

emulator::Bytes FromHex(const std::string& hex) {
  emulator::Bytes bytes;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return bytes;
}

// The line's bytes as the emulator's log tells them: each frame in both directions with its
// framing (STX, escapes, checksum), and the single ACK and NAK bytes.
struct LineTraffic {
  size_t bytes = 0;
  std::vector<emulator::Bytes> frames;  // in the order they went, both directions
};

LineTraffic Traffic(const std::vector<std::string>& log) {
  LineTraffic t;
  for (const std::string& line : log) {
    if (line.compare(0, 3, "rx ") == 0 || line.compare(0, 3, "tx ") == 0) {
      emulator::Bytes frame = emulator::EncodeFrame(FromHex(line.substr(3)));
      t.bytes += frame.size();
      t.frames.push_back(frame);
    } else if (line == "ack" || line == "nak" || line == "ack-in" || line == "nak-in") {
      t.bytes += 1;
      t.frames.push_back(emulator::Bytes{static_cast<uint8_t>(line.compare(0, 3, "ack") == 0 ? 0x06 : 0x15)});
    }
  }
  return t;
}

// CPU time of a thread so far (nanoseconds), from the scheduler's own account.
uint64_t ThreadCpuNs(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/schedstat");
  uint64_t ns = 0;
  in >> ns;
  return ns;
}

std::vector<std::string> Threads() {
  std::vector<std::string> tids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') tids.push_back(e->d_name);
    }
    closedir(d);
  }
  return tids;
}

// The printer, the library and the sale, set up once for every benchmark of the run.
class Shop {
 public:
  static Shop& Get() {
    static Shop shop;
    return shop;
  }
  const std::string& Error() const { return error_; }

  // CPU of the calling thread (the library's work on it), and of the library's threads: every
  // thread but the emulator's.
  uint64_t CallerCpuNs() const {
    bench::BenchCode own;
    return ThreadCpuNs(self_);
  }
  uint64_t LibraryCpuNs() const {
    bench::BenchCode own;
    uint64_t total = 0;
    for (const std::string& tid : Threads()) {
      if (emulatorThreads_.count(tid) == 0) total += ThreadCpuNs(tid);
    }
    return total;
  }
  // The library's threads (the caller's among them) with their CPU so far.
  std::map<std::string, uint64_t> LibraryThreadsCpuNs() const {
    bench::BenchCode own;
    std::map<std::string, uint64_t> cpu;
    for (const std::string& tid : Threads()) {
      if (emulatorThreads_.count(tid) == 0) cpu[tid] = ThreadCpuNs(tid);
    }
    return cpu;
  }
  const std::string& CallerThread() const { return self_; }

  // The sale's calls in their order, each with the name it is reported under.
  struct Call {
    std::string name;
    std::function<int32_t()> run;
  };
  const std::vector<Call>& Sale() const { return sale_; }

  void ClearLog() {
    bench::BenchCode own;
    wire_->ClearLog();
  }
  LineTraffic TrafficSinceClear() {
    bench::BenchCode own;
    wire_->WaitIdle(1000);
    return Traffic(wire_->Log());
  }

 private:
  Shop() {
    root_ = std::filesystem::temp_directory_path() / ("veltecf-sale-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "dosdevices");
    setenv("VELTECF_ROOT", root_.string().c_str(), 1);
    if (!pty_.Open(&error_) || !pty_.LinkAt((root_ / "dosdevices" / "com1").string(), &error_)) return;
    emulator::MfdConfig config;
    config.baud = 115200;
    wire_ = new emulator::MfdWire(&pty_, config);
    wire_->Start();
    self_ = std::to_string(gettid());
    for (const std::string& tid : Threads()) {
      if (tid != self_) emulatorThreads_.insert(tid);
    }

    // DVC.INI in the program's folder as the library sees it: the host path below drive C.
    std::filesystem::path folder =
        root_ / "drive_c" / std::filesystem::canonical("/proc/self/exe").parent_path().relative_path();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "DVC.INI", std::ios::binary)
        << "[COMUNICA\xC7\xC3O]\r\nPORTA= COM1\r\nVELOCIDADE= 115200\r\n";

    library_ = dlopen(VELTECF_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
      error_ = std::string("library not loaded: ") + dlerror();
      return;
    }
    auto abre = Resolve<Text1>("ECF_AbreCupom");
    auto vende = Resolve<SellItem>("ECF_VendeItem");
    auto inicia = Resolve<Text3>("ECF_IniciaFechamentoCupom");
    auto efetua = Resolve<Text2>("ECF_EfetuaFormaPagamento");
    auto termina = Resolve<Text1>("ECF_TerminaFechamentoCupom");
    auto abrePorta = Resolve<NoArgument>("ECF_AbrePortaSerial");
    if (!error_.empty()) return;
    if (abrePorta() != 1) {
      error_ = "no printer on COM1";
      return;
    }
    std::set<long> excluded;
    for (const std::string& tid : emulatorThreads_) excluded.insert(std::stol(tid));
    bench::StartCounting(excluded, pty_.SlavePath());
    sale_.push_back({"ECF_AbreCupom", [=] { return abre(""); }});
    for (int i = 0; i < kItems; ++i) {
      codes_.push_back(std::to_string(7891000000000LL + i * 101));
      descriptions_.push_back("PRODUTO " + std::to_string(i + 1) + " EMBALAGEM 500G");
      prices_.push_back(std::to_string(199 + (i * 37) % 2000));
    }
    for (int i = 0; i < kItems; ++i) {
      const char* code = codes_[static_cast<size_t>(i)].c_str();
      const char* description = descriptions_[static_cast<size_t>(i)].c_str();
      const char* price = prices_[static_cast<size_t>(i)].c_str();
      sale_.push_back(
          {"ECF_VendeItem", [=] { return vende(code, description, "F", "I", "1", 2, price, "", ""); }});
    }
    sale_.push_back({"ECF_IniciaFechamentoCupom", [=] { return inicia("D", "$", "100"); }});
    sale_.push_back({"ECF_EfetuaFormaPagamento", [=] { return efetua("Dinheiro", "50000"); }});
    sale_.push_back({"ECF_EfetuaFormaPagamento", [=] { return efetua("Cartao", "200000"); }});
    sale_.push_back({"ECF_TerminaFechamentoCupom", [=] { return termina("OBRIGADO PELA PREFERENCIA"); }});
  }

  template <typename F>
  F Resolve(const char* name) {
    F f = reinterpret_cast<F>(dlsym(library_, name));
    if (f == nullptr) error_ = std::string("no ") + name + " in the library";
    return f;
  }

  std::filesystem::path root_;
  std::string error_;
  emulator::PtyPort pty_;
  emulator::MfdWire* wire_ = nullptr;  // lives as long as the process: the library holds the port
  void* library_ = nullptr;
  std::string self_;
  std::set<std::string> emulatorThreads_;
  std::vector<std::string> codes_, descriptions_, prices_;
  std::vector<Call> sale_;
};

// What the run measured, for the ratios printed at the end.
struct Figures {
  std::map<std::string, double> cpuSeconds, callerSeconds, wireSeconds;
  std::map<std::string, int> count;
  std::map<std::string, bench::CallCounts> calls;
  std::map<std::string, size_t> frames;
  double saleElapsed = 0, saleWire = 0;
  int sales = 0;
  double rawElapsed = 0, rawCpu = 0;
  uint64_t rawCalls = 0;
  int raws = 0;
  std::vector<emulator::Bytes> saleFrames;  // one sale's line bytes, for the baseline
  size_t saleBytes = 0;
};
Figures g_figures;

bool RunSale(benchmark::State& state, const std::function<void(const Shop::Call&, int32_t)>& after) {
  for (const Shop::Call& call : Shop::Get().Sale()) {
    const int32_t result = call.run();
    if (result != 1) {
      state.SkipWithError((call.name + " did not return 1").c_str());
      return false;
    }
    after(call, result);
  }
  return true;
}

// Library CPU time of each command against its wire time.
void BM_SaleCommandCpu(benchmark::State& state) {
  Shop& shop = Shop::Get();
  if (!shop.Error().empty()) {
    state.SkipWithError(shop.Error().c_str());
    return;
  }
  for (auto _ : state) {
    shop.ClearLog();
    uint64_t start = shop.LibraryCpuNs();
    uint64_t callerStart = shop.CallerCpuNs();
    bench::CallCounts callsStart = bench::Counted();
    bool ok = RunSale(state, [&](const Shop::Call& call, int32_t) {
      const bench::CallCounts callsEnd = bench::Counted();
      const uint64_t end = shop.LibraryCpuNs();
      const uint64_t callerEnd = shop.CallerCpuNs();
      LineTraffic t = shop.TrafficSinceClear();
      bench::BenchCode own;
      g_figures.cpuSeconds[call.name] += static_cast<double>(end - start) * 1e-9;
      g_figures.callerSeconds[call.name] += static_cast<double>(callerEnd - callerStart) * 1e-9;
      g_figures.wireSeconds[call.name] += WireSeconds(t.bytes);
      g_figures.count[call.name] += 1;
      g_figures.frames[call.name] += t.frames.size();
      bench::CallCounts& sum = g_figures.calls[call.name];
      const bench::CallCounts made = callsEnd - callsStart;
      for (int i = 0; i < bench::kCallKinds; ++i) sum.kinds[i] += made.kinds[i];
      shop.ClearLog();
      start = shop.LibraryCpuNs();
      callerStart = shop.CallerCpuNs();
      callsStart = bench::Counted();
    });
    if (!ok) return;
  }
  double cpu = 0, wire = 0;
  for (const auto& c : g_figures.cpuSeconds) cpu += c.second;
  for (const auto& w : g_figures.wireSeconds) wire += w.second;
  state.counters["cpu_to_wire"] = wire > 0 ? cpu / wire : 0;
}
BENCHMARK(BM_SaleCommandCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole sale's elapsed time against the wire time of everything it exchanged.
void BM_SaleElapsed(benchmark::State& state) {
  Shop& shop = Shop::Get();
  if (!shop.Error().empty()) {
    state.SkipWithError(shop.Error().c_str());
    return;
  }
  for (auto _ : state) {
    shop.ClearLog();
    const auto start = std::chrono::steady_clock::now();
    if (!RunSale(state, [](const Shop::Call&, int32_t) {})) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LineTraffic t = shop.TrafficSinceClear();
    bench::BenchCode own;
    state.SetIterationTime(elapsed);
    g_figures.saleElapsed += elapsed;
    g_figures.saleWire += WireSeconds(t.bytes);
    g_figures.sales += 1;
    g_figures.saleFrames = t.frames;
    g_figures.saleBytes = t.bytes;
  }
  state.counters["wire_ms"] = g_figures.sales > 0 ? 1000 * g_figures.saleWire / g_figures.sales : 0;
  state.counters["line_bytes"] = static_cast<double>(g_figures.saleBytes);
}
BENCHMARK(BM_SaleElapsed)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

// The baseline: the same sale's bytes moved raw through a pseudo-terminal, frame by frame, each
// direction in its turn (written whole on one side; on the other, a wait for the bytes and a read
// of what came until the frame is whole), as a program that only moves the bytes would.
void BM_RawExchange(benchmark::State& state) {
  bench::BenchCode own;
  if (g_figures.saleFrames.empty()) {
    state.SkipWithError("no sale recorded");
    return;
  }
  emulator::PtyPort pty;
  std::string error;
  if (!pty.Open(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  int slave = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  termios raw;
  if (slave < 0 || tcgetattr(slave, &raw) != 0) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  uint8_t buffer[4096];
  for (auto _ : state) {
    const uint64_t cpuStart = ThreadCpuNs(std::to_string(gettid()));
    const auto start = std::chrono::steady_clock::now();
    uint64_t calls = 0;
    bool towardsPrinter = true;
    for (const emulator::Bytes& frame : g_figures.saleFrames) {
      const int from = towardsPrinter ? slave : pty.MasterFd();
      const int to = towardsPrinter ? pty.MasterFd() : slave;
      if (write(from, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
      ++calls;
      size_t got = 0;
      while (got < frame.size()) {
        pollfd p{to, POLLIN, 0};
        ++calls;
        if (poll(&p, 1, 1000) <= 0) break;
        ssize_t n = read(to, buffer, sizeof buffer);
        ++calls;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      towardsPrinter = !towardsPrinter;
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t cpuEnd = ThreadCpuNs(std::to_string(gettid()));
    state.SetIterationTime(elapsed);
    g_figures.rawElapsed += elapsed;
    g_figures.rawCpu += static_cast<double>(cpuEnd - cpuStart) * 1e-9;
    g_figures.rawCalls += calls;
    g_figures.raws += 1;
  }
  close(slave);
}
BENCHMARK(BM_RawExchange)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();

// What the connected library costs while nobody calls it: its threads' CPU and system calls.
struct Idle {
  double seconds = 0;
  double cpuSeconds = 0;
  bench::CallCounts calls;
  std::vector<std::pair<std::string, double>> threads;  // name (id), CPU seconds
};
Idle g_idle;

std::string ThreadName(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(in, name);
  return name + " (" + tid + ")";
}

void MeasureIdle() {
  Shop& shop = Shop::Get();
  if (!shop.Error().empty()) return;
  bench::BenchCode own;
  double seconds = 10;
  if (const char* text = std::getenv("VELTECF_BENCH_IDLE_SECONDS")) seconds = std::atof(text);
  if (seconds <= 0) return;
  sleep(1);  // the last call's follow-up settles
  const std::map<std::string, uint64_t> before = shop.LibraryThreadsCpuNs();
  const bench::CallCounts callsBefore = bench::Counted();
  const auto start = std::chrono::steady_clock::now();
  usleep(static_cast<useconds_t>(seconds * 1e6));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bench::CallCounts callsAfter = bench::Counted();
  const std::map<std::string, uint64_t> after = shop.LibraryThreadsCpuNs();
  g_idle.seconds = elapsed;
  g_idle.calls = callsAfter - callsBefore;
  for (const auto& t : after) {
    auto b = before.find(t.first);
    const double cpu = static_cast<double>(t.second - (b != before.end() ? b->second : 0)) * 1e-9;
    g_idle.cpuSeconds += cpu;
    g_idle.threads.emplace_back(ThreadName(t.first), cpu);
  }
}

const char* Verdict(bool met) {
  return met ? "met" : "NOT met";
}

void PrintRatios() {
  std::printf(
      "\nLibrary CPU and system calls per command against its wire time at 115200 baud (bytes x 10 / "
      "115200):\n");
  std::printf(
      "  (cpu: all the library's threads; caller: the calling thread alone; calls: system calls of the "
      "library's threads)\n");
  std::printf("  %-28s %6s %10s %10s %10s %9s %8s\n", "command", "calls", "cpu us", "caller us", "wire us",
              "cpu/wire", "syscalls");
  for (const auto& c : g_figures.count) {
    const double cpu = 1e6 * g_figures.cpuSeconds[c.first] / c.second;
    const double caller = 1e6 * g_figures.callerSeconds[c.first] / c.second;
    const double wire = 1e6 * g_figures.wireSeconds[c.first] / c.second;
    const double calls = static_cast<double>(g_figures.calls[c.first].Total()) / c.second;
    std::printf("  %-28s %6d %10.1f %10.1f %10.1f %9.3f %8.1f\n", c.first.c_str(), c.second, cpu, caller,
                wire, wire > 0 ? cpu / wire : 0, calls);
  }
  const std::string item = "ECF_VendeItem";
  const int items = g_figures.count[item];
  double itemCpuToWire = 0, itemCalls = 0, rawCallsPerItem = 0, rawCpuToWire = 0;
  if (items > 0) {
    const bench::CallCounts& calls = g_figures.calls[item];
    itemCalls = static_cast<double>(calls.Total()) / items;
    itemCpuToWire = g_figures.cpuSeconds[item] / g_figures.wireSeconds[item];
    std::printf("\n  system calls per item by kind:");
    for (int i = 0; i < bench::kCallKinds; ++i)
      std::printf(" %s %.1f;", bench::KindName(static_cast<bench::CallKind>(i)),
                  static_cast<double>(calls.kinds[i]) / items);
    std::printf("\n");
  }
  double elapsedToWire = 0;
  if (g_figures.sales > 0) {
    const double elapsed = g_figures.saleElapsed / g_figures.sales;
    const double wire = g_figures.saleWire / g_figures.sales;
    elapsedToWire = elapsed / wire;
    std::printf(
        "\nWhole sale (%d items, %zu line bytes): elapsed %.1f ms, wire time %.1f ms, elapsed/wire %.2f\n",
        kItems, g_figures.saleBytes, 1000 * elapsed, 1000 * wire, elapsedToWire);
    if (g_figures.raws > 0) {
      const double raw = g_figures.rawElapsed / g_figures.raws;
      const double rawCalls = static_cast<double>(g_figures.rawCalls) / g_figures.raws;
      rawCpuToWire = g_figures.rawCpu / g_figures.raws / wire;
      const double frames = static_cast<double>(g_figures.saleFrames.size());
      if (items > 0 && frames > 0) rawCallsPerItem = rawCalls / frames * g_figures.frames[item] / items;
      std::printf(
          "Baseline, the same bytes moved raw through a pseudo-terminal: %.2f ms (elapsed/wire %.3f; sale "
          "elapsed/baseline %.1f), CPU/wire %.4f, %.0f system calls (%.1f for an item's frames)\n",
          1000 * raw, raw / wire, elapsed / raw, rawCpuToWire, rawCalls, rawCallsPerItem);
    }
  }
  double idlePercent = 0;
  if (g_idle.seconds > 0) {
    idlePercent = 100 * g_idle.cpuSeconds / g_idle.seconds;
    std::printf("\nConnected library left idle for %.1f s: %.3f%% of a core, %.1f system calls a second (",
                g_idle.seconds, idlePercent, static_cast<double>(g_idle.calls.Total()) / g_idle.seconds);
    for (int i = 0; i < bench::kCallKinds; ++i)
      std::printf("%s%s %.1f", i ? "; " : "", bench::KindName(static_cast<bench::CallKind>(i)),
                  static_cast<double>(g_idle.calls.kinds[i]) / g_idle.seconds);
    std::printf(")\n");
    for (const auto& t : g_idle.threads)
      std::printf("  %-32s %.3f%% of a core\n", t.first.c_str(), 100 * t.second / g_idle.seconds);
  }
  std::printf("\nAgainst the goals (one run):\n");
  if (items > 0) {
    std::printf("  item CPU / wire          %8.3f  goal <= %.2f  %s (raw baseline %.4f)\n", itemCpuToWire,
                kGoalCpuToWire, Verdict(itemCpuToWire <= kGoalCpuToWire), rawCpuToWire);
    std::printf("  system calls per item    %8.1f  goal <= %.0f    %s (raw baseline %.1f)\n", itemCalls,
                kGoalCallsPerItem, Verdict(itemCalls <= kGoalCallsPerItem), rawCallsPerItem);
  }
  if (g_figures.sales > 0)
    std::printf("  sale elapsed / wire      %8.3f  goal <= %.2f  %s\n", elapsedToWire, kGoalElapsedToWire,
                Verdict(elapsedToWire <= kGoalElapsedToWire));
  if (g_idle.seconds > 0)
    std::printf("  idle CPU, %% of a core    %8.3f  goal <  %.2f  %s\n", idlePercent, kGoalIdleCpuPercent,
                Verdict(idlePercent < kGoalIdleCpuPercent));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MeasureIdle();
  PrintRatios();
  std::error_code ec;
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("veltecf-sale-bench-" + std::to_string(getpid())), ec);
  // The library and the printer go with the process, the port still open.
  std::fflush(stdout);
  _exit(0);
}
