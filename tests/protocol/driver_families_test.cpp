// Tests of the family table: each family's kind and trace name, and each family's constructor
// building its driver on a host.
#include "protocol/driver_families.h"

#include <gtest/gtest.h>

#include <cstring>

#include "link/device_thread.h"
#include "protocol/matrix_protocol.h"
#include "protocol/test_driver_host.h"

namespace {

TEST(DriverFamiliesTest, EachKindHasItsFamilyAndTraceName) {
  ASSERT_NE(nullptr, FindDriverFamily(kMfdProtocolKind));
  ASSERT_NE(nullptr, FindDriverFamily(kMatrixProtocolKind));
  EXPECT_STREQ("MFD", FindDriverFamily(kMfdProtocolKind)->name);
  EXPECT_STREQ("MATRICIAL", FindDriverFamily(kMatrixProtocolKind)->name);
  EXPECT_EQ(nullptr, FindDriverFamily(0));
  EXPECT_EQ(nullptr, FindDriverFamily(3));
  // The dot-matrix family takes every model name the MFD markers do not claim.
  EXPECT_EQ(nullptr, FindDriverFamily(kMatrixProtocolKind)->modelMarkers[0]);
}

TEST(DriverFamiliesTest, TheMfdConstructorBuildsTheDriverWithItsTwoLinks) {
  ASSERT_TRUE(CreateThreadSemaphore());
  ReleaseThreadSemaphore();
  {
    testlib::TestDriverHost host;
    std::unique_ptr<ProtocolDriver> driver = FindDriverFamily(kMfdProtocolKind)->build(&host, "");
    ASSERT_NE(nullptr, driver);
    EXPECT_EQ(kMfdProtocolKind, driver->GetProtocolKind());
    EXPECT_NE(nullptr, driver->LinkA());
    EXPECT_NE(nullptr, driver->LinkB());
    EXPECT_NE(driver->LinkA(), driver->LinkB());
  }
  CloseThreadSemaphore();
}

TEST(DriverFamiliesTest, TheDotMatrixConstructorBuildsTheDriverWithItsTwoLinks) {
  testlib::TestDriverHost host;
  std::unique_ptr<ProtocolDriver> driver = FindDriverFamily(kMatrixProtocolKind)->build(&host, "C:\\LOJA");
  ASSERT_NE(nullptr, driver);
  EXPECT_EQ(kMatrixProtocolKind, driver->GetProtocolKind());
  EXPECT_STREQ("C:\\LOJA", static_cast<MatrixProtocol*>(driver.get())->workPath);
  EXPECT_NE(nullptr, driver->LinkA());
  EXPECT_NE(nullptr, driver->LinkB());
  EXPECT_NE(driver->LinkA(), driver->LinkB());
}

}  // namespace
