// Family adapters: which adapter acts for which open document, the closing message and flag,
// the openings, and the options at construction.
#include "device/family_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the device operations an adapter runs; each returns its own result code.
class RecordingHost : public FamilyAdapterHost {
 public:
  // The field is returned as it stands, so a test decides which document the adapters see as open
  // by assigning it, before or after the adapters are built.
  uint16_t CurrentDocumentKind() const override { return openDocumentKind; }
  int16_t CancelaCupom() override {
    calls.push_back("CancelaCupom");
    // The codes 11 to 14 differ from one another and from 0, so a returned value tells which
    // operation's result an adapter passed on, while 0 tells that it passed on none.
    return 11;
  }
  int16_t EncerraDocumento(const char* message, int32_t flag) override {
    // The message is copied into the entry at once, so the record does not depend on the adapter's
    // buffer later. An empty message leaves nothing before the comma: "EncerraDocumento(,2)".
    calls.push_back("EncerraDocumento(" + std::string(message) + "," + std::to_string(flag) + ")");
    return 12;
  }
  int16_t AbreCupom() override {
    calls.push_back("AbreCupom");
    return 13;
  }
  int16_t AbreRecebimentoNaoFiscal(int32_t value) override {
    calls.push_back("AbreRecebimentoNaoFiscal(" + std::to_string(value) + ")");
    return 14;
  }

  uint16_t openDocumentKind = 0;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

TEST(FamilyAdapter, ConstructionSetsFamilyAndOptions) {
  RecordingHost host;
  FamilyAdapter base(&host);
  MessageFamilyAdapter plain(&host);
  Family2Adapter fiscal(&host);
  Family3Adapter nonFiscal(&host);
  EXPECT_EQ(base.family, 0);
  EXPECT_EQ(plain.family, 0);
  EXPECT_EQ(fiscal.family, 2);
  EXPECT_EQ(nonFiscal.family, 3);
  EXPECT_EQ(fiscal.device, &host);
  // The casts give the three pointers one type; a braced list of different pointer types would not
  // compile as the range of this loop.
  for (const MessageFamilyAdapter* adapter : {&plain, static_cast<MessageFamilyAdapter*>(&fiscal),
                                              static_cast<MessageFamilyAdapter*>(&nonFiscal)}) {
    EXPECT_EQ(adapter->autoOpen, 1);
    EXPECT_EQ(adapter->closeEnabled, 1);
    EXPECT_STREQ(adapter->message, "");
  }
  EXPECT_EQ(fiscal.additionalReceipt, 0);
}

// For each open-document kind: what the family-2 and family-3 adapters send when asked to close.
TEST(FamilyAdapter, CloseActsOnlyForItsOwnDocumentKind) {
  struct Case {
    uint16_t kind;
    Calls fiscalCalls;
    Calls nonFiscalCalls;
  };
  // Kinds 0, 1 and 4 belong to neither adapter, so both call lists stay empty; 2 and 3 each have
  // exactly one adapter that closes.
  const Case cases[] = {
      {0, {}, {}},
      {1, {}, {}},
      {2, {"EncerraDocumento(OBRIGADO,2)"}, {}},
      {3, {}, {"EncerraDocumento(VOLTE SEMPRE,2)"}},
      {4, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each adapter has its own host, so a recorded call can be traced to the adapter that made it.
    RecordingHost fiscalHost;
    RecordingHost nonFiscalHost;
    fiscalHost.openDocumentKind = nonFiscalHost.openDocumentKind = c.kind;
    Family2Adapter fiscal(&fiscalHost);
    Family3Adapter nonFiscal(&nonFiscalHost);
    std::strcpy(fiscal.message, "OBRIGADO");
    std::strcpy(nonFiscal.message, "VOLTE SEMPRE");
    EXPECT_EQ(fiscal.IsActive(), c.kind == 2);
    EXPECT_EQ(nonFiscal.IsActive(), c.kind == 3);
    // 12 is the host's own result for EncerraDocumento handed back unchanged; an inactive adapter
    // returns 0 without reaching the host.
    EXPECT_EQ(fiscal.CloseFamilyDocument(), c.kind == 2 ? 12 : 0);
    EXPECT_EQ(nonFiscal.CloseFamilyDocument(), c.kind == 3 ? 12 : 0);
    EXPECT_EQ(fiscalHost.calls, c.fiscalCalls);
    EXPECT_EQ(nonFiscalHost.calls, c.nonFiscalCalls);
  }
}

TEST(FamilyAdapter, EmptyMessageClosesWithEmptyMessageAndFlag2) {
  RecordingHost host;
  host.openDocumentKind = 3;
  Family3Adapter nonFiscal(&host);
  EXPECT_EQ(nonFiscal.CloseFamilyDocument(), 12);
  EXPECT_EQ(host.calls, Calls{"EncerraDocumento(,2)"});
}

TEST(FamilyAdapter, FullMessageIsEndedWithinItsField) {
  RecordingHost host;
  host.openDocumentKind = 2;
  Family2Adapter fiscal(&host);
  // This overwrites the whole field, terminator included. The message must still reach the host as
  // a terminated string, and the 800 letters expected below fix where it ends.
  std::memset(fiscal.message, 'M', sizeof fiscal.message);
  fiscal.CloseFamilyDocument();
  // An assertion that stops the test is needed here, because the next line reads calls[0], which
  // does not exist in an empty list.
  ASSERT_EQ(host.calls.size(), 1u);
  EXPECT_EQ(host.calls[0], "EncerraDocumento(" + std::string(800, 'M') + ",2)");
}

TEST(FamilyAdapter, BaseAdapterNeverActs) {
  // 2 and 3 are the kinds for which the derived adapters act, so they show that the two base
  // classes stay idle even then.
  for (uint16_t kind : {0, 2, 3}) {
    RecordingHost host;
    host.openDocumentKind = kind;
    FamilyAdapter base(&host);
    MessageFamilyAdapter plain(&host);
    EXPECT_FALSE(base.IsActive());
    EXPECT_FALSE(plain.IsActive());
    EXPECT_EQ(base.CancelFamilyDocument(), 0);
    EXPECT_EQ(base.CloseFamilyDocument(), 0);
    EXPECT_EQ(base.OpenFamilyDocument(), 0);
    EXPECT_EQ(plain.CloseFamilyDocument(), 0);
    EXPECT_EQ(plain.OpenFamilyDocument(), 0);
    EXPECT_TRUE(host.calls.empty());
  }
}

TEST(FamilyAdapter, CancelActsOnlyWhenActive) {
  RecordingHost host;
  host.openDocumentKind = 3;
  Family2Adapter fiscal(&host);
  Family3Adapter nonFiscal(&host);
  EXPECT_EQ(fiscal.CancelFamilyDocument(), 0);
  EXPECT_EQ(nonFiscal.CancelFamilyDocument(), 11);
  // Both adapters share this host, so the single entry also proves that the family-2 adapter sent
  // nothing while a kind 3 document was open.
  EXPECT_EQ(host.calls, Calls{"CancelaCupom"});
}

TEST(FamilyAdapter, OpeningSkipsTheActivityTest) {
  RecordingHost host;  // no document open
  Family2Adapter fiscal(&host);
  Family3Adapter nonFiscal(&host);
  EXPECT_EQ(fiscal.OpenFamilyDocument(), 13);
  EXPECT_EQ(nonFiscal.OpenFamilyDocument(), 14);
  // The inner parentheses keep the comma between the two strings from splitting the macro's
  // arguments.
  EXPECT_EQ(host.calls, (Calls{"AbreCupom", "AbreRecebimentoNaoFiscal(0)"}));
}

TEST(FamilyAdapter, WithoutDeviceNothingIsCalled) {
  // With a null device the methods must return false or 0 before they use the pointer, opening
  // included, although opening skips the activity test.
  Family2Adapter fiscal(nullptr);
  Family3Adapter nonFiscal(nullptr);
  EXPECT_FALSE(fiscal.IsActive());
  EXPECT_EQ(fiscal.CloseFamilyDocument(), 0);
  EXPECT_EQ(fiscal.OpenFamilyDocument(), 0);
  EXPECT_EQ(nonFiscal.OpenFamilyDocument(), 0);
}

}  // namespace
