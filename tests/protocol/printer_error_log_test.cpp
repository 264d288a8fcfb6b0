// The printer error log "ECF DUVRA.ERR": header, title and condition lines of a first and a
// second condition, a repeated condition, codes that are never logged, a printer with nothing
// to name it, and a file that names another printer.
#include "protocol/printer_error_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/files.h"
#include "testlib/temp_root.h"

namespace {

// The log file is compared byte for byte, so the 192 trailing blanks belong to the expected title.
// It opens with CR LF and ends without one, because each condition line brings its own leading CR
// LF.
const std::string kTitle =
    "\r\nMODELO        FAB                   MFD              VERS\xC3O    CNPJ                 CRO  DATA    "
    "   "
    "HOR\xC1RIO   COD MENSAGEM" +
    std::string(192, ' ');

// N is deduced from the array, so a plain pointer does not compile here. Text longer than N - 1
// bytes is cut, not written past the field.
template <size_t N>
void Set(char (&field)[N], const char* text) {
  // strncpy below fills at most N - 1 bytes, so this clearing is what guarantees the terminating
  // zero in the last one.
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

// Each test gets a new fixture: a printer with known identity, MFD text, clock and counters, an
// empty log object and no log file on disk. Tests alter one record or slot, write, then compare
// the whole file.
class PrinterErrorLogTest : public ::testing::Test {
 protected:
  // The file is deleted before the test as well as after it, since an existing header would change
  // what the first write produces.
  PrinterErrorLogTest()
      : identification(std::make_unique<IdentificationRecord>()),
        mfd(std::make_unique<MfdRecord>()),
        clock(std::make_unique<ClockRecord>()),
        counters(std::make_unique<CountersRecord>()) {
    Set(identification->modelName, "IF QM5500");
    Set(identification->fabricationNumber, "DV0123456789012345AB");
    Set(identification->firmwareVersion, "01.02.03");
    Set(mfd->text1, "MFD DV12345678901234 SERIE");
    // The twentieth character is part of the logged text: here a blank, giving "14:07:09  073",
    // and in the second-condition test a V, giving "14:09:00V 216".
    clock->SetDateTime("05/03/2024 14:07:09 ");
    Set(counters->slots[kCroSlot], "012");
    Set(cnpj, "12345678000195");
    path = PrinterErrorLog::FilePath();
    platform::FileDelete(path.c_str());
  }
  // The destructor body runs before the members are destroyed, so path and root still exist when
  // the file is removed.
  ~PrinterErrorLogTest() override { platform::FileDelete(path.c_str()); }

  // The record pointers are borrowed from the fixture, so a change to a record between two writes
  // is seen by the next one.
  PrinterLogSources Sources() const {
    return PrinterLogSources{identification.get(), mfd.get(), clock.get(), counters.get(), cnpj};
  }
  std::string File() const { return testlib::ReadWholeFile(path); }

  // Declared first, so it is constructed before the other members and destroyed after them.
  testlib::TempRoot root;
  std::unique_ptr<IdentificationRecord> identification;
  std::unique_ptr<MfdRecord> mfd;
  std::unique_ptr<ClockRecord> clock;
  std::unique_ptr<CountersRecord> counters;
  char cnpj[21];
  std::string path;
  PrinterErrorLog log;
};

TEST_F(PrinterErrorLogTest, TheLogLivesInTheSystemDirectory) {
  EXPECT_EQ(path, platform::SystemDirectory() + "\\ECF DUVRA.ERR");
}

// The header holds the fabrication number, two blanks and ten three-digit slots, 30 digits in all.
// Of the MFD text "MFD DV12345678901234 SERIE" only the middle word reaches the line.
TEST_F(PrinterErrorLogTest, FirstConditionWritesHeaderTitleAndLine) {
  log.WritePrinterErrorLog(73, 0, Sources());
  EXPECT_EQ(log.LoggedCodes[0], 73);
  EXPECT_EQ(
      File(),
      "[DV0123456789012345AB  073000000000000000000000000000]" + kTitle +
          "\r\nIF QM5500     DV0123456789012345AB  DV12345678901234 01.02.03  12345678000195       012  "
          "05/03/2024 14:07:09  073 O rel\xF3gio precisa ser ajustado!");
}

TEST_F(PrinterErrorLogTest, ASecondConditionRewritesTheHeaderAndAddsALine) {
  log.WritePrinterErrorLog(73, 0, Sources());
  clock->SetDateTime("05/03/2024 14:09:00V");
  // Slot 4 owns digits 12 to 14 of the header, so 216 follows 073 and three empty groups. The
  // title is not written again.
  log.WritePrinterErrorLog(216, 4, Sources());
  EXPECT_EQ(
      File(),
      "[DV0123456789012345AB  073000000000216000000000000000]" + kTitle +
          "\r\nIF QM5500     DV0123456789012345AB  DV12345678901234 01.02.03  12345678000195       012  "
          "05/03/2024 14:07:09  073 O rel\xF3gio precisa ser ajustado!"
          "\r\nIF QM5500     DV0123456789012345AB  DV12345678901234 01.02.03  12345678000195       012  "
          "05/03/2024 14:09:00V 216 Confirme o ajuste do rel\xF3gio!");
}

TEST_F(PrinterErrorLogTest, ARepeatedConditionWritesNothing) {
  log.WritePrinterErrorLog(73, 0, Sources());
  const std::string once = File();
  // The same slot; another slot that has not logged it; a new driver whose slots are empty
  // while the file's header names this printer with the code first.
  log.WritePrinterErrorLog(73, 0, Sources());
  EXPECT_EQ(File(), once);
  log.WritePrinterErrorLog(73, 2, Sources());
  EXPECT_EQ(File(), once);
  // The slot takes the code even though the file already had it and stayed unchanged.
  EXPECT_EQ(log.LoggedCodes[2], 73);
  PrinterErrorLog fresh;
  fresh.WritePrinterErrorLog(73, 1, Sources());
  EXPECT_EQ(File(), once);
  EXPECT_EQ(fresh.LoggedCodes[1], 73);
}

// 219 and 24 have table rows without the log flag, while 0 and 401 have no row. A refused code
// must leave the slot at 0 too, unlike the printer without a name below.
TEST_F(PrinterErrorLogTest, CodesWithoutALoggableRowNeverReachTheFile) {
  for (int16_t code : {219, 24, 0, 401, 999}) {
    log.WritePrinterErrorLog(code, 0, Sources());
    EXPECT_FALSE(platform::PathIsFile(path.c_str())) << code;
    EXPECT_EQ(log.LoggedCodes[0], 0) << code;
  }
  // 245: its first row is loggable, so the line takes that row's message.
  log.WritePrinterErrorLog(245, 3, Sources());
  EXPECT_NE(File().find(
                " 245 Esgotada a capacidade da tabela para registro de indicador de erro de acesso \xE0 MFD"),
            std::string::npos);
}

// Both rows of 240 are loggable, so the flag cannot tell which was taken; only the message can.
TEST_F(PrinterErrorLogTest, ADuplicatedCodeLogsTheMessageOfItsFirstRow) {
  log.WritePrinterErrorLog(240, 1, Sources());
  const std::string file = File();
  // Comparing the tail also proves that no line end follows the message.
  EXPECT_EQ(file.substr(file.size() - std::strlen(" 240 Mem\xF3ria 'suja'!")), " 240 Mem\xF3ria 'suja'!");
  EXPECT_EQ(file.find("MFD suja!"), std::string::npos);
}

// The model name and firmware version stay filled, so they alone do not count as naming the
// printer.
TEST_F(PrinterErrorLogTest, APrinterWithNothingToNameItWritesNothingButTheSlotTakesTheCode) {
  identification->fabricationNumber[0] = '\0';
  mfd->text1[0] = '\0';
  cnpj[0] = '\0';
  log.WritePrinterErrorLog(81, 5, Sources());
  EXPECT_EQ(log.LoggedCodes[5], 81);
  EXPECT_EQ(File(), "");
  log.WritePrinterErrorLog(81, 5, Sources());
  EXPECT_EQ(File(), "");
}

// Code 073 in the other printer's header does not suppress the line. Both headers are 54 bytes
// long, and the old text after the header is kept without a title being added.
TEST_F(PrinterErrorLogTest, AFileOfAnotherPrinterGetsThisPrintersHeaderAndALine) {
  const std::string old = "[DV9999999999999999ZZ  073000000000000000000000000000]\r\nlinha antiga";
  ASSERT_TRUE(testlib::WriteWholeFile(path, old));
  log.WritePrinterErrorLog(73, 0, Sources());
  EXPECT_EQ(File(),
            "[DV0123456789012345AB  073000000000000000000000000000]\r\nlinha antiga"
            "\r\nIF QM5500     DV0123456789012345AB  DV12345678901234 01.02.03  12345678000195       012  "
            "05/03/2024 14:07:09  073 O rel\xF3gio precisa ser ajustado!");
}

TEST_F(PrinterErrorLogTest, SlotsOutsideTheTenAreIgnored) {
  log.WritePrinterErrorLog(73, 10, Sources());
  log.WritePrinterErrorLog(73, -1, Sources());
  EXPECT_FALSE(platform::PathIsFile(path.c_str()));
  // The slot is filled directly so that clearing has something to remove; the two calls above left
  // the slots alone.
  log.LoggedCodes[3] = 73;
  log.ClearLoggedCodes();
  for (int16_t code : log.LoggedCodes) EXPECT_EQ(code, 0);
}

}  // namespace
