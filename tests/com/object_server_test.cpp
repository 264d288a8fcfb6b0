// The automation server's entry points, class factory, counters and object rules, called as COM
// calls them (DllGetClassObject, IClassFactory, IUnknown, IDispatch) on the loaded library, with
// the log lines each step writes.
#include <gtest/gtest.h>

#include "com/com_identifiers.h"
#include "object_client.h"

namespace com_tests {
namespace {

// A class no library serves.
constexpr GUID kOtherClsid = {0x12345678, 0x9abc, 0xdef0, {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0}};

class ComServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, Library());
    Trail();
  }
  void TearDown() override {
    ReleaseAndClear(object_);
    ReleaseAndClear(factory_);
    // Every test leaves nothing held.
    EXPECT_EQ(S_OK, CanUnloadNow()());
  }

  HRESULT GetFactory(IClassFactory** out) {
    return GetClassObject()(kComObjectClsid, IID_IClassFactory, reinterpret_cast<void**>(out));
  }

  IClassFactory* factory_ = nullptr;
  IDispatch* object_ = nullptr;
};

TEST_F(ComServerTest, TheLibrarysAttachIsLogged) {
  EXPECT_EQ(
      "COM: ======== LIAISON/K ========\r\n"
      "COM: chamada para ativar DLL - DLL_PROCESS_ATTACH\r\n",
      TrailAtLoad());
}

TEST_F(ComServerTest, TheIdentifiersAreTheHeadersTexts) {
  struct Case {
    const char* text;
    const GUID& value;
  } cases[] = {
      {"{" VELTECF_COM_CLSID_TEXT "}", kComObjectClsid},
      {"{" VELTECF_COM_IID_TEXT "}", kComObjectIid},
      {"{" VELTECF_COM_LIBID_TEXT "}", kComTypeLibId},
  };
  for (const Case& c : cases) {
    wchar_t wide[64];
    MultiByteToWideChar(CP_ACP, 0, c.text, -1, wide, 64);
    GUID parsed;
    ASSERT_EQ(S_OK, CLSIDFromString(wide, &parsed)) << c.text;
    EXPECT_TRUE(IsEqualGUID(parsed, c.value)) << c.text;
  }
}

TEST_F(ComServerTest, AnotherClassIsNotAvailable) {
  void* out = this;
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, GetClassObject()(kOtherClsid, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ("COM: GUID NAO \xC9 DESTA DLL - retorna CLASS_E_CLASSNOTAVAILABLE\r\n", Trail());
}

// A caller's null out pointer is refused, never written through; nothing is counted.
TEST_F(ComServerTest, NullOutPointersAreRefused) {
  EXPECT_EQ(E_POINTER, GetClassObject()(kComObjectClsid, IID_IClassFactory, nullptr));
  EXPECT_EQ(E_POINTER, GetClassObject()(kOtherClsid, IID_IClassFactory, nullptr));
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  EXPECT_EQ(E_POINTER, factory_->QueryInterface(IID_IClassFactory, nullptr));
  EXPECT_EQ(E_POINTER, factory_->CreateInstance(nullptr, IID_IDispatch, nullptr));
  ASSERT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object_)));
  EXPECT_EQ(E_POINTER, object_->QueryInterface(IID_IDispatch, nullptr));
  EXPECT_EQ(E_POINTER, object_->GetTypeInfoCount(nullptr));
  EXPECT_EQ(E_POINTER, object_->GetTypeInfo(0, 0, nullptr));
  // Still one factory reference and one object: released, the library may go.
  ReleaseAndClear(object_);
  ReleaseAndClear(factory_);
}

TEST_F(ComServerTest, TheFactoryAnswersForItsTwoInterfacesOnly) {
  void* out = this;
  EXPECT_EQ(E_NOINTERFACE, GetClassObject()(kComObjectClsid, IID_IDispatch, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ("COM: classe not factory\r\n", Trail());

  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, GetClassObject()(kComObjectClsid, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
  EXPECT_EQ("COM: Factory - incrementando referencia\r\n", Trail());
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory_)));
  EXPECT_EQ(unknown, static_cast<IUnknown*>(factory_));
  EXPECT_EQ("COM: Factory - incrementando referencia\r\n", Trail());
  // The factory's AddRef answers 1 whatever the count; its Release the count left.
  EXPECT_EQ(1u, factory_->AddRef());
  EXPECT_EQ(2u, factory_->Release());
  EXPECT_EQ(1u, unknown->Release());
  EXPECT_EQ(
      "COM: Factory - incrementando referencia\r\n"
      "COM: Release factory - decrementando referencia\r\n"
      "COM: Release factory - decrementando referencia\r\n",
      Trail());
  // The factory is one static object: its pointer stays valid after the last release.
  IClassFactory* released = factory_;
  factory_ = nullptr;
  EXPECT_EQ(0u, released->Release());
  EXPECT_EQ("COM: Release factory - decrementando referencia\r\n", Trail());
  // A release with nothing counted changes nothing.
  EXPECT_EQ(0u, released->Release());
  EXPECT_EQ("COM: referencia NAO decrementada - Release factory nao efetuado - sem objeto\r\n", Trail());
}

TEST_F(ComServerTest, TheObjectIsMadeWithoutAggregationAndCountedWhileItLives) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  Trail();
  IUnknown* outer = factory_;
  void* out = this;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory_->CreateInstance(outer, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ("COM: n\xE3o suporta agrega\xE7\xE3o nesta DLL\r\n", Trail());

  ASSERT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object_)));
  EXPECT_EQ(
      "COM: criando instancia - criando objeto VELTECF-COM\r\n"
      "COM: factory - incrementando referencia - mantem dll carregada\r\n",
      Trail());
  // Handed out with one reference.
  EXPECT_EQ(2u, object_->AddRef());
  EXPECT_EQ(1u, object_->Release());
  EXPECT_EQ(S_FALSE, CanUnloadNow()());
  EXPECT_EQ("COM: S_FALSE - n\xE3o pode descarregar DLL\r\n", Trail());
  EXPECT_EQ(0u, object_->Release());
  object_ = nullptr;
  EXPECT_EQ("COM: decrementando factory \r\n", Trail());
  // The factory still counts.
  EXPECT_EQ(S_FALSE, CanUnloadNow()());
  ReleaseAndClear(factory_);
  Trail();
  EXPECT_EQ(S_OK, CanUnloadNow()());
  EXPECT_EQ("COM: S_OK - pode descarregar DLL\r\n", Trail());
}

// A creation for an interface the object does not have leaves no object and no count behind:
// the client that holds the factory still keeps the library loaded, and a second factory
// reference is still given.
TEST_F(ComServerTest, AFailedCreationLowersNoCountItDidNotRaise) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  Trail();
  void* out = this;
  EXPECT_EQ(E_NOINTERFACE, factory_->CreateInstance(nullptr, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(
      "COM: criando instancia - criando objeto VELTECF-COM\r\n"
      "COM: GUID N\xC3O RECONHECIDO\r\n",
      Trail());
  EXPECT_EQ(S_FALSE, CanUnloadNow()());
  IClassFactory* second = nullptr;
  ASSERT_EQ(S_OK, GetFactory(&second));
  ReleaseAndClear(second);
  ReleaseAndClear(factory_);
  EXPECT_EQ(S_OK, CanUnloadNow()());
}

TEST_F(ComServerTest, ALockKeepsTheLibraryLoadedUntilItIsTakenBack) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  ASSERT_EQ(S_OK, factory_->LockServer(TRUE));
  ASSERT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object_)));
  Trail();
  ReleaseAndClear(object_);
  ReleaseAndClear(factory_);
  EXPECT_EQ(
      "COM: decrementando factory \r\n"
      "COM: Release factory - decrementando referencia\r\n",
      Trail());
  // Nothing held but the lock.
  EXPECT_EQ(S_FALSE, CanUnloadNow()());
  EXPECT_EQ("COM: S_FALSE - n\xE3o pode descarregar DLL\r\n", Trail());
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  Trail();
  EXPECT_EQ(S_OK, factory_->LockServer(FALSE));
  EXPECT_EQ("COM: factory - DECREMENTA LOCK SERVER\r\n", Trail());
  EXPECT_EQ(S_FALSE, CanUnloadNow()());
  ReleaseAndClear(factory_);
  EXPECT_EQ(S_OK, CanUnloadNow()());
}

TEST_F(ComServerTest, TheLockServerLinesAreLogged) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  Trail();
  EXPECT_EQ(S_OK, factory_->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory_->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory_->LockServer(FALSE));
  EXPECT_EQ(S_OK, factory_->LockServer(FALSE));
  EXPECT_EQ(
      "COM: factory - INCREMENTA LOCK SERVER\r\n"
      "COM: factory - INCREMENTA LOCK SERVER\r\n"
      "COM: factory - DECREMENTA LOCK SERVER\r\n"
      "COM: factory - DECREMENTA LOCK SERVER\r\n",
      Trail());
}

// One object per process: while a client keeps the factory and the object, no other factory
// reference is given; and the object gives at most one reference beyond its first.
TEST_F(ComServerTest, OneObjectWhileAClientKeepsTheFactory) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  ASSERT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object_)));
  Trail();
  void* out = this;
  EXPECT_EQ(E_ACCESSDENIED, GetClassObject()(kComObjectClsid, IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ("COM: FACTORY - acesso negado porque apenas uma vez\r\n", Trail());

  IDispatch* second = nullptr;
  ASSERT_EQ(S_OK, object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&second)));
  EXPECT_EQ(static_cast<IUnknown*>(object_), static_cast<IUnknown*>(second));
  EXPECT_EQ("", Trail());
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &kComObjectIid}) {
    out = this;
    EXPECT_EQ(E_ACCESSDENIED, object_->QueryInterface(*iid, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ("COM: BIBLIOTECA VELTECF OCUPADA - APENAS UMA POR PC\r\n", Trail());
  }
  // An interface it does not have is refused as such first.
  out = this;
  EXPECT_EQ(E_NOINTERFACE, object_->QueryInterface(IID_IClassFactory, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ("COM: GUID N\xC3O RECONHECIDO\r\n", Trail());
  // Released, the extra reference may be asked again, for the interface itself too.
  ReleaseAndClear(second);
  IUnknown* interfaceItself = nullptr;
  ASSERT_EQ(S_OK, object_->QueryInterface(kComObjectIid, reinterpret_cast<void**>(&interfaceItself)));
  ReleaseAndClear(interfaceItself);
  // The last release of the object gives the factory reference back to a second client.
  ReleaseAndClear(object_);
  IClassFactory* other = nullptr;
  EXPECT_EQ(S_OK, GetFactory(&other));
  ReleaseAndClear(other);
}

// The factory the client keeps is not asked again: its CreateInstance makes a second object.
TEST_F(ComServerTest, TheKeptFactoryItselfMakesASecondObject) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  ASSERT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object_)));
  IDispatch* second = nullptr;
  EXPECT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&second)));
  EXPECT_NE(static_cast<IUnknown*>(object_), static_cast<IUnknown*>(second));
  ReleaseAndClear(second);
}

TEST_F(ComServerTest, TypeInformationBeyondTheFirstAndOtherInterfacesAreRefused) {
  ASSERT_EQ(S_OK, GetFactory(&factory_));
  ASSERT_EQ(S_OK, factory_->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object_)));
  Trail();
  UINT count = 7;
  EXPECT_EQ(S_OK, object_->GetTypeInfoCount(&count));
  EXPECT_EQ(1u, count);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(this);
  EXPECT_EQ(DISP_E_BADINDEX, object_->GetTypeInfo(1, 0, &info));
  EXPECT_EQ(nullptr, info);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
            object_->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr));
  EXPECT_EQ(VT_EMPTY, result.vt);
  EXPECT_EQ("", Trail());
}

}  // namespace
}  // namespace com_tests
