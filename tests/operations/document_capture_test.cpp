// Document capture: each mode's reading into a file or on paper, what a reading that left no
// document answers, and what the reply callback shows for the printer's replies.
#include "operations/settings/document_capture.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/result_mapping.h"
#include "platform/files.h"
#include "platform/window.h"
#include "sale_test_device.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

using saletest::SaleDevice;
using saletest::SaleDriver;

// The readings as the driver got them; a reading into a file writes the file's text.
class ReadingDriver : public SaleDriver {
 public:
  ReadingDriver(DeviceFacade* device, int32_t kind) : SaleDriver(device, kind), device_(device) {}
  int32_t ReadXReadingToFile(const char* path, int32_t mode) override {
    return Reading("X|" + std::to_string(mode), path);
  }
  int32_t ReadFiscalMemoryToFile(const char* path, const char* start, const char* end, int32_t form,
                                 int32_t mode) override {
    return Reading(
        "MF|" + std::string(start) + "|" + end + "|" + std::to_string(form) + "|" + std::to_string(mode),
        path);
  }
  int32_t ReadDetailTapeToFile(const char* path, const char* first, const char* last, int32_t mode) override {
    return Reading("MFD|" + std::string(first) + "|" + last + "|" + std::to_string(mode), path);
  }
  int32_t ReadParametersToFile(const char* path, int32_t mode) override {
    return Reading("P|" + std::to_string(mode), path);
  }
  int32_t PrintXReading() override { return Printed("printed X"); }
  int32_t PrintFiscalMemoryReading(const char* start, const char* end, int32_t form) override {
    return Printed("printed MF|" + std::string(start) + "|" + end + "|" + std::to_string(form));
  }
  int32_t PrintDetailTape(const char* first, const char* last) override {
    return Printed("printed MFD|" + std::string(first) + "|" + last);
  }
  int32_t PrintParameterReading() override { return Printed("printed P"); }

  std::string reading;
  std::string fileText = "LEITURA\r\n";
  int32_t code = 0;
  // The command recorded for the last printed reading.
  int32_t command = -1;
  // Whether the capture's callbacks were in the device while it read.
  bool hooksDuringReading = false;

 private:
  int32_t Reading(const std::string& what, const char* path) {
    reading = what;
    hooksDuringReading = device_->replyHook != nullptr && device_->idleHook != nullptr;
    if (code == 0 && !fileText.empty()) {
      platform::FileHandle h = platform::FileOpen(path, platform::kAccessReadWrite, platform::kShareNone,
                                                  platform::FileDisposition::CreateAlways);
      if (h != platform::kInvalidFile) {
        platform::FileWriteRaw(h, fileText.data(), static_cast<uint32_t>(fileText.size()));
        platform::FileCloseRaw(h);
      }
    }
    return code;
  }
  int32_t Printed(const std::string& what) {
    reading = what;
    command = CurrentCommand;
    return code;
  }
  DeviceFacade* device_;
};

std::unique_ptr<ProtocolDriver> BuildReadingDriver(DeviceFacade* device, int32_t kind, const char*) {
  return std::make_unique<ReadingDriver>(device, kind);
}

class DocumentCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    DocumentCaptureState() = CaptureView{};
    // The windows off, as the program switches them (where there are none they are off anyway).
    Settings().windows.windowSwitch1 = 0;
    Settings().windows.windowSwitch2 = 0;
  }
  ReadingDriver& Driver() { return static_cast<ReadingDriver&>(sale_.Driver()); }

  testlib::SettingsScope settings_;
  SaleDevice sale_{&BuildReadingDriver};
  testlib::TempRoot root_;
};

TEST_F(DocumentCaptureTest, EachModeAsksItsReadingIntoTheFile) {
  const std::string file = root_.Path("capturas\\leitura.txt");
  const struct {
    int32_t mode;
    const char* start;
    const char* end;
    const char* reading;
  } cases[] = {
      {0, "", "", "X|2052"},
      {1, "0001", "0009", "MF|0001|0009|0|2052"},
      {2, "0001", "0009", "MF|0001|0009|1|2052"},
      {3, "01/12/2026", "28/12/2026", "MF|01/12/2026|28/12/2026|0|2052"},
      {4, "01/12/2026", "28/12/2026", "MF|01/12/2026|28/12/2026|1|2052"},
      {5, "000010", "000020", "MFD|000010|000020|2052"},
      {6, "01/12/2026", "28/12/2026", "MFD|01/12/2026|28/12/2026|2052"},
      {7, "", "", "P|2052"},
  };
  for (const auto& c : cases) {
    platform::FileDelete(file.c_str());
    EXPECT_EQ(1, CapturaDocumentos(c.mode, c.start, c.end, file.c_str(), 0)) << c.mode;
    EXPECT_EQ(c.reading, Driver().reading);
    EXPECT_EQ(9, platform::PathFileSize(file.c_str())) << c.mode;
  }
  // With the windows off the callbacks are left alone.
  EXPECT_FALSE(Driver().hooksDuringReading);
  EXPECT_EQ(nullptr, sale_.Device().replyHook);
  EXPECT_EQ(nullptr, sale_.Device().idleHook);
  EXPECT_EQ(-2, CapturaDocumentos(8, "", "", file.c_str(), 0));
  EXPECT_EQ(-4, LastError);
}

// Whether this system can make the capture's dialogs (Wine needs a display driver for them).
bool DialogsCanBeMade() {
  platform::WindowHandle probe = platform::CreateResourceDialog(101, 102, nullptr, nullptr);
  platform::DestroyWindowHandle(probe);
  return probe != 0;
}

TEST_F(DocumentCaptureTest, WithTheWindowsOnTheProgressWindowFollowsTheReading) {
  Settings().windows.windowSwitch1 = 1;
  const std::string file = root_.Path("janela.txt");
  const bool windows = platform::WindowsAvailable();
  const bool dialogs = windows && DialogsCanBeMade();
  // Where there are no windows the capture runs as with them off; where the report window
  // cannot be made the printer is not asked.
  EXPECT_EQ(!windows || dialogs ? 1 : 0, CapturaDocumentos(0, "", "", file.c_str(), 0));
  EXPECT_EQ(!windows || dialogs ? "X|2052" : "", Driver().reading);
  // With the dialogs the capture's callbacks follow the reading; they are put back after it.
  EXPECT_EQ(dialogs, Driver().hooksDuringReading);
  EXPECT_EQ(nullptr, sale_.Device().replyHook);
  EXPECT_EQ(nullptr, sale_.Device().idleHook);
  if (dialogs) {
    EXPECT_EQ(std::string("Captura LEITURA X "), DocumentCaptureState().caption);
    EXPECT_EQ(std::string("AGUARDANDO RELAT\xD3RIO..."), DocumentCaptureState().stateText);
  }
}

TEST_F(DocumentCaptureTest, WithTheWindowsOnAQuitEndsTheWaitForTheOperator) {
  if (!platform::WindowsAvailable() || !DialogsCanBeMade()) GTEST_SKIP() << "no dialogs here";
  Settings().windows.windowSwitch1 = 1;
  // The report window is shown and waits to be closed; the program quits instead.
  platform::PostQuit(7);
  EXPECT_EQ(-1, CapturaDocumentos(0, "", "", root_.Path("sair.txt").c_str(), 1));
  EXPECT_EQ(std::string("Relat\xF3rio recebido !"), DocumentCaptureState().stateText);
  int code = 0;
  // Posted again for the program's own loop (taken here, so that later tests meet none).
  EXPECT_TRUE(platform::TakeQuit(&code));
  EXPECT_EQ(7, code);
}

TEST_F(DocumentCaptureTest, AReadingThatLeftNoDocumentIsAFailure) {
  const std::string file = root_.Path("vazio.txt");
  Driver().fileText.clear();
  EXPECT_EQ(-27, CapturaDocumentos(0, "", "", file.c_str(), 0));
  EXPECT_EQ(405, LastError);
  platform::FileCloseRaw(platform::FileOpen(file.c_str(), platform::kAccessReadWrite, platform::kShareNone,
                                            platform::FileDisposition::CreateAlways));
  EXPECT_EQ(-27, CapturaDocumentos(0, "", "", file.c_str(), 0));
  EXPECT_EQ(406, LastError);
  // A refused reading answers -27 with the printer's code.
  Driver().code = 84;
  EXPECT_EQ(-27, CapturaDocumentos(5, "000001", "000002", file.c_str(), 0));
  EXPECT_EQ(84, LastError);
}

TEST_F(DocumentCaptureTest, WithoutAFileTheReadingIsPrinted) {
  const struct {
    int32_t mode;
    const char* start;
    const char* end;
    const char* reading;
  } cases[] = {
      {0, "1", "9", "printed X"},
      {1, "1", "9", "printed MF|1|9|0"},
      {2, "1", "9", "printed MF|1|9|1"},
      {3, "01/12/2026", "28/12/2026", "printed MF|01/12/2026|28/12/2026|0"},
      {5, "1", "9", "printed MFD|1|9"},
      {6, "1", "9", "printed MFD|1|9"},
      {7, "1", "9", "printed P"},
  };
  for (const auto& c : cases) {
    Driver().reading.clear();
    EXPECT_EQ(1, CapturaDocumentos(c.mode, c.start, c.end, nullptr, 0)) << c.mode;
    EXPECT_EQ(c.reading, Driver().reading) << c.mode;
  }
  // No call line of the reading operation: it runs muted.
  EXPECT_EQ(std::string::npos, std::string(LogTrail).find("ECF_LeituraX"));
  // A refused printed reading: the printer's text in the message box (logged in silent mode).
  Settings().windows.silentMode = 1;
  Driver().code = 84;
  EXPECT_EQ(-27, CapturaDocumentos(5, "1", "9", "", 0));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("MFD_Nao_Inicializada")) << LogTrail;
  Driver().code = 400;
  ResetApiLogForTests();
  EXPECT_EQ(-27, CapturaDocumentos(6, "1", "9", "", 0));
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("ECF DESCONECTADO OU DESLIGADO")) << LogTrail;
}

// On paper each reading runs its report operation: the command that operation records for the
// printer, its date check, its own log line.
TEST_F(DocumentCaptureTest, EachPrintedReadingRunsItsReportOperation) {
  const struct {
    int32_t mode;
    const char* start;
    const char* end;
    const char* reading;
    int32_t command;  // 15 X reading, 17 fiscal memory by reductions, 18 by dates, 19 parameters
  } cases[] = {
      {0, "", "", "printed X", 15},
      {1, "0001", "0009", "printed MF|0001|0009|0", 17},
      {2, "0001", "0009", "printed MF|0001|0009|1", 17},
      {3, "01/12/2026", "28/12/2026", "printed MF|01/12/2026|28/12/2026|0", 18},
      {4, "01/12/2026", "28/12/2026", "printed MF|01/12/2026|28/12/2026|1", 18},
      {7, "", "", "printed P", 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Driver().reading.clear();
    Driver().command = -1;
    CurrentCommand = 0;
    EXPECT_EQ(1, CapturaDocumentos(c.mode, c.start, c.end, "", 0));
    EXPECT_EQ(c.reading, Driver().reading);
    EXPECT_EQ(c.command, Driver().command);
  }
  // The parameter reading writes its line whatever the mute says.
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("função:  ECF_ImprimeConfiguracoesImpressora()"))
      << LogTrail;
  // The readings by dates check their dates: a range that is no date reaches no printer.
  Settings().windows.silentMode = 1;
  for (int32_t mode : {3, 4}) {
    SCOPED_TRACE(mode);
    ResetApiLogForTests();
    Driver().reading.clear();
    EXPECT_EQ(-2, CapturaDocumentos(mode, "1", "9", nullptr, 0));
    EXPECT_EQ("", Driver().reading);
    EXPECT_EQ(-52, LastError);
    EXPECT_NE(std::string::npos, std::string(LogTrail).find("ERRO:  CODIGO 52  =  DATA INICIAL INVÁLIDA"))
        << LogTrail;
  }
}

TEST_F(DocumentCaptureTest, NothingIsAskedWhileThePrintersDataAreNotLoaded) {
  sale_.Area().capacity.PaymentMethodCapacity = 0;
  Driver().reading.clear();
  EXPECT_EQ(0, CapturaDocumentos(0, "", "", root_.Path("x.txt").c_str(), 0));
  EXPECT_EQ("", Driver().reading);
}

TEST_F(DocumentCaptureTest, TheReplyCallbackShowsProgressErrorsAndLines) {
  const struct {
    uint8_t showReport;
    uint16_t lastCode;
    std::string reply;
    const char* progress;
    const char* state;
    int32_t lineCount;
  } cases[] = {
      {0, 0, "@15!0217050", "AGUARDE - Pesquisou ... 50%", "", 0},
      {0, 0, "@15!0217100", "AGUARDE - Pesquisou ...100%", "", 0},
      {0, 0, "@15!0217007", "AGUARDE - Pesquisou ... 07%", "", 0},
      {1, 0, "@15!0217050", "", "AGUARDE - Pesquisou ... 50%", 0},
      {0, 0, "@15!0218050", "", "", 0},
      {0, 0, "@15-0134", "LeituraAbortada", "", 1},
      {0, 0, "@15-0250", "ERRO ECF", "", 1},
      {0, 0, "@15>0linha 1\nlinha 2\nlinha 3\n", "N\xFAmero de linhas recebidas:       3", "", 3},
      {1, 0, "@15>0linha 1\n", "", "Recebendo Relat\xF3rio...", 0},
      {1, 0, "@15+0000", "", " ", 0},
      {0, 220, "@15-0134", "", "", 0},
      {0, 228, "@15>0a\nb\n", "", "", 0},
  };
  for (const auto& c : cases) {
    CaptureView& view = DocumentCaptureState();
    view = CaptureView{};
    view.showReport = c.showReport;
    view.lineCount = 0;
    sale_.Area().PrinterCode = c.lastCode;
    OnCaptureReply(c.reply.c_str(), static_cast<int32_t>(c.reply.size()));
    EXPECT_EQ(std::string(c.progress), std::string(view.progressText)) << c.reply;
    EXPECT_EQ(std::string(c.state), std::string(view.stateText)) << c.reply;
    EXPECT_EQ(c.lineCount, view.lineCount) << c.reply;
  }
  // The start of a transmission sets the count back to 0.
  DocumentCaptureState().lineCount = 5;
  sale_.Area().PrinterCode = 228;
  OnCaptureReply("@15>0x\n", 7);
  EXPECT_EQ(0, DocumentCaptureState().lineCount);
}

}  // namespace
