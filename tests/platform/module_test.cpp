// Tests of the module service: the paths of this code and of the program, their folders, the
// test setting of the program path and (on POSIX) the mapping back under the file root.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "testlib/temp_root.h"

namespace {

std::string FileNameOf(const std::string& path) {
  size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? path : path.substr(last + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

TEST(ModuleTest, ProgramPathNamesThisTestProgram) {
  std::string program = platform::ProgramPath();
  std::string name = Lower(FileNameOf(program));
  EXPECT_TRUE(name == "platform_tests" || name == "platform_tests.exe") << program;
  std::string directory = platform::ProgramDirectory();
  EXPECT_TRUE(EndsWithSeparator(directory)) << directory;
  EXPECT_EQ(program, directory + FileNameOf(program));
}

TEST(ModuleTest, LibraryPathIsTheModuleHoldingTheCode) {
  // Linked into the test program, the library's code lies in the program itself.
  std::string library = platform::LibraryPath();
  ASSERT_FALSE(library.empty());
  EXPECT_EQ(Lower(FileNameOf(platform::ProgramPath())), Lower(FileNameOf(library)));
  std::string directory = platform::LibraryDirectory();
  EXPECT_TRUE(EndsWithSeparator(directory)) << directory;
  EXPECT_EQ(library, directory + FileNameOf(library));
}

TEST(ModuleTest, ProgramPathForTestsStandsInUntilCleared) {
  std::string real = platform::ProgramPath();
  platform::SetProgramPathForTests("C:\\PDV\\CAIXA.EXE");
  EXPECT_EQ("C:\\PDV\\CAIXA.EXE", platform::ProgramPath());
  EXPECT_EQ("C:\\PDV\\", platform::ProgramDirectory());
  platform::SetProgramPathForTests("");
  EXPECT_EQ(real, platform::ProgramPath());
  platform::SetProgramPathForTests(nullptr);
  EXPECT_EQ(real, platform::ProgramPath());
}

// Run by the test below in a copy of this program: prints the two paths as the copy sees them.
TEST(ModuleTest, PrintPathsForTheParent) {
  if (std::getenv("VELTECF_MODULE_PROBE") == nullptr) GTEST_SKIP() << "run by MapsPathsUnderTheRootBack";
  std::printf("program=%s\nlibrary=%s\nfolder=%s\n", platform::ProgramPath().c_str(),
              platform::LibraryPath().c_str(), platform::ProgramDirectory().c_str());
}

TEST(ModuleTest, MapsPathsUnderTheRootBackToWindowsPaths) {
  if (platform::FileRoot().empty()) GTEST_SKIP() << "only where Windows paths are mapped under a root";
  testlib::TempRoot root;
  namespace fs = std::filesystem;
  fs::path folder = fs::path(root.HostDirectory()) / "drive_d" / "Caixa 1";
  fs::create_directories(folder);
  fs::path copy = folder / "pdv";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  std::string command = "VELTECF_MODULE_PROBE=1 VELTECF_ROOT='" + root.HostDirectory() + "' '" +
                        copy.string() + "' --gtest_filter=ModuleTest.PrintPathsForTheParent";
  std::FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(nullptr, child);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) output += buffer;
  EXPECT_EQ(0, pclose(child)) << output;
  EXPECT_NE(std::string::npos, output.find("program=D:\\Caixa 1\\pdv\n")) << output;
  EXPECT_NE(std::string::npos, output.find("library=D:\\Caixa 1\\pdv\n")) << output;
  EXPECT_NE(std::string::npos, output.find("folder=D:\\Caixa 1\\\n")) << output;
}

TEST(ModuleTest, PathsOutsideTheRootStayHostPaths) {
  if (platform::FileRoot().empty()) GTEST_SKIP() << "Windows paths on this system";
  testlib::TempRoot root;  // the program does not lie below this root
  std::string program = platform::ProgramPath();
  EXPECT_EQ('/', program[0]) << program;
  EXPECT_EQ('/', platform::ProgramDirectory().back());
}

}  // namespace
