// Tests of the device's calls into the sibling library, against the stand-in library of
// fake_sibling/: where it is loaded from, the configuration record it is handed, the arguments
// each operation passes, and the bracket that lends it the printer's port.
#include "device/sibling_bridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "device/sibling_library_seam.h"
#include "device/test_driver.h"
#include "link/device_thread.h"
#include "link/link_selector.h"
#include "platform/clock.h"
#include "platform/current_directory.h"
#include "platform/files.h"
#include "platform/memory_serial_port.h"
#include "platform/module.h"
#include "platform/shared_library.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/settings_scope.h"
#include "testlib/temp_root.h"

namespace {

using testlib::TestDriver;

// Factory that SetUp passes to SetDriverFactory, so a device built afterwards runs on a
// TestDriver. The string argument is ignored.
std::unique_ptr<ProtocolDriver> BuildTestDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<TestDriver>(device, kind);
}

// Binary mode keeps the library's bytes unchanged on the way to the temporary root. A file that
// cannot be opened gives an empty string, which then shows up as a failed load in PlaceLibrary.
std::string HostFileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What the hook sees inside a library call.
struct CallState {
  // Three defaults describe the state outside the bracket: port open, semaphore free, thread
  // running. A field the hook failed to fill would therefore fail the bracket test instead of
  // passing it by accident.
  std::string entry;
  bool portOpen = true;
  bool spyLogOpen = false;
  bool semaphoreFree = true;
  bool threadSuspended = false;
};

// The hook is a plain function that receives just an entry name, so whatever it inspects has to be
// reachable through globals. BuildDevice sets g_device; whoever destroys the device must clear it,
// or a later hook call would read a dead object.
DeviceFacade* g_device = nullptr;
platform::MemorySerialPort* g_port = nullptr;
// One element per hook call, in call order. The bracket test addresses its elements by index, so
// an added or dropped library call shifts those indexes.
std::vector<CallState> g_calls;
std::string g_wanderTo;  // a directory the hook moves to, as a library may

// Runs inside the library call, while the bridge is waiting for it to return, and so sees the
// port, the spy log, the device thread and the semaphore as the library would find them. A null
// g_port or g_device leaves the matching defaults in place.
void InsideCall(const char* entry) {
  CallState state;
  state.entry = entry;
  if (g_port != nullptr) state.portOpen = g_port->IsOpen();
  if (g_device != nullptr) {
    state.spyLogOpen = g_device->spyLog.IsOpen();
    // Loaded once, so the null check and the question are put to the same thread object. A device
    // without a thread counts as not suspended.
    DeviceThread* thread = g_device->deviceThread.load();
    state.threadSuspended = thread != nullptr && thread->IsSuspended();
  }
  // The semaphore can be tested by really taking it. When the bridge holds it, the wait of 20 runs
  // out and the answer is false; when it is free, the probe now owns it and has to give it back,
  // or the next user would find it busy.
  state.semaphoreFree = WaitThreadSemaphore(20) == kSemaphoreTaken;
  if (state.semaphoreFree) ReleaseThreadSemaphore();
  g_calls.push_back(state);
  // Done last, after the state is recorded. The bracket test sets the directory to check that the
  // bridge puts the old one back.
  if (!g_wanderTo.empty()) platform::SetProcessDirectory(g_wanderTo.c_str());
}

class SiblingBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testlib::WriteWholeFile(root.Path("pdv\\PDV.EXE"), "program"));
    // The program's path decides where the library is looked for, so it is set before any device
    // is built. TearDown repeats this pair of calls with an empty path.
    platform::SetProgramPathForTests(root.Path("pdv\\PDV.EXE").c_str());
    SetApplicationDirectory();
    Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;
    Settings().windows.silentMode = 1;
    // The bracket tests assert when the spy log is open and when it is closed, so it has to be
    // switched on here.
    Settings().logs.spyLogFlag = 1;
    // Starts at 0 because a set option changes the word passed to COTEPE; the test of that effect
    // turns it on itself.
    Settings().options.cotepeWithoutMovement = 0;
    ResetApiLogForTests();
    // Must precede the construction of the device, which obtains its driver at that point.
    SetDriverFactory(&BuildTestDriver);
    g_calls.clear();
    g_wanderTo.clear();
    // Number 16 is the one BuildDevice gives the link, so opening the link reaches this object.
    platform::InstallMemorySerialPort(16, &port);
    g_port = &port;
  }
  void TearDown() override {
    // The device goes first, while the port, the driver factory and the program path it was built
    // with are still in place.
    device.reset();
    g_device = nullptr;
    g_port = nullptr;
    // The platform holds a pointer to the fixture's port, so it is withdrawn before that member is
    // destroyed.
    platform::InstallMemorySerialPort(16, nullptr);
    // Two tests speed the clock up, by 1000 and by 100; the scale is shared by the process and
    // would carry over to the next test.
    platform::SetTimeScale(1);
    ThreadState = 0;
    SetDriverFactory(nullptr);
    platform::SetProgramPathForTests("");
    SetApplicationDirectory();
  }

  // Puts the stand-in library (whole or without its optional entries) beside the program.
  void PlaceLibrary(const char* builtFile) {
    ASSERT_TRUE(testlib::WriteWholeFile(LibraryPath(), HostFileBytes(builtFile)));
    // The test loads the very file the device will load. The system loader then gives both the
    // same module, so the FAKE_ entries report the calls the device made, and the records stay
    // readable after the device has let go of its own hold.
    ASSERT_TRUE(fake.Load(LibraryPath().c_str())) << fake.LastError();
  }
  std::string LibraryPath() const { return root.Path(std::string("pdv\\") + VELTECF_FAKE_SIBLING_NAME); }

  // Builds the device with the library beside the program, its link on the memory port COM16.
  void BuildDevice(int32_t transportMode = 0, const char* builtFile = VELTECF_FAKE_SIBLING_FILE) {
    // The library has to be in its folder before the constructor runs, since the device looks for
    // it there; IsLoaded is already expected to be true right afterwards.
    PlaceLibrary(builtFile);
    device = std::make_unique<DeviceFacade>(nullptr, 0, 0, 0u, transportMode, 0, root.Path("work").c_str());
    ASSERT_TRUE(device->IsUsable());
    ASSERT_TRUE(device->sibling.IsLoaded());
    g_device = device.get();
    device->link->portNumber = 16;
    device->link->speedSetting = 9600;
    // Mode 0 works over the serial port, so the link is opened. The file and clipboard cases leave
    // it unopened.
    if (transportMode == 0) {
      ASSERT_TRUE(device->link->Open());
    }
    OpenSpyLog(&device->spyLog);
    // Cleared after construction, so the log starts with the test's own calls; checks for text at
    // position 0 depend on this. The hook is installed after the reset.
    Call<void (*)()>("FAKE_Reset")();
    Call<void (*)(void (*)(const char*))>("FAKE_SetHook")(&InsideCall);
  }

  // Looks up an exported entry and casts it to the type the caller names. Nothing checks that type
  // against the library, so it must match the entry's real signature. EXPECT is used because
  // GoogleTest's fatal assertions need a function returning void.
  template <typename Function>
  Function Call(const char* name) {
    void* address = fake.Resolve(name);
    EXPECT_NE(nullptr, address) << name;
    return reinterpret_cast<Function>(address);
  }
  // Gives the log as text with one newline-ended line per call, fields parted by bars. The static
  // buffer is copied into the returned string, so a later call does not change an earlier result.
  std::string CallLog() {
    static char text[32768];
    Call<int (*)(char*, int)>("FAKE_CallLog")(text, sizeof(text));
    return text;
  }
  // Raw bytes of the configuration record last received, for checks on parts that the log line
  // does not show.
  std::vector<uint8_t> LastRecord() {
    std::vector<uint8_t> record(kSiblingConfigSize);
    Call<void (*)(unsigned char*, int)>("FAKE_LastRecord")(record.data(), kSiblingConfigSize);
    return record;
  }
  // The record's line of the last call in the log.
  std::string RecordLine() {
    std::string log = CallLog();
    // Searches from the end, because a test may pass the record several times. With the line at
    // position 10 and its newline at 40, substr takes 30 characters. No record gives an empty
    // string.
    size_t at = log.rfind("AlterarParametrosConfiguracao|");
    if (at == std::string::npos) return std::string();
    return log.substr(at, log.find('\n', at) - at);
  }

  // Declared first and so destroyed last: the library is unloaded before the folder holding its
  // file goes.
  testlib::TempRoot root;
  platform::MemorySerialPort port;
  platform::SharedLibrary fake;  // the test's own hold on the stand-in, to read its records
  std::unique_ptr<DeviceFacade> device;

 private:
  testlib::SettingsScope settings_;
};

// ---- loading

TEST_F(SiblingBridgeTest, LoadsFromTheProgramFolderAndHandsItsLogFiles) {
  BuildDevice();
  EXPECT_EQ(LibraryPath(), std::string(SiblingLibraryPath));
  EXPECT_EQ(321, SiblingDVMFDVersao(*device));
  device->NotifyLogFiles("C:\\LOG.TXT", "C:\\ESPIAO.TXT");
  // Destroying the device is what produces the DEATTACH line looked for below; the log is still
  // readable because the fixture keeps the library loaded.
  device.reset();
  g_device = nullptr;
  std::string log = CallLog();
  // Position 0 means that no configuration record went ahead of the version query: neither that
  // query nor the handing over of log files sends one.
  EXPECT_EQ(0u, log.find("DVMFDVersao\nLOG2|C:\\LOG.TXT|C:\\ESPIAO.TXT\n")) << log;
  EXPECT_GT(log.find("DEATTACH\n"), log.find("LOG2"));
}

TEST_F(SiblingBridgeTest, ALibraryWithoutTheOptionalEntriesLoads) {
  BuildDevice(0, VELTECF_FAKE_SIBLING_MINIMAL_FILE);
  // Of the missing entries, the SPED one is reported in the trail. The two others are passed over
  // silently, as the next checks show.
  EXPECT_TRUE(Contains(LogTrail, "O arquivo PDV.EXE est\xE1 vinculado ao DVMFD.DLL de exportacao que nao foi "
                                 "encontrado: DUVRA_ArquivoSPED."));
  EXPECT_FALSE(Contains(LogTrail, "DVMFD_LOG2"));
  EXPECT_FALSE(Contains(LogTrail, "DVMFD_DEATTACH"));
  device->NotifyLogFiles("C:\\LOG.TXT", "C:\\ESPIAO.TXT");
  // No SPED entry: refused without a call and without touching the port.
  EXPECT_EQ(-400, SiblingArquivoSPED(*device, "C:\\MFD.MFD", "C:\\SPED.TXT", "01/01/2024", "31/01/2024", "x", 15,
                                     0, 0, 0));
  // BuildDevice opened the port once, so a count of 1 gives 0 here. A refused call that had closed
  // and reopened the port would give 1.
  EXPECT_EQ(0, port.OpenCount() - 1);
  device.reset();
  g_device = nullptr;
  std::string log = CallLog();
  EXPECT_FALSE(Contains(log, "LOG2")) << log;
  EXPECT_FALSE(Contains(log, "DEATTACH")) << log;
  EXPECT_FALSE(Contains(log, "ArquivoSPED")) << log;
}

TEST_F(SiblingBridgeTest, WithoutTheLibraryTheCallsAreRefused) {
  // Built directly, because BuildDevice places a library and insists that it loads. The flag makes
  // the device skip it.
  device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, nullptr);
  ASSERT_TRUE(device->IsUsable());
  DeviceFacade& d = *device;
  char buffer[260] = {};
  // The version query and the stop request answer 0 without a library, while the operations below
  // answer -400, so a caller can tell a refused operation from a library result of 0.
  EXPECT_EQ(0, SiblingDVMFDVersao(d));
  EXPECT_EQ(0, SiblingInterromperGeracaoArquivoSINTEGRA(d));
  EXPECT_EQ(-400, SiblingArquivoSINTEGRA(d, "o", "a", "b", nullptr, 0, 0, nullptr, "", 0, 0, 0));
  EXPECT_EQ(-400, SiblingCapturarDispositivo(d, 1, 0, buffer, 260, 15000, 0, 0));
  EXPECT_EQ(-400, SiblingReproduzirFitaDetalhe(d, "i", "o", "a", "b", 0, 0, 0));
  EXPECT_EQ(-400, SiblingExtrairInformacoesECF(d, "i", buffer, sizeof(buffer)));
  EXPECT_EQ(-400, SiblingReproduzirLeituraMemoriaFiscal(d, "i", "o", "1", "2", 1, 0, 0, 0));
  EXPECT_EQ(-400, SiblingTabelaMercadoriasServicos(d, "o", "a", "b", 18312, 0, 0));
  EXPECT_EQ(-400, SiblingArquivoEletronicoCOTEPE(d, "i", "", "o", "a", "b", 0));
  EXPECT_EQ(-400, SiblingArquivoSPED(d, "i", "o", "a", "b", "p", 15, 0, 0, 0));
  PassSiblingParameters(d);  // nothing to pass to
}

// ---- the configuration record

struct RecordCase {
  const char* what;
  // Decides what the record's port field means. Mode 0 sends the port number. The other two send a
  // base plus the drive letter's position in the alphabet: files use 100, so D gives 104 and no
  // drive gives 100; the clipboard uses 50, so a gives 51.
  int32_t transportMode;
  uint16_t portNumber;
  // Either a small code or the rate itself: 5 becomes 115200, 57600 stays as it is, and a value
  // that is neither, such as 12345, becomes 0.
  int32_t speedSetting;
  // Copied into the connection's work directory. An empty text keeps the directory already in the
  // library's record. In the file and clipboard modes a drive letter is replaced by C, since the
  // port field carries the drive.
  const char* siblingDirectory;
  const char* expected;  // the stand-in's line for the record
};

TEST_F(SiblingBridgeTest, RecordCarriesPortSpeedAndDirectory) {
  const RecordCase cases[] = {
      {"shared files, drive D", kTransportFiles, 16, 9600, "D:\\DADOS",
       "AlterarParametrosConfiguracao|6034|C:\\DADOS|BE0102|MFD77|104|9600"},
      {"clipboard, drive a", kTransportClipboard, 3, 5, "a:\\X", "AlterarParametrosConfiguracao|6034|C:\\X|BE0102|MFD77|51|115200"},
      {"shared files, the library's own directory on E", kTransportFiles, 3, 1, "",
       "AlterarParametrosConfiguracao|6034|C:\\DVMFD|BE0102|MFD77|105|9600"},
      {"shared files, no drive", kTransportFiles, 3, 1, "\\\\SRV\\DADOS",
       "AlterarParametrosConfiguracao|6034|\\\\SRV\\DADOS|BE0102|MFD77|100|9600"},
      {"COM16 stays 16, its drive untouched", 0, 16, 8, "D:\\DADOS",
       "AlterarParametrosConfiguracao|6034|D:\\DADOS|BE0102|MFD77|16|921600"},
      {"COM20 by rate", 0, 20, 57600, "D:\\DADOS", "AlterarParametrosConfiguracao|6034|D:\\DADOS|BE0102|MFD77|20|57600"},
      {"unknown speed", 0, 2, 12345, "D:\\DADOS", "AlterarParametrosConfiguracao|6034|D:\\DADOS|BE0102|MFD77|2|0"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a new device, because the transport mode is a constructor argument.
    BuildDevice(c.transportMode);
    // The blanks around both numbers are deliberate: the expected lines hold them trimmed.
    std::strcpy(device->connection.fabricationNumber, "  BE0102  ");
    std::strcpy(device->connection.mfdNumber, " MFD77");
    std::strcpy(device->connection.workDirectory, c.siblingDirectory);
    // Set after BuildDevice, which writes 16 and 9600 itself. An already opened link stays as it
    // is; the new values matter for the record.
    device->link->portNumber = c.portNumber;
    device->link->speedSetting = c.speedSetting;
    PassSiblingParameters(*device);
    EXPECT_EQ(c.expected, RecordLine());
    std::vector<uint8_t> record = LastRecord();
    // These bytes come back only if the bridge starts from the record the library supplies and
    // changes its own fields in it. A record built from zeros would lose them.
    EXPECT_STREQ("OWN", reinterpret_cast<const char*>(record.data() + 400));  // the library's own bytes
    device.reset();
    g_device = nullptr;
    // The next round writes the library file again, which Windows refuses while the module is
    // still loaded. Both holds, the device's and the test's, have to be released first.
    fake.Unload();
  }
}

TEST_F(SiblingBridgeTest, ConnectedPrinterGivesItsNumbers) {
  BuildDevice();
  // With a connected printer the numbers are taken from the printer's records rather than from the
  // connection's texts.
  device->printerConnected = 1;
  std::strcpy(device->connection.workDirectory, "D:\\DADOS");
  IdentificationRecord& identification = device->block->identification;
  MfdRecord& mfd = device->block->mfd;
  // The text is 21 characters long, so this copy leaves its NUL out: the number has to be
  // delimited without relying on one.
  std::memcpy(identification.fabricationNumber, " BE0909SC56789012345 ", 21);
  // This copy does include the NUL. The record receives MF0011223344, without the S001 in front of
  // it.
  std::memcpy(mfd.text1, "S001 MF0011223344 ", 19);
  // The detail-tape memory repeats the fabrication number at position 68 (21 of its second text).
  std::memcpy(mfd.text2 + 21, " BE0909SC56789012345", 20);
  PassSiblingParameters(*device);
  EXPECT_EQ("AlterarParametrosConfiguracao|6034|D:\\DADOS|BE0909SC56789012345|MF0011223344|16|9600", RecordLine());
  // A printer whose memory holds another number: the memory's.
  std::memcpy(mfd.text2 + 21, "   XY1234567        ", 20);
  PassSiblingParameters(*device);
  EXPECT_EQ("AlterarParametrosConfiguracao|6034|D:\\DADOS|XY1234567|MF0011223344|16|9600", RecordLine());
}

// ---- what each operation passes

TEST_F(SiblingBridgeTest, OperationsPassTheirArgumentsInOrder) {
  BuildDevice();
  DeviceFacade& d = *device;
  // An encoding is needed for the option words to arrive whole. Without one the text conversion
  // bits are removed, and the 0x3FF of the SPED case would become 0x7F.
  std::strcpy(d.connection.charCode, "WINDOWS-1252");
  Call<void (*)(int)>("FAKE_SetResult")(7);
  // Both buffers are shared by all cases. The capture fills the first and the information read the
  // second; they are checked after the loop.
  char name[260] = {};
  char info[1953] = {};
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer, which is why the device
    // and both buffers come in as parameters.
    int16_t (*run)(DeviceFacade&, char*, char*);
    const char* expected;
  };
  const Case cases[] = {
      {"capture: 0x4000 added", [](DeviceFacade& x, char* n, char*) {
         return SiblingCapturarDispositivo(x, 1, 2, n, 260, 15000, 0, 0);
       },
       "CapturarDispositivo|1|0x4002|260|15000|0|0"},
      {"detail tape: option word cut to 16 bits", [](DeviceFacade& x, char*, char*) {
         return SiblingReproduzirFitaDetalhe(x, "C:\\MFD.MFD", "C:\\OUT.TXT", "010124", "310124", 0x1FFFF, 0, 0);
       },
       "ReproduzirFitaDetalhe|C:\\MFD.MFD|C:\\OUT.TXT|010124|310124|0xFFFF|0|0"},
      {"information: 0 as the fourth", [](DeviceFacade& x, char*, char* i) {
         return SiblingExtrairInformacoesECF(x, "C:\\MFD.MFD", i, 1953);
       },
       "ExtrairInformacoesECF|C:\\MFD.MFD|1953|0"},
      {"fiscal memory", [](DeviceFacade& x, char*, char*) {
         return SiblingReproduzirLeituraMemoriaFiscal(x, "C:\\MF.MF", "C:\\MF.TXT", "0001", "9999", 1, 0x200, 0, 0);
       },
       "ReproduzirLeituraMemoriaFiscal|C:\\MF.MF|C:\\MF.TXT|0001|9999|1|0x200|0|0"},
      {"goods table", [](DeviceFacade& x, char*, char*) {
         return SiblingTabelaMercadoriasServicos(x, "C:\\TAB.TXT", "1", "99", 18312, 0, 0);
       },
       "TabelaMercadoriasServicos|C:\\TAB.TXT|1|99|18312|0|0"},
      {"COTEPE", [](DeviceFacade& x, char*, char*) {
         return SiblingArquivoEletronicoCOTEPE(x, "C:\\MF.MF", "C:\\MFD.MFD", "C:\\CAT.TXT", "010124", "310124", 1);
       },
       "ArquivoEletronicoCOTEPE|C:\\MF.MF|C:\\MFD.MFD|C:\\CAT.TXT|010124|310124|1"},
      {"SPED", [](DeviceFacade& x, char*, char*) {
         return SiblingArquivoSPED(x, "C:\\MFD.MFD", "C:\\SPED.TXT", "01/01/2024", "31/01/2024", "p", 15, 0x3FF, 0, 0);
       },
       "ArquivoSPED|C:\\MFD.MFD|C:\\SPED.TXT|01/01/2024|31/01/2024|params|15|0x3FF|0|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call<void (*)()>("FAKE_Reset")();
    // Set again after the reset. The value 7 has no meaning to the bridge, so getting it back
    // shows that the library's result is returned unchanged.
    Call<void (*)(int)>("FAKE_SetResult")(7);
    EXPECT_EQ(7, c.run(d, name, info));
    std::string log = CallLog();
    // The record first, then the call itself.
    ASSERT_TRUE(Contains(log, "AlterarParametrosConfiguracao|6034|"));
    // Cuts off the first line, the configuration record, and compares all the rest. Equality
    // therefore also excludes a second library call.
    EXPECT_EQ(log.substr(log.find('\n') + 1), std::string(c.expected) + "\n");
  }
  EXPECT_STREQ("C:\\MFD\\MFDDV0001.MFD", name);
  EXPECT_STREQ("FAB=BE0102030405060708", info);
}

TEST_F(SiblingBridgeTest, CotepeOptionsWithoutMovementAndWithoutEncoding) {
  BuildDevice();
  DeviceFacade& d = *device;
  std::strcpy(d.connection.charCode, "ISO-8859-1");
  Settings().options.cotepeWithoutMovement = 1;
  // The setting adds 24 to the option word: 1 + 24 = 25, the value looked for below.
  EXPECT_EQ(0, SiblingArquivoEletronicoCOTEPE(d, "a", "", "c", "1", "2", 1));
  Settings().options.cotepeWithoutMovement = 0;
  d.connection.charCode[0] = '\0';  // no application encoding: the conversion bits go
  EXPECT_EQ(0, SiblingArquivoEletronicoCOTEPE(d, "a", "", "c", "1", "2", 0x3FF));
  EXPECT_EQ(0, SiblingReproduzirLeituraMemoriaFiscal(d, "i", "o", "1", "2", 1, 0x13FF, 0, 0));
  std::string log = CallLog();
  // Without an encoding 0x380 is taken out of the word: 0x3FF becomes 0x7F, logged here as 127,
  // and 0x13FF becomes 0x107F for the fiscal memory. Bits outside that group stay.
  EXPECT_TRUE(Contains(log, "ArquivoEletronicoCOTEPE|a||c|1|2|25\n"));
  EXPECT_TRUE(Contains(log, "ArquivoEletronicoCOTEPE|a||c|1|2|127\n"));
  EXPECT_TRUE(Contains(log, "ReproduzirLeituraMemoriaFiscal|i|o|1|2|1|0x107F|0|0\n"));
  EXPECT_EQ(0x07Fu, AdjustTextOptions(d, 0x3FF));
  std::strcpy(d.connection.charCode, "UTF-8");
  // With an encoding the conversion bits stay, and the word is still cut to its low 16 bits:
  // 0x103FF becomes 0x3FF.
  EXPECT_EQ(0x3FFu, AdjustTextOptions(d, 0x103FF));
}

TEST_F(SiblingBridgeTest, SintegraTakesACopyOfTheIdentification) {
  BuildDevice();
  DeviceFacade& d = *device;
  // Keeps the conversion bits in the mode word. Without an encoding, 0x4788 would lose 0x380 and
  // arrive as 0x4408.
  std::strcpy(d.connection.charCode, "ISO-8859-1");
  // The parameter set's identification, with texts that fill their fields to the last byte.
  ParameterBlock& p = *d.parameters;
  std::strcpy(p.sintegraCnpj, "12345678000190");
  // Leaves the field's last byte alone. The 50 letters must arrive complete, with no character
  // lost to the copy.
  std::memset(p.sintegraCompany, 'R', sizeof(p.sintegraCompany) - 1);
  std::strcpy(p.sintegraStreet, "RUA S\xC3O JO\xC3O");
  std::strcpy(p.sintegraDistrict, "CENTRO");
  std::strcpy(p.sintegraTown, "S\xC3O PAULO");
  std::memset(p.sintegraContact, 'C', sizeof(p.sintegraContact));  // no NUL: the record's last byte
  // A null identification makes the bridge build the record from the parameter set.
  EXPECT_EQ(0, SiblingArquivoSINTEGRA(d, "C:\\SINT.TXT", "01/2024", "02/2024", nullptr, 0x103, 0x4788, nullptr, "",
                                      0, 0, 0));
  // A caller's record; the mode word through the option rule (low 16 bits).
  uint8_t own[kSintegraIdentificationSize] = {};
  // Copies 14 digits and the NUL. The company text starts at offset 63; the fields not written
  // stay zero and appear as empty texts in the log.
  std::memcpy(own, "99887766000155", 15);
  std::memcpy(own + 63, "EMPRESA", 8);
  EXPECT_EQ(0, SiblingArquivoSINTEGRA(d, "C:\\S2.TXT", "01/2024", "", own, 0x107, 0x14408, "C:\\lista.txt", "", 0,
                                      0, 0));
  std::string log = CallLog();
  EXPECT_TRUE(Contains(log, "ArquivoSINTEGRA|C:\\SINT.TXT|01/2024|02/2024|12345678000190|" + std::string(50, 'R') +
                                "|RUA S\xC3O JO\xC3O|CENTRO|S\xC3O PAULO|" + std::string(41, 'C') +
                                "|0x103|0x4788|(null)||0|0|0\n"))
      << log;
  EXPECT_TRUE(Contains(log, "ArquivoSINTEGRA|C:\\S2.TXT|01/2024||99887766000155|EMPRESA|||||0x107|0x4408|"
                            "C:\\lista.txt||0|0|0\n"))
      << log;
  // The parameter set itself is left as it was.
  EXPECT_EQ('C', p.sintegraContact[sizeof(p.sintegraContact) - 1]);
}

// ---- the bracket around a call

TEST_F(SiblingBridgeTest, TheLibraryHasThePortWhileItWorks) {
  BuildDevice();
  // Connecting provides the device thread whose suspension is examined. The port and speed are set
  // again afterwards, and the link reopened if needed, so the calls start from a known state.
  ASSERT_EQ(1, device->Connect(5));
  ASSERT_NE(nullptr, device->deviceThread.load());
  device->link->portNumber = 16;
  device->link->speedSetting = 9600;
  if (!port.IsOpen()) {
    ASSERT_TRUE(device->link->Open());
  }
  OpenSpyLog(&device->spyLog);
  // From here on the hook changes the process directory in each library call, so the comparison
  // with the earlier directory tests a real restoration.
  g_wanderTo = platform::HostPath(root.Path("pdv").c_str());
  std::string before = platform::ProcessDirectory();
  // A deadline of 5 is about to run out. Finding more than 20000 left at the end shows that the
  // calls started it afresh.
  device->keepAliveDeadline.Start(5);
  char name[260] = {};
  char info[1953] = {};

  EXPECT_EQ(0, SiblingReproduzirFitaDetalhe(*device, "i", "o", "a", "b", 0, 0, 0));
  EXPECT_EQ(0, SiblingExtrairInformacoesECF(*device, "i", info, sizeof(info)));
  EXPECT_EQ(0, SiblingCapturarDispositivo(*device, 1, 0, name, 260, 15000, 0, 0));
  EXPECT_EQ(0, SiblingInterromperGeracaoArquivoSINTEGRA(*device));

  std::vector<std::string> entries;
  for (const CallState& s : g_calls) entries.push_back(s.entry);
  // Each operation is preceded by its configuration record, which puts the operations themselves
  // at 1, 3 and 5. The stop request at 6 sends no record.
  ASSERT_EQ((std::vector<std::string>{"AlterarParametrosConfiguracao", "ReproduzirFitaDetalhe",
                                      "AlterarParametrosConfiguracao", "ExtrairInformacoesECF",
                                      "AlterarParametrosConfiguracao", "CapturarDispositivo",
                                      "InterromperGeracaoArquivoSINTEGRA"}),
            entries);
  for (int i : {1, 3, 5}) {
    SCOPED_TRACE(g_calls[i].entry);
    EXPECT_FALSE(g_calls[i].portOpen);
    EXPECT_FALSE(g_calls[i].semaphoreFree);
    EXPECT_TRUE(g_calls[i].threadSuspended);
  }
  EXPECT_FALSE(g_calls[1].spyLogOpen);
  EXPECT_TRUE(g_calls[3].spyLogOpen);  // the information read leaves the spy log open
  EXPECT_FALSE(g_calls[5].spyLogOpen);
  // Stopping a SINTEGRA generation only closes the spy log.
  EXPECT_TRUE(g_calls[6].portOpen);
  EXPECT_FALSE(g_calls[6].threadSuspended);
  EXPECT_FALSE(g_calls[6].spyLogOpen);

  // Everything back after the calls.
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(device->spyLog.IsOpen());
  EXPECT_EQ(before, platform::ProcessDirectory());
  EXPECT_FALSE(device->deviceThread.load()->IsSuspended());
  EXPECT_GT(device->keepAliveDeadline.Remaining(), 20000u);
  // The semaphore must be obtainable again. The wait is generous because the resumed device thread
  // may hold it for a while.
  EXPECT_EQ(kSemaphoreTaken, WaitThreadSemaphore(5000));
  ReleaseThreadSemaphore();
}

TEST_F(SiblingBridgeTest, ABusyWorkerSemaphoreRefusesTheCallWithoutClosingThePort) {
  BuildDevice();
  // Shortens the time the bridge spends waiting for the semaphore before it gives up.
  platform::SetTimeScale(1000);
  ASSERT_EQ(kSemaphoreTaken, WaitThreadSemaphore(1000));  // held as the device thread would
  // Forgets the port calls made while building the device, so an empty list below speaks for the
  // refused operation alone.
  port.ClearRecords();
  EXPECT_EQ(-400, SiblingReproduzirLeituraMemoriaFiscal(*device, "i", "o", "0001", "9999", 1, 0, 0, 0));
  ReleaseThreadSemaphore();
  // Not even the configuration record was sent, so the refusal comes before the first library
  // call.
  EXPECT_EQ("", CallLog());
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(port.Calls().empty());
  EXPECT_TRUE(device->spyLog.IsOpen());
}

TEST_F(SiblingBridgeTest, CaptureAndSintegraReconnectAPrinterThatStoppedAnswering) {
  BuildDevice();
  // The cast holds because SetUp installed the factory that builds a TestDriver.
  TestDriver& driver = *static_cast<TestDriver*>(device->driver.get());
  char name[260] = {};
  // Any value other than 0 serves: the check below is that the capture clears it.
  device->statusArea.ReplyCommand = 33;
  ConnectFlags = 0;
  int32_t identified = driver.identifications;
  EXPECT_EQ(0, SiblingCapturarDispositivo(*device, 2, 0x400, name, 260, 15000, 0, 0));
  uint16_t replyCommand = device->statusArea.ReplyCommand;  // a packed field: read by value
  EXPECT_EQ(0, replyCommand);
  EXPECT_EQ(identified, driver.identifications.load());  // it answered: nothing more

  EXPECT_EQ(0, ConnectFlags);

  // A printer that no longer answers: the connect procedure with mode 3, then the poll may
  // reconnect it.
  platform::SetTimeScale(100);  // the connect procedure's sweep of the ports
  // From now on both RefreshStatus and Identify answer false, as for a printer that is switched
  // off.
  driver.printerPresent = false;
  // Cleared first, so that the 1 found afterwards can be credited to the call.
  device->pollEnabled = 0;
  // The result is still 0: the failed reconnection does not stop the library from being called.
  EXPECT_EQ(0, SiblingArquivoSINTEGRA(*device, "o", "a", "b", nullptr, 0, 0, nullptr, "", 0, 0, 0));
  EXPECT_EQ(3, ConnectFlags);
  EXPECT_EQ(1, device->pollEnabled);

  // The other operations leave the printer alone. The device thread's poll is held first (and a
  // reconnection it had started is let finish): it would now try to reconnect the absent printer
  // beside the calls below.
  device->pollSuspended = 1;
  // Ends as soon as the connection attempt is over, and after 1000 rounds of 10 ms at the latest,
  // so a stuck attempt cannot hang the test.
  for (int i = 0; i < 1000 && device->connectInProgress != 0; ++i) platform::SleepMs(10);
  // Both values are put back to 0 so that any reconnection by the goods table call would show.
  ConnectFlags = 0;
  device->pollEnabled = 0;
  EXPECT_EQ(0, SiblingTabelaMercadoriasServicos(*device, "o", "a", "b", 0, 0, 0));
  EXPECT_EQ(0, ConnectFlags);
  EXPECT_EQ(0, device->pollEnabled);
}

}  // namespace
