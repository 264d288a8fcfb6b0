// The check of the document to authenticate that a calling program polls after an
// authentication: the document in place (or the printer authenticating within its time), none,
// and an abort or a passed deadline reported once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/result_mapping.h"
#include "operations/compat/compatibility_entries.h"
#include "operations/sale/sale_document_core.h"
#include "operations/station/authentication_drawer.h"
#include "platform/clock.h"
#include "protocol/command_base.h"
#include "protocol/printer_error_table.h"
#include "sale_test_device.h"
#include "support/api_log.h"
#include "testlib/settings_scope.h"

namespace {

class DocumentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApiLogForTests();
    ResetResultMappingForTests();
    ResetAuthenticationDrawerForTests();
    ResetCompatibilityEntriesForTests();
    AuthenticationPending = 0;
    DocumentStationCode = 0;
    std::snprintf(sale_.Block().identification.modelName, sizeof sale_.Block().identification.modelName, "%s",
                  "IF QM5100");
  }
  void TearDown() override { DocumentStationCode = 0; }
  // The station's document sensors of the printer's status (flag 6: a document in place).
  void DocumentInPlace(bool inPlace) { sale_.Area().StatusFlags.flag6 = inPlace ? 1 : 0; }
  void LinkCode(uint16_t code) {
    CommandBase* link = sale_.Device().CurrentLink();
    ASSERT_NE(nullptr, link);
    link->statusCode = code;
  }
  std::string Trail() const { return std::string(LogTrail); }

  testlib::SettingsScope settings_;
  saletest::SaleDevice sale_;
};

TEST_F(DocumentCheckTest, TheDocumentInPlaceOrNone) {
  DocumentInPlace(true);
  EXPECT_EQ(1, VerificaDocAutenticacao());
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o: ECF_VerificaDocAutenticacao()\r\n"));
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  0x1 = ECF_VerificaDocAutenticacao()\r\n"));
  // The status check runs muted.
  EXPECT_EQ(std::string::npos, Trail().find("ECF_VerificaStatusCheque"));
  DocumentInPlace(false);
  ResetApiLogForTests();
  EXPECT_EQ(0, VerificaDocAutenticacao());
  EXPECT_NE(std::string::npos, Trail().find("fun\xE7\xE3o:  0x0 = ECF_VerificaDocAutenticacao()\r\n"));
  EXPECT_EQ(0, LastError);
}

TEST_F(DocumentCheckTest, AnAbortIsReportedOnceWhileThePrinterStillReportsIt) {
  LinkCode(205);
  AuthenticationPending = 1;
  EXPECT_EQ(-1, VerificaDocAutenticacao());
  EXPECT_EQ(0, AuthenticationPending);
  EXPECT_EQ(0u, DocumentStationCode);
  // The printer's last code stays the abort: not reported again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0, VerificaDocAutenticacao()) << i;
  // A check that finds the abort gone lets the next abort be reported.
  LinkCode(0);
  EXPECT_EQ(0, VerificaDocAutenticacao());
  DocumentStationCode = 205;
  EXPECT_EQ(-1, VerificaDocAutenticacao());
}

TEST_F(DocumentCheckTest, AnAuthenticatingPrinterHoldsTheDocumentWithinItsTime) {
  const uint32_t now = platform::TickCount();
  DocumentStationCode = 207;
  AuthenticationPending = 1;
  AuthenticationDeadlines.second = now + 10000;
  EXPECT_EQ(1, VerificaDocAutenticacao());
  EXPECT_EQ(0, AuthenticationPending);
  EXPECT_EQ(0u, DocumentStationCode);
  // Past the second deadline by more than 5 s: the document is no longer counted as held.
  DocumentStationCode = 207;
  AuthenticationPending = 1;
  AuthenticationDeadlines.second = now - 6000;
  EXPECT_EQ(0, VerificaDocAutenticacao());
}

TEST_F(DocumentCheckTest, APassedDeadlineIsAnAbort) {
  AuthenticationPending = 1;
  AuthenticationDeadlines.second = platform::TickCount() - 1000;
  EXPECT_EQ(-1, VerificaDocAutenticacao());
  EXPECT_EQ(0, AuthenticationPending);
  // Nothing pending any more: the plain answer.
  EXPECT_EQ(0, VerificaDocAutenticacao());
}

}  // namespace
