// The model-code table and the late additions: the table's rows, the fiscal model code of a known
// model, of an unknown firmware and of the emulated MFD model, the third flag word and its text
// form, the payment-form index and name, the Z-block rule by the clock and the last document's
// state.
#include "operations/queries/model_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "device/test_driver.h"
#include "device/ui_device.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/result_mapping.h"
#include "frame/the_device.h"
#include "operations/compat/mfd_extras.h"
#include "operations/queries/period_queries.h"
#include "operations/query_test_device.h"
#include "operations/sale/sale_document_core.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/thread_state.h"
#include "testlib/temp_root.h"

namespace {

using query_tests::BuildTestDriver;
using query_tests::Put;

// A device whose status refresh answers as the test says and whose register reads are counted.
class LateDevice : public UiDevice {
 public:
  explicit LateDevice(const char* workPath)
      : UiDevice(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, workPath) {}
  using UiDevice::ReadRegisters;
  // Replaces the real status query, so a test sets refreshAnswers to false to take the path of a
  // printer that does not reply; no traffic is needed for either outcome.
  bool RefreshStatus() override { return refreshAnswers; }
  // Records the selection and reports 0 without reading anything. A null selection is stored as
  // the word "null", because a std::string cannot be built from a null pointer. The using
  // declaration above keeps the base class overloads visible, which this override would otherwise
  // hide.
  int16_t ReadRegisters(const char* selection) override {
    reads.push_back(selection != nullptr ? selection : "null");
    return 0;
  }
  bool refreshAnswers = true;
  std::vector<std::string> reads;
};

// The operations under test work on globals (TheDevice, LastError, LogTrail, MuteCallLog,
// MovementDate), so each test starts from values set here and TearDown puts back those that could
// leak into the next one. A test that changes another global has to restore it itself, as the cut
// flag test does with CloseArgument.
class ModelCodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDriverFactory(&BuildTestDriver);
    device_ = new LateDevice(root_.Path("work").c_str());
    // TheDevice is only a second pointer to the object; the fixture owns it through device_ and
    // deletes it in TearDown.
    TheDevice = device_;
    ResetApiLogForTests();
    // The tests fill their buffers with 'x' and then build std::string from them, which relies on
    // the operations writing a closing NUL.
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    LastError = 0;
    MovementDate[0] = '\0';
    Settings().options.autoZFlag = 0;
    // Both capacities must be non-zero for the printer's data to count as read: tests that set one
    // of them to 0 get LastError 400. The 20 is also the limit quoted in the refusal of payment
    // index 21.
    device_->statusArea.capacity.PaymentMethodCapacity = 20;
    device_->statusArea.capacity.NonFiscalTotalizerCapacity = 30;
    PaymentMethodTable& forms = device_->parameters->paymentMethods;
    forms.Clear();
    // The order of these calls gives the index: CARTAO CREDITO is added third and is found as
    // "03", whatever its second argument says.
    forms.Add("DINHEIRO", 1);
    forms.Add("CHEQUE", 4);
    forms.Add("CARTAO CREDITO", 2);
  }
  // The global is cleared before the delete so that it never points at a destroyed device, and the
  // driver factory is removed only once the device is gone.
  void TearDown() override {
    TheDevice = nullptr;
    delete device_;
    ThreadState = 0;
    SetDriverFactory(nullptr);
    g_nulTerminateOutputs = 1;
    MuteCallLog = 0;
    MovementDate[0] = '\0';
  }
  void SetModel(const char* model, const char* firmware) {
    Put(device_->block->identification.modelName, model);
    Put(device_->block->identification.firmwareVersion, firmware);
  }
  // Returns a copy, so a text already taken does not change when a later call writes to the log.
  std::string Trail() const { return std::string(LogTrail); }

  testlib::TempRoot root_;
  LateDevice* device_ = nullptr;
};

// Collecting the codes in a set makes the count one of distinct codes, so a duplicated code fails
// the test even if the number of rows is right.
TEST_F(ModelCodesTest, TheTableHoldsFortyThreeModelsAndEndsWithAnEmptyRow) {
  std::set<std::string> codes;
  for (int i = 0; i < kModelCodeRows; ++i) {
    const ModelCodeRow& row = ModelCodeTable[i];
    ASSERT_NE(nullptr, row.code);
    EXPECT_EQ(8u, std::strlen(row.code));
    EXPECT_EQ(0, std::strncmp(row.code, "74 ", 3)) << row.code;
    EXPECT_STREQ("ECF-IF", row.type);
    EXPECT_STREQ("DUVRA", row.maker);
    EXPECT_LE(std::strlen(row.approvalAct), 20u);
    codes.insert(row.code);
  }
  EXPECT_EQ(43u, codes.size());
  // The closing row lies at index kModelCodeRows, one past the rows the constant counts; its null
  // code lets a search stop without knowing the size.
  EXPECT_EQ(nullptr, ModelCodeTable[kModelCodeRows].code);
  // Rows by model and firmware, compared exactly.
  ASSERT_NE(nullptr, FindModelCode("IF R-4200IE", "1.A"));
  EXPECT_STREQ("74 08 04", FindModelCode("IF R-4200IE", "1.A")->code);
  EXPECT_STREQ("74 17 03", FindModelCode("IF QM310", "02.00.00")->code);
  // The same model and firmware as the line before, but in lower case: the lookup does not fold
  // case.
  EXPECT_EQ(nullptr, FindModelCode("if qm310", "02.00.00"));
}

TEST_F(ModelCodesTest, AKnownModelAnswersItsCodeAndDescription) {
  SetModel("IF QM5500", "01.00.05");
  char code[8];
  char description[130];
  std::memset(code, 'x', sizeof code);
  EXPECT_EQ(1, CodigoModeloFiscal(code, description));
  // The table's "74 22 01" is handed out without its blanks, so six digits and the NUL fit the
  // eight bytes. The description keeps the spaced form.
  EXPECT_EQ(std::string("742201"), std::string(code));
  const std::string line(description);
  EXPECT_EQ("74 22 01   = ECF-IF    DUVRA  IF QM5500           Versao: 01.00.05  ATO 000/0000", line);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_CodigoModeloFiscal(\"742201\",\"74 22 01   = "))
      << Trail();
  // Without the description.
  EXPECT_EQ(1, CodigoModeloFiscal(code, nullptr));
  // The description is optional: a null pointer still gives 1 and shows in the log as the word
  // "null".
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_CodigoModeloFiscal(\"742201\",\"null\") "))
      << Trail();
}

TEST_F(ModelCodesTest, UnknownModelsAndMissingDataAreRefused) {
  struct Case {
    const char* model;
    const char* firmware;
  };
  // Another firmware of a known model, and the emulated MFD printer of the tests.
  for (const Case& c : {Case{"IF QM5500", "01.00.06"}, Case{"IF QM EMULADA 1", "01.00.05"}}) {
    // The first case has a known model with a firmware not in the table, the second a known
    // firmware with another model, so neither half is enough for a match.
    SetModel(c.model, c.firmware);
    char code[8];
    char description[130];
    std::memset(code, 'x', sizeof code);
    EXPECT_EQ(-2, CodigoModeloFiscal(code, description));
    EXPECT_EQ(-2, LastError);
    // A refusal overwrites the outputs with blanks, six for the code and 79 for the description,
    // so a caller does not find the 'x' filling or an earlier answer there.
    EXPECT_EQ(std::string(6, ' '), std::string(code));
    EXPECT_EQ(std::string(79, ' '), std::string(description));
    EXPECT_NE(std::string::npos,
              Trail().find("ERRO: ECF_CodigoModeloFiscal() - CODIGO 2  =  NAO IDENTIFICADO ECF - "
                           "consultar SUPORTE DUVRA"));
  }
  char description[130];
  EXPECT_EQ(-2, CodigoModeloFiscal(nullptr, description));
  // The return value is -2 as for an unknown model; only LastError, -90 here against -2 there,
  // tells the two apart.
  EXPECT_EQ(-90, LastError);
  SetModel("IF QM5500", "01.00.05");
  // The model set just above is a known one, so the 0 and the 400 come from the missing capacity
  // and not from the lookup.
  device_->statusArea.capacity.PaymentMethodCapacity = 0;
  char code[8];
  EXPECT_EQ(0, CodigoModeloFiscal(code, nullptr));
  EXPECT_EQ(400, LastError);
}

TEST_F(ModelCodesTest, TheThirdFlagWordAndItsText) {
  Settings().options.autoZFlag = 1;
  device_->parameters->issDiscountFlag = 1;
  int32_t flags = 0;
  EXPECT_EQ(1, FlagsFiscais3MFD(&flags));
  // The three bits add up to 0x32, which is 50 in decimal. The number form logs the word in
  // hexadecimal, while the text form writes three decimal digits.
  EXPECT_EQ(0x02 | 0x10 | 0x20, flags);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_FlagsFiscais3MFD(0x32)")) << Trail();
  device_->refreshAnswers = false;
  char text[8];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(1, FlagsFiscais3MFDStr(text));
  // 114 is 0x72, the earlier 0x32 with 0x40 added, now that the status refresh fails. The call
  // still returns 1.
  EXPECT_EQ(std::string("114"), std::string(text));
  // Before the printer's data were read: 0, but the text form never reports it.
  device_->statusArea.capacity.PaymentMethodCapacity = 0;
  ResetApiLogForTests();
  EXPECT_EQ(0, FlagsFiscais3MFD(&flags));
  EXPECT_EQ(400, LastError);
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICAÇÃO - ignorar flags fiscais 3.")) << Trail();
  // The log is emptied again because the number form has just written the very line whose absence
  // is checked below.
  ResetApiLogForTests();
  EXPECT_EQ(1, FlagsFiscais3MFDStr(text));
  EXPECT_EQ(std::string::npos, Trail().find("ignorar flags fiscais 3")) << Trail();
  EXPECT_NE(std::string::npos, Trail().find("função: ECF_FlagsFiscais3MFDStr(\"114\")")) << Trail();
}

TEST_F(ModelCodesTest, TheCutFlagAsText) {
  // SetUp does not reset this global, so the test saves it and restores it at the end. The checks
  // in between are EXPECT and not ASSERT, which would return early and skip the restore.
  const int8_t saved = CloseArgument;
  CloseArgument = 2;
  int32_t flag = 0;
  const int32_t twin = VerificaFlagCorteMFD(&flag);
  ResetApiLogForTests();
  char text[8];
  std::memset(text, 'x', sizeof text);
  // The text form must pass on the return value of the number form, whatever that is, so it is
  // compared with the value obtained above and not with a constant.
  EXPECT_EQ(twin, VerificaFlagCorteMFDStr(text));
  EXPECT_EQ(std::string("001"), std::string(text));
  // The twin runs muted: only the text form's line.
  EXPECT_EQ(std::string::npos, Trail().find("ECF_VerificaFlagCorteMFD(0x")) << Trail();
  EXPECT_NE(std::string::npos, Trail().find("função: ECF_VerificaFlagCorteMFDStr(\"001\")")) << Trail();
  CloseArgument = saved;
}

TEST_F(ModelCodesTest, TheExtendedStatusAsText) {
  // A management report open: 4 in the extended status word.
  device_->statusArea.OpenDocumentKind = 8;
  int32_t status = 0;
  const int32_t twin = StatusEstendidoMFD(&status);
  // Stops the test if the number form does not give 4, since the "004" expected from the text form
  // rests on it.
  ASSERT_EQ(4, status);
  ResetApiLogForTests();
  char text[8];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(twin, StatusEstendidoMFDStr(text));
  EXPECT_EQ(std::string("004"), std::string(text));
  EXPECT_EQ(std::string::npos, Trail().find("ECF_StatusEstendidoMFD(0x")) << Trail();
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_StatusEstendidoMFDStr(\"004\")")) << Trail();
  device_->statusArea.OpenDocumentKind = 0;
}

// One function converts both ways: a name gives its two-digit index, a number gives the name, both
// through the same output buffer. Names match without regard to case.
TEST_F(ModelCodesTest, APaymentFormByNameOrByNumber) {
  char output[32];
  EXPECT_EQ(1, RetornaIndiceNomeMP(output, "cartao credito"));
  EXPECT_EQ(std::string("03"), std::string(output));
  EXPECT_EQ(1, RetornaIndiceNomeMP(output, "3"));
  EXPECT_EQ(std::string("CARTAO CREDITO"), std::string(output));
  // Both answers came from the table already in memory, so no register was read.
  EXPECT_TRUE(device_->reads.empty());
  EXPECT_EQ(-24, RetornaIndiceNomeMP(output, "VALE"));
  EXPECT_EQ(-20, LastError);
  // An unknown name causes exactly one read, with selection "BL", before it is refused. The
  // override reads nothing, so VALE stays unknown.
  EXPECT_EQ(std::vector<std::string>{"BL"}, device_->reads);
  EXPECT_NE(std::string::npos,
            Trail().find("ERRO: ECF_RetornaIndiceNomeMP(\"\",\"VALE\") CODIGO 20  =  FORMA DE "
                         "PAGAMENTO NÃO CADASTRADA"));
  EXPECT_EQ(-2, RetornaIndiceNomeMP(output, nullptr));
  EXPECT_EQ(-162, LastError);
}

// Only three forms are registered, yet the upper limit is the capacity of 20, so 21 is the first
// index refused by it. Both cases give the same codes and differ only in the log line; the "\r\n"
// added to the search makes sure the line ends there.
TEST_F(ModelCodesTest, APaymentIndexOutsideTheTableIsRefused) {
  struct Case {
    const char* index;
    const char* line;
  };
  for (const Case& c : {Case{"00", "     ERRO:  CODIGO 102  =  INDICE NÃO PODE SER ZERO"},
                        Case{"21", "ERRO:  CODIGO 102  =  INDICE EXCEDE LIMITE MAX (LIM=20)"}}) {
    ResetApiLogForTests();
    EXPECT_EQ(-2, EfetuaFormaPagamentoIndice(c.index, "1000"));
    EXPECT_EQ(-21, LastError);
    EXPECT_NE(std::string::npos, Trail().find(std::string(c.line) + "\r\n")) << Trail();
    EXPECT_NE(std::string::npos, Trail().find("função:  ECF_EfetuaFormaPagamentoIndice(\"" +
                                              std::string(c.index) + "\",\"1000\")"));
  }
}

TEST_F(ModelCodesTest, TheZBlockFollowsTheDayAndTheClock) {
  struct Case {
    uint16_t dayState;
    const char* clock;
    const char* expected;
  };
  // The movement date is the day the clock is compared with. In day state 0, the following day
  // gives "0" at 01:30 and "1" from 02:00, the hour itself included, while the movement date
  // itself gives "1" even at 01:30. State 2 gives "0" and state 1 gives "1" in the cases below.
  Put(MovementDate, "27/12/2026");
  const Case cases[] = {
      {0, "28/12/2026 01:30:00", "0"}, {0, "28/12/2026 02:00:00", "1"}, {0, "27/12/2026 01:30:00", "1"},
      {2, "28/12/2026 10:00:00", "0"}, {1, "28/12/2026 00:10:00", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    device_->statusArea.FiscalState = c.dayState;
    Put(device_->block->clock.dateTime, c.clock);
    // The filling shows a missing terminator: without its own NUL the answer would read "0xx".
    char output[4] = "xxx";
    EXPECT_EQ(1, VerificaBloqueioZ(output));
    EXPECT_EQ(std::string(c.expected), std::string(output));
  }
  device_->refreshAnswers = false;
  char output[4] = "xxx";
  // A failed refresh changes the return value to -27, but the output is still written and the log
  // line quotes it.
  EXPECT_EQ(-27, VerificaBloqueioZ(output));
  EXPECT_EQ(std::string("1"), std::string(output));
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICAÇÃO - ECF_VerificaBloqueioZ(\"1\")"));
}

TEST_F(ModelCodesTest, TheLastDocumentsState) {
  device_->statusArea.FiscalState = 0;
  device_->statusArea.OpenDocumentKind = 2;
  device_->block->sale.stateDigit = 1;
  // Slot returns a pointer, so the size has to come from kCounterSlotSize; sizeof would give the
  // size of the pointer.
  std::snprintf(device_->block->counters.Slot(kCooSlot), kCounterSlotSize, "%s", "000151");
  char day[4], kind[4], phase[4], coo[8];
  EXPECT_EQ(1, UltimoDocumento(day, kind, phase, coo));
  // The kind is padded to two digits, 2 becoming "02", while day state and phase stay single
  // digits and the counter is passed on as stored.
  EXPECT_EQ("0|02|1|000151", std::string(day) + "|" + kind + "|" + phase + "|" + coo);
  EXPECT_NE(std::string::npos,
            Trail().find("função:  ECF_UltimoDocumento(\"0\", \"02\", \"1\", \"000151\")"));
  device_->refreshAnswers = false;
  EXPECT_EQ(-27, UltimoDocumento(day, kind, phase, coo));
  // Without a reply the four outputs are emptied, so only the separators remain and values of the
  // earlier call cannot be mistaken for new ones.
  EXPECT_EQ("|||", std::string(day) + "|" + kind + "|" + phase + "|" + coo);
}

TEST_F(ModelCodesTest, TheLogTrailIsHandedOutOnceAndTheOutcomeTextKept) {
  ResetApiLogForTests();
  WriteLogLine("0123456789ABCDEFGHIJ");
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  // Sizes under 16 are refused: 15 gives -2 and an empty string, and the trail is not used up, as
  // the next call shows.
  EXPECT_EQ(-2, MsgLog(buffer, 15));
  EXPECT_EQ('\0', buffer[0]);
  EXPECT_EQ(1, MsgLog(buffer, 16));
  // Size 16 leaves room for 15 characters and the NUL. The rest of the line, from F on, is dropped
  // and not kept for the next call, which returns 1 with an empty string.
  EXPECT_EQ(std::string("0123456789ABCDE"), std::string(buffer));
  EXPECT_EQ(1, MsgLog(buffer, 64));
  EXPECT_EQ(std::string(), std::string(buffer));

  std::snprintf(LastMessage, kLastMessageSize, "%s", " ++ OK! ++ ");
  char message[520];
  std::memset(message, 'x', sizeof message);
  EXPECT_EQ(1, ObterMensagemStatus(message));
  EXPECT_EQ(std::string(" ++ OK! ++ "), std::string(message));
  // Unlike the log trail, the outcome text survives being read.
  EXPECT_EQ(std::string(" ++ OK! ++ "), std::string(LastMessage));
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_ObterMensagemStatus( ++ OK! ++ )"));
  EXPECT_EQ(-2, ObterMensagemStatus(nullptr));
  EXPECT_EQ(-4, LastError);
}

}  // namespace

namespace {

// An owner registration as the printer leaves it: the registration text at 0, the recording date
// at 127 and its time at 138.
void PutOwner(UserRecord& user, const char* registration, const char* date, const char* time) {
  // Clearing the record first leaves zeros around the three fields, so nothing of an earlier owner
  // remains.
  user = UserRecord{};
  Put(user.identification, registration);
  char* bytes = reinterpret_cast<char*>(&user);
  // The terminator is copied too: ten characters from 127 put it at 137, directly before the time
  // at 138.
  std::memcpy(bytes + 127, date, std::strlen(date) + 1);
  std::memcpy(bytes + 138, time, std::strlen(time) + 1);
}

TEST_F(ModelCodesTest, TheRecordingDatesOfTheOwnerAndTheAdditionalMemoryLetter) {
  FiscalMemoryRecord& memory = device_->block->fiscalMemory;
  PutOwner(memory.users[0], "11111111000191", "01/01/2026", "08:00:00");
  PutOwner(memory.users[1], "22222222000191", "15/06/2026", "10:30:00");
  // A later record without a registration is passed over.
  PutOwner(memory.users[2], "   ", "20/07/2026", "11:00:00");
  // The letter is the 21st character, after the twenty of the number proper; it comes back padded
  // with blanks to four.
  Put(device_->block->identification.fabricationNumber, "BE091010100011234567A");
  char owner[24], software[24], additional[8];
  std::memset(owner, 'x', sizeof owner);
  std::memset(software, 'x', sizeof software);
  std::memset(additional, 'x', sizeof additional);
  EXPECT_EQ(1, DataHoraGravacaoUsuarioSWBasicoMFAdicional(owner, software, additional));
  // The second owner wins over the first, and the third, though dated later, does not count
  // because its registration is blank.
  EXPECT_EQ(std::string("15/06/2026 10:30:00"), std::string(owner));
  // No basic-software recording date is known: 19 blanks.
  EXPECT_EQ(std::string(19, ' '), std::string(software));
  EXPECT_EQ(std::string("A   "), std::string(additional));
  EXPECT_EQ(0, LastError);
  EXPECT_NE(std::string::npos, Trail().find("função:  ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional("
                                            "\"15/06/2026 10:30:00\",\"                   \",\"A   \")"))
      << Trail();

  // No owner, and a fabrication number without its letter (a dot-matrix printer's), or with a
  // byte that is no character.
  for (const char* fabrication : {"123456789", "BE091010100011234567\xE9", "BE091010100011234567\x1F"}) {
    SCOPED_TRACE(fabrication);
    // Removes the owners of the first part, so the owner date falls back to 19 blanks. Missing
    // data is no failure here: the call still returns 1.
    memory = FiscalMemoryRecord{};
    Put(device_->block->identification.fabricationNumber, fabrication);
    EXPECT_EQ(1, DataHoraGravacaoUsuarioSWBasicoMFAdicional(owner, software, additional));
    EXPECT_EQ(std::string(19, ' '), std::string(owner));
    EXPECT_EQ(std::string(4, ' '), std::string(additional));
  }
}

TEST_F(ModelCodesTest, TheRecordingDatesOfAPrinterThatDoesNotAnswer) {
  device_->statusArea.capacity.NonFiscalTotalizerCapacity = 0;
  PutOwner(device_->block->fiscalMemory.users[0], "11111111000191", "01/01/2026", "08:00:00");
  char owner[24], software[24], additional[8];
  EXPECT_EQ(-1, DataHoraGravacaoUsuarioSWBasicoMFAdicional(owner, software, additional));
  EXPECT_EQ(400, LastError);
  // The failure does not hold back what is in memory: the owner's date is delivered along with the
  // -1.
  EXPECT_EQ(std::string("01/01/2026 08:00:00"), std::string(owner));
  EXPECT_NE(std::string::npos, Trail().find("ERRO DE COMUNICAÇÃO - \r\n")) << Trail();
  // Inside another operation (muted) neither line nor failure.
  ResetApiLogForTests();
  // The capacity is still 0, so muting alone turns the -1 into 1. TearDown resets the flag.
  MuteCallLog = 1;
  EXPECT_EQ(1, DataHoraGravacaoUsuarioSWBasicoMFAdicional(owner, software, additional));
  EXPECT_EQ(std::string::npos, Trail().find("ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional")) << Trail();
}

}  // namespace
