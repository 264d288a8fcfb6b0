// Tests of the protocol driver interface: the answers of the operations that a driver need not
// provide, seen through a driver that provides only what it must.
#include "protocol/protocol_driver.h"

#include <gtest/gtest.h>

namespace {

// Provides the pure operations only; everything else is the interface's.
class MinimalDriver : public ProtocolDriver {
 public:
  // The flag is borrowed and written by the destructor, so it must outlive the driver. The tests
  // declare it before creating the driver.
  explicit MinimalDriver(bool* destroyed) : destroyed_(destroyed) {}
  // Setting the flag is the only visible effect of this class, and it shows that the derived
  // destructor really ran.
  ~MinimalDriver() override { *destroyed_ = true; }

  // The stubs from here on answer 0 or false and leave their output arguments untouched. Each is
  // marked override, so a changed signature in the interface stops the build here. A new pure
  // operation would leave this class abstract, and the tests could not create it until a stub is
  // added.
  int32_t InterpretReply(char*, int32_t*) override { return 0; }
  int32_t ResetLinkState() override { return 0; }
  int32_t PollDevice() override { return 0; }
  // Answers false rather than 0 because this operation returns bool.
  bool Identify(int32_t) override { return false; }
  int32_t ReadStatus() override { return 0; }
  int32_t OpenReceipt() override { return 0; }
  // Parameters stay unnamed in the stubs, as none of them is read.
  int32_t SellItem(const char*, const char*, const char*, const char*, const char*, const char*,
                   int32_t) override {
    return 0;
  }
  int32_t ApplyItemSurcharge(const char*, const char*) override { return 0; }
  int32_t ApplyItemDiscount(const char*, const char*) override { return 0; }
  int32_t CancelSubtotalAdjustment(int32_t) override { return 0; }
  int32_t CancelItemAdjustment(const char*, int32_t) override { return 0; }
  int32_t CancelItem(const char*) override { return 0; }
  int32_t RegisterPayment(int16_t, const char*, const char*) override { return 0; }
  int32_t EndDocument(const char*, int32_t) override { return 0; }
  int32_t CancelDocument() override { return 0; }
  int32_t Authenticate(const char*, const char*, int32_t) override { return 0; }
  int32_t PrintBarcode(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
    return 0;
  }
  int32_t OpenDrawer() override { return 0; }
  int32_t IdentifyConsumer(const char*, const char*, const char*, int32_t) override { return 0; }
  int32_t ReversePayment(int16_t, const char*, int16_t, const char*) override { return 0; }
  int32_t FillCheque(const char*, const char*, const char*, const char*, const char*, const char*,
                     const char*, const char*, const char*, int32_t, int32_t, int32_t) override {
    return 0;
  }
  int32_t PrintXReading() override { return 0; }
  // The buffer is neither filled nor terminated, so a caller would still see whatever it held
  // before.
  int32_t ReadXReadingToBuffer(int32_t, char*, int32_t) override { return 0; }
  int32_t ReadXReadingToFile(const char*, int32_t) override { return 0; }
  int32_t PrintZReduction(const char*, const char*, int32_t) override { return 0; }
  int32_t PrintZReductionPlain() override { return 0; }
  int32_t AbortCommand() override { return 0; }
  int32_t ReadFiscalMemoryToFile(const char*, const char*, const char*, int32_t, int32_t) override {
    return 0;
  }
  int32_t PrintFiscalMemoryReading(const char*, const char*, int32_t) override { return 0; }
  int32_t ReadFiscalMemoryToBuffer(const char*, const char*, int32_t, int32_t, char*, int32_t) override {
    return 0;
  }
  int32_t PrintParameterReading() override { return 0; }
  int32_t ReadParametersToBuffer(int32_t, char*, int32_t) override { return 0; }
  int32_t ReadParametersToFile(const char*, int32_t) override { return 0; }
  int32_t OpenNonFiscalVoucher(int32_t) override { return 0; }
  int32_t RegisterNonFiscalOperation(const char*, const char*) override { return 0; }
  int32_t ProgramGtEncoding(const char*) override { return 0; }
  int32_t SetClock(const char*, const char*, int32_t) override { return 0; }
  // The byte buffer stays as the caller left it, although the answer is 0.
  int32_t ReadMicr(int32_t, int32_t, int32_t, uint8_t*) override { return 0; }
  int32_t PrintNonFiscalText(const char*) override { return 0; }
  int32_t PrintAdditionalReceipt() override { return 0; }
  int32_t Reprint() override { return 0; }
  int32_t PrintSecondCopy() override { return 0; }
  int32_t ProgramOperationParameters(int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t ProgramHeaderFooterParameters(const char*, const char*, const char*, const char*,
                                        const char*) override {
    return 0;
  }
  int32_t ProgramUserNames(const char*, const char*, const char*) override { return 0; }
  // The table pointer is not dereferenced, so this stub accepts null, as do the other stubs that
  // take a table or record.
  int32_t ProgramTaxRates(const TaxRateTable*) override { return 0; }
  int32_t StoreUserIdentification(const char*, const char*, const char*, const char*, int32_t,
                                  const char*) override {
    return 0;
  }
  int32_t ReadRegisters(const char*) override { return 0; }
  int32_t SwitchDaylightSaving(int32_t) override { return 0; }
  int32_t ProgramPaymentMethods(const PaymentMethodTable*) override { return 0; }
  int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable*) override { return 0; }
  int32_t ProgramChequeLayout(const ChequeLayoutRecord*) override { return 0; }
  int32_t ConnectExternalApplication(const char*) override { return 0; }
  int32_t DisconnectExternalApplication() override { return 0; }
  int32_t ResetChequeLayoutTable(int32_t) override { return 0; }
  int32_t ProgramManagementReportTitles(const ManagementReportTable*) override { return 0; }
  int32_t OpenManagementReport(const char*) override { return 0; }
  int32_t PrintDetailTape(const char*, const char*) override { return 0; }
  int32_t ReadDetailTapeToBuffer(const char*, const char*, int32_t, char*, int32_t) override { return 0; }
  int32_t ReadDetailTapeToFile(const char*, const char*, const char*, int32_t) override { return 0; }
  int32_t FeedPaper() override { return 0; }
  int32_t CancelCheque() override { return 0; }
  int32_t EjectCheque() override { return 0; }
  int32_t OpenCreditDebitVoucher(int16_t, const char*, int32_t) override { return 0; }
  int32_t ReprintCreditDebitVoucher() override { return 0; }
  int32_t OpenReversalVoucher(const char*) override { return 0; }
  int32_t ReprintReversalVoucher() override { return 0; }
  int32_t ApplySubtotalSurcharge(const char*) override { return 0; }
  int32_t ApplySubtotalDiscount(const char*) override { return 0; }
  int32_t RegisterOperatorName(const char*) override { return 0; }
  int32_t EnableNonTaxedTotalizers(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) override {
    return 0;
  }
  int32_t PrintUserLogo(const char*) override { return 0; }
  int32_t StoreUserLogo() override { return 0; }
  int32_t DeleteUserLogo() override { return 0; }
  int32_t ActivateCutter(int32_t) override { return 0; }
  int32_t TotalizeDocument() override { return 0; }
  // No reduction record is filled in, so the 0 says nothing about the record's contents.
  int32_t ReadReductionRecords(ReductionRecord*, const char*, const char*, int32_t) override { return 0; }
  int32_t ChangeBaudRate(int32_t) override { return 0; }
  int32_t ChangePrinterSettings(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return 0; }
  int32_t ReadDateTime() override { return 0; }
  // The ellipsis is part of the function type and must be repeated for this to override the
  // interface's operation. The extra arguments are never fetched.
  int32_t SendCommand(int32_t, const char*, ...) override { return 0; }
  bool RefreshStatus() override { return false; }
  int32_t ReadSerialNumber() override { return 0; }
  int32_t ReadGrandTotal() override { return 0; }
  // 0 matches neither of the two protocol kinds checked in the last test, so this driver does not
  // pass for either family.
  int32_t GetProtocolKind() override { return 0; }

 private:
  // Not owned: it points at a local variable of the test and is never freed here.
  bool* destroyed_;
};

// Checks the operations that MinimalDriver leaves out, so that each call lands in the interface's
// own body. A driver without captures or MFD figures must be able to rely on these answers.
TEST(ProtocolDriverTest, DefaultOperationsAnswerNothingDone) {
  bool destroyed = false;
  MinimalDriver minimal(&destroyed);
  // Calling through the interface type is how users of a driver see it; operations that are not
  // overridden then resolve to the defaults.
  ProtocolDriver& driver = minimal;
  EXPECT_EQ(0, driver.CheckPortDisconnected());
  EXPECT_EQ(0u, driver.ReadMfdUsage());
  EXPECT_EQ(0u, driver.GetMfdCapacity());
  EXPECT_EQ(0u, driver.InterruptCapture());
  // Starts empty so that the check after the capture calls can detect a default that writes into
  // the name buffer.
  char name[32] = "";
  EXPECT_FALSE(driver.StartSbCapture(0, name, nullptr, nullptr));
  EXPECT_FALSE(driver.StartMfCapture(1, name, nullptr, nullptr));
  // This call passes a null name where its siblings pass the buffer, so the default has to cope
  // without one.
  EXPECT_FALSE(driver.StartMfdCapture(2, nullptr, nullptr, nullptr));
  EXPECT_FALSE(driver.StartFmfdCapture(3, name, nullptr, nullptr));
  EXPECT_STREQ("", name);  // no default name is written by the interface
  // These calls have no result to compare; the test only requires that they return. The stops come
  // after starts that all answered false, so stopping a capture that never began must be harmless.
  driver.EnterBusy();
  driver.LeaveBusy();
  driver.StopSbCapture();
  driver.StopMfCapture();
  driver.StopMfdCapture();
  driver.StopFmfdCapture();
  // The driver is a local object that lives until the end of the scope, so none of the calls above
  // may have destroyed it.
  EXPECT_FALSE(destroyed);
}

// Owners may hold a driver by its interface pointer, so deleting through that pointer has to reach
// the derived destructor. This depends on the interface's destructor being virtual; without that
// the delete would be undefined.
TEST(ProtocolDriverTest, DeletedThroughTheInterface) {
  bool destroyed = false;
  ProtocolDriver* driver = new MinimalDriver(&destroyed);
  delete driver;
  // The flag is a local of the test, not part of the driver, so reading it after the delete is
  // valid.
  EXPECT_TRUE(destroyed);
}

// Pins the numeric values themselves, so renumbering the constants fails here even if the code
// using them by name still builds.
TEST(ProtocolDriverTest, ProtocolKindsOfTheTwoFamilies) {
  EXPECT_EQ(1, kMfdProtocolKind);
  EXPECT_EQ(2, kMatrixProtocolKind);
}

}  // namespace
