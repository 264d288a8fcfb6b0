// Benchmarks of the link framing: a framed round trip (data frame out, ACK back) over the
// serial-port stream on a pseudo-terminal against a raw write of the same line bytes and the
// read of the ACK, and the framing encoder against raw writes of its output into a sink. The
// ratios to the baselines measured in the same run are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "emulator/link_peer.h"
#include "emulator/link_wire.h"
#include "emulator/pty_port.h"
#include "link/framed_link.h"
#include "link/serial_port_stream.h"
#include "platform/files.h"

namespace {

constexpr int kComPort = 9;

// A command-sized body with a control byte, a run and plain text.
std::vector<uint8_t> RoundTripBody() {
  std::string text =
      "\x1B"
      "CMD 0123456789 ITEM 0000000001 QTY      1,000 \x02\x03 TOTAL";
  std::vector<uint8_t> body(text.begin(), text.end());
  body.resize(64, '0');
  return body;
}

// A large data frame: text, long runs of blanks and zeros, and escaped bytes.
std::vector<uint8_t> EncoderBody() {
  std::vector<uint8_t> body;
  while (body.size() < 4096) {
    const char* line = "ITEM 000123 DESCRICAO DO PRODUTO";
    body.insert(body.end(), line, line + 32);
    body.insert(body.end(), 24, ' ');
    body.push_back(0x1B);
    body.push_back(0x10);
    body.insert(body.end(), 6, '0');
  }
  body.resize(4096);
  return body;
}

// A pseudo-terminal linked as COM9 under a temporary file root, with the peer answering ACK.
class PeerLine {
 public:
  PeerLine() {
    root_ = std::filesystem::temp_directory_path() / ("veltecf-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_);
    platform::SetFileRoot(root_.string().c_str());
    std::string error;
    if (!pty_.Open(&error) ||
        !pty_.LinkAt(root_.string() + "/dosdevices/com" + std::to_string(kComPort), &error))
      std::fprintf(stderr, "framing_bench: %s\n", error.c_str());
    peer_.Start();
    if (serial_.Open(kComPort - 1, 0, 115200, 0, 0) != 0)
      std::fprintf(stderr, "framing_bench: COM9 does not open\n");
    link_.Attach(&serial_);
  }
  ~PeerLine() {
    link_.Attach(nullptr);
    serial_.Close();
    peer_.Stop();
    pty_.Close();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  SerialPortStream& Serial() { return serial_; }
  FramedLink& Link() { return link_; }
  void ResetPeer() { peer_.Reset(); }

 private:
  std::filesystem::path root_;
  emulator::PtyPort pty_;
  emulator::LinkPeer peer_{&pty_};
  SerialPortStream serial_;
  FramedLink link_;
};

PeerLine& Line() {
  static PeerLine line;
  return line;
}

void BM_RawRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> body = RoundTripBody();
  std::vector<uint8_t> wire = emulator::EncodeFrame(body);  // the same bytes the link sends
  SerialPortStream& serial = Line().Serial();
  for (auto _ : state) {
    serial.Write(wire.data(), static_cast<int32_t>(wire.size()));
    uint16_t c;
    do {
      c = serial.GetChar();
    } while (c != kAck);
  }
  Line().ResetPeer();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_RawRoundTrip)->UseRealTime();

void BM_FramedRoundTrip(benchmark::State& state) {
  std::vector<uint8_t> body = RoundTripBody();
  FramedLink& link = Line().Link();
  for (auto _ : state) {
    if (link.Write(body.data(), static_cast<int32_t>(body.size())) != 1) state.SkipWithError("no ACK");
  }
  Line().ResetPeer();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_FramedRoundTrip)->UseRealTime();

// A transport that keeps nothing and acknowledges every frame at once.
class SinkDevice : public CharDevice {
 public:
  uint16_t GetChar() override {
    if (!ackPending_) return kNoChar;
    ackPending_ = false;
    return kAck;
  }
  void WriteChar(uint8_t byte) override {
    ++written;
    if (afterEtx_) {
      afterEtx_ = false;
      ackPending_ = true;
    } else if (byte == kEtx) {
      afterEtx_ = true;
    }
  }
  uint64_t written = 0;

 private:
  bool afterEtx_ = false;
  bool ackPending_ = false;
};

void BM_RawWrite(benchmark::State& state) {
  std::vector<uint8_t> wire = emulator::EncodeFrame(EncoderBody(), emulator::EncodeOptions{true, false});
  SinkDevice sink;
  for (auto _ : state) {
    sink.Write(wire.data(), static_cast<int32_t>(wire.size()));
    sink.GetChar();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_RawWrite);

void BM_FramingEncoder(benchmark::State& state) {
  std::vector<uint8_t> body = EncoderBody();
  SinkDevice sink;
  FramedLink link;
  link.Attach(&sink);
  for (auto _ : state) {
    if (link.Write(body.data(), static_cast<int32_t>(body.size())) != 1) state.SkipWithError("no ACK");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_FramingEncoder);

// Prints as the console does and keeps each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* measured, const char* baseline) {
    auto m = reporter.times.find(measured);
    auto b = reporter.times.find(baseline);
    if (m != reporter.times.end() && b != reporter.times.end() && b->second > 0)
      std::printf("ratio %s / %s = %.2f\n", measured, baseline, m->second / b->second);
  };
  ratio("BM_FramedRoundTrip/real_time", "BM_RawRoundTrip/real_time");
  ratio("BM_FramingEncoder", "BM_RawWrite");
  benchmark::Shutdown();
  return 0;
}
