// The device against the stand-in sibling library of tests/dvmfd/: where the library is looked
// for (never in the current directory, the program's folders before C:\duvra2), and a capture
// and a reading through the stand-in, whose call log and files the test reads.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device/device_facade.h"
#include "device/sibling_bridge.h"
#include "device/sibling_library_seam.h"
#include "device/test_driver.h"
#include "platform/current_directory.h"
#include "platform/files.h"
#include "platform/memory_serial_port.h"
#include "platform/module.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::ReadWholeFile;
using testlib::TestDriver;
using testlib::WriteWholeFile;

// Installed by SetUp, so the device comes up on the test printer without a real one being
// attached.
std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<TestDriver>(device, kind);
}

std::string HostFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class SiblingStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    ResetApiLogForTests();
    SetDriverFactory(&BuildTestDriver);
    platform::InstallMemorySerialPort(16, &port);
    // Read once and kept in memory, so a test can write the same library into several folders.
    standin = HostFileBytes(VELTECF_DVMFD_STANDIN_FILE);
    ASSERT_FALSE(standin.empty());
  }
  void TearDown() override {
    // Destroyed first, so the library is released while its folder and the port still exist.
    device.reset();
    platform::InstallMemorySerialPort(16, nullptr);
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    // Leaves the temporary root before that member is destroyed; Windows does not remove a
    // directory that is a process's current one.
    platform::SetProcessDirectory(savedDirectory.c_str());
  }
  std::string In(const char* folder) const {
    return root.Path(std::string(folder) + "\\" + VELTECF_DVMFD_STANDIN_NAME);
  }
  // Call it after the library files are in place, since the search happens during construction. It
  // does not assert that a library was found, because one test expects none.
  void BuildDevice() {
    device = std::make_unique<DeviceFacade>(nullptr, 0, 0, 0u, 0, 0, root.Path("work").c_str());
    ASSERT_TRUE(device->IsUsable());
  }

  testlib::TempRoot root;
  platform::MemorySerialPort port;
  std::string standin;
  // Taken when the fixture is constructed, before a test can change the directory.
  std::string savedDirectory = platform::ProcessDirectory();
  std::unique_ptr<DeviceFacade> device;

 private:
  testlib::SettingsScope settings_;
};

TEST_F(SiblingStandinTest, ALibraryInTheCurrentDirectoryIsNotLoaded) {
  ASSERT_TRUE(WriteWholeFile(In("cwd"), standin));
#if defined(_WIN32)
  ASSERT_TRUE(platform::SetProcessDirectory(root.Path("cwd").c_str()));
#else
  // Off Windows the process directory is a host path, and the root's drive C is its drive_c
  // folder, so this is the same place the library was written to.
  ASSERT_TRUE(platform::SetProcessDirectory((root.HostDirectory() + "/drive_c/cwd").c_str()));
#endif
  BuildDevice();
  EXPECT_FALSE(device->sibling.IsLoaded());
  // The path stays empty when the search finds nothing, and the capture below is refused with
  // -400.
  EXPECT_STREQ("", SiblingLibraryPath);
  char name[260] = {};
  EXPECT_EQ(-400, SiblingCapturarDispositivo(*device, 1, 0, name, 260, 15000, 0, 0));
}

#if !defined(_WIN32)  // C:\duvra2 is the test root's (under Wine the prefix's own drive C)
TEST_F(SiblingStandinTest, TheProgramsFolderComesBeforeCDuvra2) {
  ASSERT_TRUE(WriteWholeFile(In("duvra2"), standin));
  ASSERT_TRUE(WriteWholeFile(In("pdv"), standin));
  BuildDevice();
  ASSERT_TRUE(device->sibling.IsLoaded());
  EXPECT_EQ(In("pdv"), std::string(SiblingLibraryPath));
  // The device must let go of the library before the file is deleted. With the copy beside the
  // program gone, the second device falls back to the other folder.
  device.reset();
  ASSERT_TRUE(platform::FileDelete(In("pdv").c_str()));
  BuildDevice();
  ASSERT_TRUE(device->sibling.IsLoaded());
  EXPECT_EQ(In("duvra2"), std::string(SiblingLibraryPath));
}
#endif

TEST_F(SiblingStandinTest, CapturesAndReadsThroughTheStandin) {
  ASSERT_TRUE(WriteWholeFile(In("pdv"), standin));
  ASSERT_TRUE(WriteWholeFile(
      root.Path("pdv\\DVMFD-STANDIN.CFG"),
      "dir=" + root.Path("MFD") + "\r\nmodel=MODELO-T\r\nroot=" + root.HostDirectory() + "\r\n"));
  // Prepares the result 24 for one call of the named entry; the call after it works normally.
  ASSERT_TRUE(WriteWholeFile(root.Path("pdv\\DVMFD-STANDIN.RES"), "DUVRA_ReproduzirFitaDetalhe 24\r\n"));
  BuildDevice();
  ASSERT_TRUE(device->sibling.IsLoaded());
  EXPECT_EQ(177, SiblingDVMFDVersao(*device));
  // The blanks must be gone from the image's folder and file name below.
  std::strcpy(device->connection.fabricationNumber, "  BE0912345678  ");
  char name[260] = {};
  ASSERT_EQ(0, SiblingCapturarDispositivo(*device, 1, 0x400, name, 260, 15000, 0, 0));
  std::string image = root.Path("MFD\\BE0912345678\\MFDDVBE0912345678.MFD");
  EXPECT_EQ(image, std::string(name));
  std::string bytes = ReadWholeFile(image);
  // The image is one text line followed by 2048 bytes; its exact size is used again when the
  // reading reports what it read.
  ASSERT_EQ(std::string("DVMFD-STANDIN-IMAGE kind=1 fab=BE0912345678 model=MODELO-T\r\n").size() + 2048,
            bytes.size());
  EXPECT_EQ(0, bytes.compare(0, 20, "DVMFD-STANDIN-IMAGE "));

  char info[1953] = {};
  EXPECT_EQ(1, SiblingExtrairInformacoesECF(*device, name, info, sizeof(info)));
  EXPECT_STREQ("BE0912345678", info);
  // The explicit length of 13 takes in the 8 letters and 5 NULs, so the check also covers the
  // bytes behind the text, which a C string comparison would ignore.
  EXPECT_EQ(std::string("MODELO-T\0\0\0\0\0", 13), std::string(info + 400, 13));
  EXPECT_STREQ("TIPO=MFD", info + 1000);

  std::string output = root.Path("OUT\\FITA.TXT");
  // The first reading answers the code asked for and writes nothing; the second writes.
  EXPECT_EQ(24, SiblingReproduzirFitaDetalhe(*device, name, output.c_str(), "01/01/2015", "31/12/2015", 0x200,
                                             0, 0));
  EXPECT_EQ("", ReadWholeFile(output));
  EXPECT_EQ(0, SiblingReproduzirFitaDetalhe(*device, name, output.c_str(), "01/01/2015", "31/12/2015", 0x200,
                                            0, 0));
  std::string text = ReadWholeFile(output);
  // The reading writes its arguments to the output file, so this line proves both their order and
  // that the captured image's path was passed on.
  std::string header =
      "DUVRA_ReproduzirFitaDetalhe|" + image + "|" + output + "|01/01/2015|31/12/2015|0x200|0|0\r\n";
  EXPECT_EQ(0u, text.find(header)) << text;
  EXPECT_NE(std::string::npos,
            text.find("imagem=" + image + " bytes=" + std::to_string(bytes.size()) + "\r\n"));

  std::string log = ReadWholeFile(root.Path("pdv\\DVMFD-STANDIN.LOG"));
  // The option 0x400 arrives as 0x4400, because the capture adds 0x4000. The trailing part shows
  // the configuration in force at the time of the call.
  EXPECT_NE(
      std::string::npos,
      log.find("DUVRA_CapturarDispositivo|1|0x4400|260|15000|0|0|cfg=" + root.Path("MFD") + ";BE0912345678;"))
      << log;
  EXPECT_NE(std::string::npos, log.find("DUVRA_ExtrairInformacoesECF|" + image + "|1953|0|")) << log;
}

}  // namespace
