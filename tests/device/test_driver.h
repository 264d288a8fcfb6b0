// A protocol driver for the device object's tests: it records what reaches it (replies, polls,
// identifications, the commands the device sends), answers as a test printer that can be
// switched present or absent, and hands replies to the device from its own TX/RX thread as the
// real drivers do.
#pragma once
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_facade.h"
#include "platform/sync.h"
#include "protocol/command_base.h"
#include "protocol/protocol_driver.h"

namespace testlib {

// The result of an operation the test printer does not offer.
constexpr int32_t kTestDriverUnoffered = 414;

// A reply given to DeliverFromThread is stored in pending_, picked up by Loop on the driver's own
// thread and fed to the device, which can pass it back through InterpretReply. Commands from the
// device end in Note. One mutex guards the texts and lists that these threads share.
class TestDriver : public ProtocolDriver {
 public:
  // Builds its two command contexts (which the device takes) and starts the TX/RX thread, as
  // every driver does.
  TestDriver(DeviceFacade* device, int32_t kind)
      : device_(device), kind_(kind), linkA_(device->link.get(), device), linkB_(device->link.get(), device) {
    // Counted before the thread starts and taken off after it has been joined, so the count covers
    // the thread's whole life.
    ++liveCount;
    // Started in the constructor's body, when all members the thread uses have been initialised.
    // The result is kept for ThreadRunning.
    threadRunning_ = thread_.Start(&TestDriver::ThreadBody, this);
  }
  ~TestDriver() override {
    // The order matters: the flag is set first, then the thread is woken to see it, then joined.
    // Without the wake, Join could wait for the rest of Loop's 1000 ms wait, and without Join the
    // thread would outlive the members it uses.
    stop_ = true;
    wake_.Release();
    thread_.Join();
    --liveCount;
  }

  // ---- what the tests set and read

  std::atomic<bool> printerPresent{true};
  // These counters are atomic because the device may call from its own threads while a test reads
  // them without the lock.
  std::atomic<int32_t> polls{0};
  std::atomic<int32_t> identifications{0};
  // Stays at -1 until the first identification, which tells that apart from one made with flags 0.
  std::atomic<int32_t> lastIdentifyFlags{-1};
  std::atomic<int32_t> resets{0};
  // Drivers alive in the process: construction and destruction keep it balanced.
  static inline std::atomic<int32_t> liveCount{0};

  bool ThreadRunning() const { return threadRunning_; }
  // Returns a copy made under the lock, so the test can go through it while further replies
  // arrive.
  std::vector<std::string> Replies() {
    std::lock_guard<std::mutex> hold(lock_);
    return replies_;
  }
  // The commands the device sent, each with "@A" when it went on link A.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  // The flags of each identification in order, where lastIdentifyFlags keeps just the latest.
  std::vector<int32_t> IdentifyFlags() {
    std::lock_guard<std::mutex> hold(lock_);
    return identifyFlags_;
  }
  // Hands the reply to the device from the driver's thread (FeedReply) and waits for it.
  bool DeliverFromThread(const std::string& reply) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      // The reply and its mark are changed together under the lock, and the lock is released
      // before the wake, so Loop finds a complete reply and need not wait for the mutex.
      pending_ = reply;
      delivered_ = false;
    }
    wake_.Release();
    // True once FeedReply has returned on the driver's thread; false if that takes longer than
    // 5000 ms.
    return done_.Wait(5000);
  }
  // The thread on which the last reply reached the driver.
  uint32_t LastReplyThread() const { return lastReplyThread_; }

  // ---- the operations the device object itself uses

  int32_t InterpretReply(char* reply, int32_t* length) override {
    // The device can arrive here from within FeedReply, on the driver's thread. Loop has given up
    // the lock by then; holding it across that call would block on this line for good.
    std::lock_guard<std::mutex> hold(lock_);
    // With a length the reply is taken byte for byte, embedded NULs included; a null length means
    // text that ends at its first NUL.
    replies_.emplace_back(reply, length != nullptr ? static_cast<size_t>(*length) : std::strlen(reply));
    lastReplyThread_ = platform::CurrentThreadId();
    return 0;
  }
  // The comma operator counts the call and then yields 0, the success result.
  int32_t ResetLinkState() override { return ++resets, 0; }
  int32_t PollDevice() override { return ++polls, 0; }
  // Records the flags and the count whether or not the printer is present; the switch affects just
  // the answer.
  bool Identify(int32_t flags) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      identifyFlags_.push_back(flags);
    }
    ++identifications;
    lastIdentifyFlags = flags;
    return printerPresent;
  }
  // Follows the same switch as Identify, so a printer made absent fails the status check and the
  // identification alike.
  bool RefreshStatus() override { return printerPresent; }
  int32_t GetProtocolKind() override { return kind_; }
  // Points into the driver itself, so the context is valid as long as the driver lives. Note
  // compares this address with the device's current link.
  CommandBase* LinkA() override { return &linkA_; }
  CommandBase* LinkB() override { return &linkB_; }
  // The text must not be null, as it is appended to a string.
  int32_t PrintNonFiscalText(const char* text) override { return Note(std::string("text:") + text); }
  // A null text is allowed and written out: a null text with option 2 is recorded as
  // "end:(null):2".
  int32_t EndDocument(const char* text, int32_t option) override {
    return Note("end:" + std::string(text != nullptr ? text : "(null)") + ":" + std::to_string(option));
  }
  int32_t CancelDocument() override { return Note("cancel"); }
  int32_t OpenReceipt() override { return Note("open receipt"); }
  int32_t OpenNonFiscalVoucher(int32_t operation) override {
    return Note("open voucher:" + std::to_string(operation));
  }
  int32_t PrintAdditionalReceipt() override { return Note("additional receipt"); }
  int32_t CancelCheque() override { return Note("cancel cheque"); }
  int32_t EjectCheque() override { return Note("eject cheque"); }
  // Ignores the command and its arguments and does not record it, so nothing sent this way appears
  // in Calls.
  int32_t SendCommand(int32_t, const char*, ...) override { return Unoffered(); }

  // ---- everything else: not offered by the test printer

  int32_t ReadStatus() override { return Unoffered(); }
  // The override keyword ties each of these signatures to ProtocolDriver: a change there stops the
  // build here instead of leaving an unrelated overload behind.
  int32_t SellItem(const char*, const char*, const char*, const char*, const char*, const char*,
                   int32_t) override {
    return Unoffered();
  }
  int32_t ApplyItemSurcharge(const char*, const char*) override { return Unoffered(); }
  int32_t ApplyItemDiscount(const char*, const char*) override { return Unoffered(); }
  int32_t CancelSubtotalAdjustment(int32_t) override { return Unoffered(); }
  int32_t CancelItemAdjustment(const char*, int32_t) override { return Unoffered(); }
  int32_t CancelItem(const char*) override { return Unoffered(); }
  int32_t RegisterPayment(int16_t, const char*, const char*) override { return Unoffered(); }
  int32_t Authenticate(const char*, const char*, int32_t) override { return Unoffered(); }
  int32_t PrintBarcode(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
    return Unoffered();
  }
  int32_t OpenDrawer() override { return Unoffered(); }
  int32_t IdentifyConsumer(const char*, const char*, const char*, int32_t) override { return Unoffered(); }
  int32_t ReversePayment(int16_t, const char*, int16_t, const char*) override { return Unoffered(); }
  int32_t FillCheque(const char*, const char*, const char*, const char*, const char*, const char*,
                     const char*, const char*, const char*, int32_t, int32_t, int32_t) override {
    return Unoffered();
  }
  int32_t PrintXReading() override { return Unoffered(); }
  // The buffer is left untouched, so a caller must go by the result and not by the contents. The
  // same holds for the other reads into memory below.
  int32_t ReadXReadingToBuffer(int32_t, char*, int32_t) override { return Unoffered(); }
  int32_t ReadXReadingToFile(const char*, int32_t) override { return Unoffered(); }
  int32_t PrintZReduction(const char*, const char*, int32_t) override { return Unoffered(); }
  int32_t PrintZReductionPlain() override { return Unoffered(); }
  int32_t AbortCommand() override { return Unoffered(); }
  // No file is created; 414 is the whole effect.
  int32_t ReadFiscalMemoryToFile(const char*, const char*, const char*, int32_t, int32_t) override {
    return Unoffered();
  }
  int32_t PrintFiscalMemoryReading(const char*, const char*, int32_t) override { return Unoffered(); }
  int32_t ReadFiscalMemoryToBuffer(const char*, const char*, int32_t, int32_t, char*, int32_t) override {
    return Unoffered();
  }
  int32_t PrintParameterReading() override { return Unoffered(); }
  int32_t ReadParametersToBuffer(int32_t, char*, int32_t) override { return Unoffered(); }
  int32_t ReadParametersToFile(const char*, int32_t) override { return Unoffered(); }
  int32_t RegisterNonFiscalOperation(const char*, const char*) override { return Unoffered(); }
  int32_t ProgramGtEncoding(const char*) override { return Unoffered(); }
  int32_t SetClock(const char*, const char*, int32_t) override { return Unoffered(); }
  int32_t ReadMicr(int32_t, int32_t, int32_t, uint8_t*) override { return Unoffered(); }
  int32_t Reprint() override { return Unoffered(); }
  int32_t PrintSecondCopy() override { return Unoffered(); }
  int32_t ProgramOperationParameters(int32_t, int32_t, int32_t, int32_t, int32_t) override {
    return Unoffered();
  }
  int32_t ProgramHeaderFooterParameters(const char*, const char*, const char*, const char*,
                                        const char*) override {
    return Unoffered();
  }
  int32_t ProgramUserNames(const char*, const char*, const char*) override { return Unoffered(); }
  int32_t ProgramTaxRates(const TaxRateTable*) override { return Unoffered(); }
  int32_t StoreUserIdentification(const char*, const char*, const char*, const char*, int32_t,
                                  const char*) override {
    return Unoffered();
  }
  int32_t ReadRegisters(const char*) override { return Unoffered(); }
  int32_t SwitchDaylightSaving(int32_t) override { return Unoffered(); }
  int32_t ProgramPaymentMethods(const PaymentMethodTable*) override { return Unoffered(); }
  int32_t ProgramNonFiscalOperations(const NonFiscalTotalizerTable*) override { return Unoffered(); }
  int32_t ProgramChequeLayout(const ChequeLayoutRecord*) override { return Unoffered(); }
  int32_t ConnectExternalApplication(const char*) override { return Unoffered(); }
  int32_t DisconnectExternalApplication() override { return Unoffered(); }
  int32_t ResetChequeLayoutTable(int32_t) override { return Unoffered(); }
  int32_t ProgramManagementReportTitles(const ManagementReportTable*) override { return Unoffered(); }
  int32_t OpenManagementReport(const char*) override { return Unoffered(); }
  int32_t PrintDetailTape(const char*, const char*) override { return Unoffered(); }
  int32_t ReadDetailTapeToBuffer(const char*, const char*, int32_t, char*, int32_t) override {
    return Unoffered();
  }
  int32_t ReadDetailTapeToFile(const char*, const char*, const char*, int32_t) override {
    return Unoffered();
  }
  int32_t FeedPaper() override { return Unoffered(); }
  int32_t OpenCreditDebitVoucher(int16_t, const char*, int32_t) override { return Unoffered(); }
  int32_t ReprintCreditDebitVoucher() override { return Unoffered(); }
  int32_t OpenReversalVoucher(const char*) override { return Unoffered(); }
  int32_t ReprintReversalVoucher() override { return Unoffered(); }
  int32_t ApplySubtotalSurcharge(const char*) override { return Unoffered(); }
  int32_t ApplySubtotalDiscount(const char*) override { return Unoffered(); }
  int32_t RegisterOperatorName(const char*) override { return Unoffered(); }
  int32_t EnableNonTaxedTotalizers(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) override {
    return Unoffered();
  }
  int32_t PrintUserLogo(const char*) override { return Unoffered(); }
  int32_t StoreUserLogo() override { return Unoffered(); }
  int32_t DeleteUserLogo() override { return Unoffered(); }
  int32_t ActivateCutter(int32_t) override { return Unoffered(); }
  int32_t TotalizeDocument() override { return Unoffered(); }
  // The records are not filled in, so they keep what the caller had put there.
  int32_t ReadReductionRecords(ReductionRecord*, const char*, const char*, int32_t) override {
    return Unoffered();
  }
  // Refusing the change leaves the link's speed as it was.
  int32_t ChangeBaudRate(int32_t) override { return Unoffered(); }
  int32_t ChangePrinterSettings(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
    return Unoffered();
  }
  int32_t ReadDateTime() override { return Unoffered(); }
  int32_t ReadSerialNumber() override { return Unoffered(); }
  int32_t ReadGrandTotal() override { return Unoffered(); }

 private:
  // A single place for the refusal, so that tests can compare with kTestDriverUnoffered for any of
  // these operations.
  static int32_t Unoffered() { return kTestDriverUnoffered; }
  // Keeps the command with the link it went on, judged at the moment of the call: a cancellation
  // is recorded as "cancel@A" on link A and as "cancel" otherwise. It returns 0, so the device
  // sees the command as accepted.
  int32_t Note(const std::string& call) {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(device_->currentLink == &linkA_ ? call + "@A" : call);
    return 0;
  }
  // The thread starts from a plain function and a pointer; this turns the pointer back into the
  // driver.
  static void ThreadBody(void* self) { static_cast<TestDriver*>(self)->Loop(); }
  // Hands over one reply per wake until stop_ is set. The steps are: copy the reply under the
  // lock, feed it to the device without the lock, then signal the waiting test.
  void Loop() {
    while (!stop_) {
      // A timeout just leads back to the check of stop_, at least once a second.
      if (!wake_.Wait(1000)) continue;
      std::string reply;
      {
        std::lock_guard<std::mutex> hold(lock_);
        // A wake without a new reply, such as the destructor's, finds the mark still set and feeds
        // nothing.
        if (delivered_) continue;
        reply = pending_;
        delivered_ = true;
      }
      // Checked again because the destructor may have begun since the wake; the device should not
      // be called then.
      if (stop_) break;
      // FeedReply takes writable characters, so it gets its own copy with a NUL at the end. The
      // length leaves the NUL out: for "AB" the vector holds 3 bytes and the length is 2.
      std::vector<char> bytes(reply.begin(), reply.end());
      bytes.push_back('\0');
      int32_t length = static_cast<int32_t>(reply.size());
      device_->FeedReply(bytes.data(), &length);
      // Released after FeedReply has returned, so DeliverFromThread can promise that the device
      // has processed the reply.
      done_.Release();
    }
  }

  // Not owned: the device holds the driver and must outlive its thread.
  DeviceFacade* device_;
  int32_t kind_;
  CommandBase linkA_;
  CommandBase linkB_;
  // Guards the three lists, pending_ and delivered_. It is not recursive, so no method may call
  // another locking one while holding it.
  std::mutex lock_;
  std::vector<std::string> replies_;
  std::vector<std::string> calls_;
  std::vector<int32_t> identifyFlags_;
  std::string pending_;
  // Starts as true, meaning that there is nothing to hand over yet.
  bool delivered_ = true;
  // Written under the lock but read without it by LastReplyThread, hence atomic.
  std::atomic<uint32_t> lastReplyThread_{0};
  std::atomic<bool> stop_{false};
  // Both semaphores start empty: the thread sleeps until it is given work, and the test waits
  // until that work is done.
  platform::Semaphore wake_{0, 1};
  platform::Semaphore done_{0, 1};
  platform::Thread thread_;
  bool threadRunning_ = false;
};

}  // namespace testlib
