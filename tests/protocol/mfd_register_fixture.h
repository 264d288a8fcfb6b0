// A data block, a cached-records area and a scripted host for the tests of the MFD register
// replies and the reply interpretation.
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/command_base.h"
#include "protocol/mfd_link.h"
#include "protocol/mfd_register_replies.h"
#include "records/device_record_helpers.h"

// The value of a field of a packed record (GoogleTest would bind a misaligned reference).
template <typename T>
T V(T value) {
  return value;
}

// Hands the code straight back and drops the text, so a command's error result reaches the test
// unchanged.
class NoErrorDevice : public CommandDevice {
 public:
  int16_t SetCommandError(CommandBase*, int16_t code, const char*) override { return code; }
};

// Records what the interpretation asks of the device; register reads answer with the scripted
// result and may feed register replies of their own.
class ScriptedHost : public MfdInterpreterHost {
 public:
  void FormatAmount(const char* digits, char* output, int outputSize, int16_t length) override {
    FormatDecimal18(digits, output, outputSize, length, 2, 1, 0);
  }
  // Code 0 gives an empty text and every other code the same fixed word, so a test can tell
  // whether an error text was used but not which code it came from.
  const char* ErrorText(int16_t code) override { return code == 0 ? "" : "texto"; }
  const char* CodePage() override { return "ISO-8859-1"; }
  // Takes whole 33-character records only and returns how many fit. With 70 characters and a
  // maximum of 5, lengths 33 and 66 pass and 99 does not, so two records are filled and the last
  // four characters are ignored.
  int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) override {
    parsedPayments.push_back(source);
    int16_t n = 0;
    while (n < maximum && std::strlen(source) >= 33u * static_cast<size_t>(n + 1)) {
      // Only this field is written; the rest of the record keeps what the caller had. The digit is
      // at offset 15 of each record, so the second one is read from offset 48.
      records[n].firstCount = static_cast<uint16_t>(source[33 * n + 15] - '0');
      ++n;
    }
    return n;
  }
  void InterruptCapture() override {}
  void RefreshReplyDeadline() override {}
  CommandBase* CurrentLink() override { return current; }
  void SetCurrentLink(CommandBase* link) override { current = link; }
  CommandBase* LinkA() override { return linkA; }
  CommandBase* LinkB() override { return linkB; }
  // Gives out the address, so the interpretation can change the counter in place and the test
  // reads the result from the field.
  uint16_t* LinkBSequence() override { return &linkBSequence; }
  // Both links share one counter here, because the argument is ignored.
  uint16_t* LastReplySequence(CommandBase*) override { return &lastReplySequence; }
  // The selection and the link current at that moment are pushed together, so the same index in
  // both lists describes one read.
  int32_t ReadRegisters(const char* selection) override {
    reads.push_back(selection);
    readLinks.push_back(current);
    // A nested read leaves its own outcome in the context it ran on.
    if (current != nullptr) {
      // These values stay on the link unless the caller puts its own back, which lets a test
      // notice a command's outcome overwritten by the nested read. They are independent of the
      // returned result.
      current->statusCode = 402;
      current->awaitingReply = 1;
    }
    return readResult;
  }
  // Only noted: no link is touched and no read is run.
  void DeferRegisterRead(const char* selection) override { deferred.push_back(selection); }
  void ResetPrinterData(uint8_t all) override { resets.push_back(all); }
  void InitDocumentState() override { ++documentInits; }
  // The leading :: is needed, since inside the class the plain name finds this three-argument
  // member and hides the free function.
  void AddToAmountText(char* text, int textSize, const uint8_t* addend) override {
    ::AddToAmountText(text, textSize, addend, 1, 0);
  }
  void CallUserHook(const char*, int32_t) override { ++userHooks; }
  void StatusDisplay(const char*, int32_t) override {}
  void ReplyMonitor(const char*, int32_t) override {}
  void TraceReply(const char*) override {}
  void CaptureBlock(const char*, int32_t) override { ++captureBlocks; }
  void AfterReply() override {}
  void RequestReconnect() override { ++reconnects; }
  void ChangeSpeed(uint32_t speed) override { speeds.push_back(speed); }
  void SendLogoRow(const uint8_t*, int count) override { logoRows.push_back(count); }
  // Packs both values into one number: slot 2 with code 45 is stored as 2045. The two can be told
  // apart only while codes stay below 1000.
  void WritePrinterErrorLog(uint16_t code, int slot) override { logged.push_back(slot * 1000 + code); }
  void ExtendReplyDeadline(uint32_t extraMs) override { extensions.push_back(extraMs); }
  void SetReplyTimeout(uint32_t ms) override { replyTimeout = ms; }
  void EndWait(CommandBase* link, uint16_t code) override {
    endedLink = link;
    endedCode = code;
  }
  void SetFamilyReportCheck() override { familyReportCheck = true; }

  // The links belong to the test and must outlive their use here. With no current link, a read is
  // still recorded but leaves no outcome behind.
  CommandBase* current = nullptr;
  CommandBase* linkA = nullptr;
  CommandBase* linkB = nullptr;
  uint16_t linkBSequence = kNoSequence;
  uint16_t lastReplySequence = 0;
  int32_t readResult = 0;
  std::vector<std::string> reads;
  std::vector<CommandBase*> readLinks;  // the current link of each read
  std::vector<std::string> deferred;
  std::vector<std::string> parsedPayments;
  std::vector<int> resets;
  std::vector<uint32_t> speeds;
  std::vector<int> logoRows;
  std::vector<int> logged;
  std::vector<uint32_t> extensions;
  int documentInits = 0;
  int userHooks = 0;
  int captureBlocks = 0;
  int reconnects = 0;
  uint32_t replyTimeout = 0;
  CommandBase* endedLink = nullptr;
  uint16_t endedCode = 0;
  bool familyReportCheck = false;
};

// Owns zeroed records and points the parse target at them and at its own arrays, so the object
// must stay where it was built. Nothing is cleared between parses: results add up over one
// fixture's life.
class MfdRecordsFixture {
 public:
  MfdRecordsFixture() : block(new DeviceSnapshot()), area(new DeviceStatusArea()) {
    std::memset(block.get(), 0, sizeof(DeviceSnapshot));
    std::memset(area.get(), 0, sizeof(DeviceStatusArea));
    // Has to follow the clearing above, which would otherwise wipe the defaults.
    block->parameterSet.SetDefaults();
    target.block = block.get();
    target.area = area.get();
    target.parameters = &block->parameterSet;
    target.loggedCodes = loggedCodes;
    target.usedSizeParts = usedSizeParts;
    target.mfdUsedBytes = &mfdUsedBytes;
  }

  // Parses data given with its exact length in a buffer of that size (nothing past it exists).
  void Parse(char letter, uint16_t mask, const std::string& data) {
    std::unique_ptr<char[]> exact(new char[data.size() + 1]);
    // No terminator is written after the copied bytes, so the parser must go by the length it is
    // given; "0012" is passed with length 4.
    std::memcpy(exact.get(), data.data(), data.size());
    ParseMfdRegister(target, host, letter, mask, exact.get(), static_cast<int32_t>(data.size()));
  }

  std::unique_ptr<DeviceSnapshot> block;
  std::unique_ptr<DeviceStatusArea> area;
  MfdRegisterTarget target{};
  int16_t loggedCodes[10] = {};
  uint32_t usedSizeParts[2] = {};
  uint32_t mfdUsedBytes = 0;
  ScriptedHost host;
};
