// The registered class as clients activate it: by CLSID and by ProgID through CoCreateInstance,
// which takes the factory, creates and lets the factory go each time.
#include <gtest/gtest.h>

#include "com/com_identifiers.h"
#include "object_client.h"

namespace com_tests {
namespace {

class ComActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, Library());
    Trail();
  }
  void TearDown() override {
    for (IDispatch*& object : objects_) ReleaseAndClear(object);
    EXPECT_EQ(S_OK, CanUnloadNow()());
  }

  HRESULT Create(REFCLSID clsid, IDispatch** out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(out));
  }

  IDispatch* objects_[3] = {nullptr, nullptr, nullptr};
};

TEST_F(ComActivationTest, TheProgIdNamesTheClass) {
  CLSID clsid;
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"" VELTECF_COM_PROGID_TEXT, &clsid));
  EXPECT_TRUE(IsEqualGUID(kComObjectClsid, clsid));
  wchar_t* progId = nullptr;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(kComObjectClsid, &progId));
  EXPECT_STREQ(L"" VELTECF_COM_PROGID_TEXT, progId);
  CoTaskMemFree(progId);
}

TEST_F(ComActivationTest, ByClsidAndByProgIdTheObjectComesFromTheLoadedLibrary) {
  ASSERT_EQ(S_OK, Create(kComObjectClsid, &objects_[0]));
  EXPECT_EQ(
      "COM: Factory - incrementando referencia\r\n"
      "COM: criando instancia - criando objeto VELTECF-COM\r\n"
      "COM: factory - incrementando referencia - mantem dll carregada\r\n"
      "COM: Release factory - decrementando referencia\r\n",
      Trail());
  // The registered server is the module this program loaded: its counters see the object.
  EXPECT_EQ(S_FALSE, CanUnloadNow()());
  ReleaseAndClear(objects_[0]);
  EXPECT_EQ(S_OK, CanUnloadNow()());

  CLSID clsid;
  ASSERT_EQ(S_OK, CLSIDFromProgID(L"" VELTECF_COM_PROGID_TEXT, &clsid));
  ASSERT_EQ(S_OK, Create(clsid, &objects_[0]));
  UINT count = 0;
  EXPECT_EQ(S_OK, objects_[0]->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
}

// Activation lets the factory go after each creation, so the count is 1 with one object alive and
// a second activation is let through; with two objects alive the count is 2 and a third is
// refused at the factory.
TEST_F(ComActivationTest, NormalActivationMakesASecondObjectButNotAThird) {
  ASSERT_EQ(S_OK, Create(kComObjectClsid, &objects_[0]));
  ASSERT_EQ(S_OK, Create(kComObjectClsid, &objects_[1]));
  EXPECT_NE(objects_[0], objects_[1]);
  Trail();
  EXPECT_EQ(E_ACCESSDENIED, Create(kComObjectClsid, &objects_[2]));
  EXPECT_EQ(nullptr, objects_[2]);
  EXPECT_EQ("COM: FACTORY - acesso negado porque apenas uma vez\r\n", Trail());
  ReleaseAndClear(objects_[1]);
  EXPECT_EQ(S_OK, Create(kComObjectClsid, &objects_[2]));
}

}  // namespace
}  // namespace com_tests
