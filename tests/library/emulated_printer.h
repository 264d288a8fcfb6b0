// The emulated MFD printer on COM7 for the suites that drive the library through its exports:
// the printer started in this process (on a pseudo-terminal) or the ecf-emulator program reached
// through VELTECF_EMULATOR_DIR (and VELTECF_EMULATOR_LINK), the settings beside the program, the
// library loaded as a program loads it; and the readers of the printer's command log.
#pragma once

#if !defined(_WIN32)
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shared_library.h"
#include "testlib/control_client.h"

#if VELTECF_IN_PROCESS_EMULATOR
#include "emulator/mfd_control.h"
#include "emulator/mfd_wire.h"
#include "emulator/pty_port.h"
#endif

#if defined(_WIN32)
#define TEST_CALL __stdcall
#else
#define TEST_CALL
#endif

namespace library_tests {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

// The commands without their sequence character (one byte, written as %XX above 0x7E).
inline std::vector<std::string> Bodies(const std::vector<std::string>& commands) {
  std::vector<std::string> bodies;
  for (const std::string& c : commands) bodies.push_back(c.substr(!c.empty() && c[0] == '%' ? 3 : 1));
  return bodies;
}

// The commands of interest in their order, the register reads and the application
// identification between them left out.
inline std::vector<std::string> WithoutRegisterReads(const std::vector<std::string>& bodies) {
  std::vector<std::string> kept;
  for (const std::string& b : bodies) {
    if (b.compare(0, 3, "34|") != 0 && b != "34" && b.compare(0, 3, "39|") != 0) kept.push_back(b);
  }
  return kept;
}

// A suite's printer, program folder and library, shared by its tests. Suite is the fixture
// itself, so that each suite holds its own. Its SetUpTestSuite calls StartPrinter, PlaceProgram
// and LoadLibrary (returning when StartPrinter fails); its TearDownTestSuite calls StopPrinter.
// A test is skipped when the set-up failed.
template <typename Suite>
class EmulatedPrinterSuite : public ::testing::Test {
 protected:
  // The file root named rootStem and the test's random seed (natively), the printer started or
  // reached, and reset. False with setupError_ when there is no printer.
  static bool StartPrinter(const char* rootStem) {
    std::string error;
    const char* directory = std::getenv("VELTECF_EMULATOR_DIR");
#if defined(_WIN32)
    // Under Wine the prefix's drive C is the library's; the program's folder holds DVC.INI.
    drive_ = "C:\\";
#else
    // One root per process: the tests of a suite run as programs of their own at the same time.
    root_ = std::filesystem::temp_directory_path() / (rootStem + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "dosdevices");
    // The library maps Windows paths below this root, as Wine maps them below its prefix.
    setenv("VELTECF_ROOT", root_.string().c_str(), 1);
    drive_ = (root_ / "drive_c").string() + "/";
#endif
    if (directory != nullptr && *directory != '\0') {
      client_ = new testlib::ControlClient(directory);
#if !defined(_WIN32)
      const char* link = std::getenv("VELTECF_EMULATOR_LINK");
      if (link != nullptr && *link != '\0') std::filesystem::create_symlink(link, root_ / "dosdevices" / "com7");
#endif
    } else {
#if VELTECF_IN_PROCESS_EMULATOR
      pty_ = new emulator::PtyPort();
      if (!pty_->Open(&error) || !pty_->LinkAt((root_ / "dosdevices" / "com7").string(), &error)) {
        setupError_ = error;
        return false;
      }
      std::filesystem::create_directories(root_ / "emulator-control");
      wire_ = new emulator::MfdWire(pty_);
      server_ = new emulator::MfdControlServer(wire_, (root_ / "emulator-control").string());
      wire_->Start();
      server_->Start();
      client_ = new testlib::ControlClient((root_ / "emulator-control").string());
#else
      static_cast<void>(rootStem);
      setupError_ = "no emulated printer: run under the ecf-emulator program (VELTECF_EMULATOR_DIR unset)";
      return false;
#endif
    }
    client_->Command("reset");
    return true;
  }

  // The connection settings beside the program: the printer on COM7.
  static void PlaceProgram() {
    std::filesystem::path program = std::filesystem::canonical(ProgramPath());
    programFolder_ = HostFolderOfProgram(program.parent_path());
    WriteProgramFile("DVC.INI", "[COMUNICAÇÃO]\r\nPORTA= COM7\r\nVELOCIDADE= 9600\r\n");
  }

  // A file beside the program, removed when the suite ends.
  static void WriteProgramFile(const char* name, const std::string& bytes) {
    WriteFile(programFolder_ / name, bytes);
    programFiles_.push_back(name);
  }

  static void LoadLibrary() {
    library_ = new platform::SharedLibrary();
    if (!library_->Load(VELTECF_LIBRARY_FILE)) setupError_ = "library not loaded: " + library_->LastError();
  }

  // The library let go, the printer here stopped, the files beside the program removed and the
  // file root too, unless the variable keepRoot names is set (a null keepRoot: always).
  static void StopPrinter(const char* keepRoot) {
    if (library_ != nullptr) {
      library_->Unload();
      delete library_;
      library_ = nullptr;
    }
#if VELTECF_IN_PROCESS_EMULATOR
    if (server_ != nullptr) server_->Stop();
    if (wire_ != nullptr) wire_->Stop();
    delete server_;
    delete wire_;
    delete pty_;
    server_ = nullptr;
    wire_ = nullptr;
    pty_ = nullptr;
#endif
    delete client_;
    client_ = nullptr;
    std::error_code ec;
    for (const std::string& name : programFiles_) std::filesystem::remove(programFolder_ / name, ec);
    programFiles_.clear();
#if !defined(_WIN32)
    if (keepRoot == nullptr || std::getenv(keepRoot) == nullptr) std::filesystem::remove_all(root_, ec);
#else
    static_cast<void>(keepRoot);
#endif
  }

  void SetUp() override {
    if (!setupError_.empty()) GTEST_SKIP() << setupError_;
  }

  static std::filesystem::path ProgramPath() {
#if defined(_WIN32)
    return std::filesystem::path(__argv != nullptr ? __argv[0] : "library_tests.exe");
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
  }

  // Where the library finds the program's folder: natively the program's host path read as a
  // path of drive C below the root; under Wine the folder itself.
  static std::filesystem::path HostFolderOfProgram(const std::filesystem::path& folder) {
#if defined(_WIN32)
    return folder;
#else
    return std::filesystem::path(drive_) / folder.relative_path();
#endif
  }

  static std::filesystem::path LogFolder() { return std::filesystem::path(drive_) / "DUVRA" / "ECFduvra-COM"; }

  // The API log files of earlier runs gone.
  static void ClearApiLog() {
    std::error_code ec;
    std::filesystem::remove_all(LogFolder(), ec);
  }

  // Everything the API log files hold.
  static std::string ApiLog() {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(LogFolder(), ec)) all += ReadFile(entry.path());
    return all;
  }

  template <typename F>
  F Function(const char* name) {
    F f = reinterpret_cast<F>(library_->Resolve(name));
    EXPECT_NE(nullptr, reinterpret_cast<void*>(f)) << name;
    return f;
  }

  // Once per suite a first management report, which puts the default report name into the
  // printer's table (the tests' documents then send no programming before them); then the
  // printer's command log cleared for the test.
  void WarmUpOnceAndClearTheLog() {
    if (!warmedUp_) {
      warmedUp_ = true;
      using Text = int32_t(TEST_CALL*)(const char*);
      using NoArgument = int32_t(TEST_CALL*)();
      EXPECT_EQ(1, Function<Text>("ECF_RelatorioGerencial")("INICIO DO DIA"));
      EXPECT_EQ(1, Function<NoArgument>("ECF_FechaRelatorioGerencial")());
    }
    client_->Command("clear-log");
  }

  // The commands since the last clear, register reads left out.
  static std::vector<std::string> Commands() { return WithoutRegisterReads(Bodies(client_->Command("commands"))); }

  // One line of the printer's state ("coo 3"): its value, or "" when it has no such line.
  static std::string StateOf(const std::string& key) {
    for (const std::string& line : client_->Command("state")) {
      if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    }
    return "";
  }

  inline static std::filesystem::path root_;
  inline static std::string drive_;
  inline static std::filesystem::path programFolder_;
  inline static std::vector<std::string> programFiles_;
  inline static std::string setupError_;
  inline static testlib::ControlClient* client_ = nullptr;
  inline static platform::SharedLibrary* library_ = nullptr;
  inline static bool warmedUp_ = false;
#if VELTECF_IN_PROCESS_EMULATOR
  inline static emulator::PtyPort* pty_ = nullptr;
  inline static emulator::MfdWire* wire_ = nullptr;
  inline static emulator::MfdControlServer* server_ = nullptr;
#endif
};

}  // namespace library_tests
