// The object through IDispatch as automation hosts call it: the type information loaded once and
// handed out, methods called by name, LastReturn after each, without a printer; and what the
// library's detach lets go of the type information when it is unloaded.
#include <gtest/gtest.h>

#include <regex>

#include "com/com_identifiers.h"
#include "object_client.h"

namespace com_tests {
namespace {

using MsgLogFunction = int32_t(__stdcall*)(char*, int32_t);

// A copy of the library under another name: a module of its own, with a fresh server state,
// that the test loads and unloads (the program's own library stays loaded throughout).
class LibraryCopy {
 public:
  LibraryCopy() {
    char folder[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    std::string path(folder, n);
    path = path.substr(0, path.find_last_of("\\/") + 1) + "VELTECF-COPY.DLL";
    if (CopyFileA(VELTECF_LIBRARY_FILE, path.c_str(), FALSE)) module_ = LoadLibraryA(path.c_str());
    path_ = path;
  }
  ~LibraryCopy() {
    Unload();
    DeleteFileA(path_.c_str());
  }
  HMODULE Module() const { return module_; }
  void Unload() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }
  std::string Trail() {
    auto msgLog =
        reinterpret_cast<MsgLogFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "ECF_MsgLog")));
    std::vector<char> buffer(8192, '\0');
    if (msgLog != nullptr) msgLog(buffer.data(), static_cast<int32_t>(buffer.size()));
    return buffer.data();
  }
  IDispatch* CreateObject(IClassFactory** factory) {
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    IDispatch* object = nullptr;
    if (getClassObject != nullptr &&
        SUCCEEDED(getClassObject(kComObjectClsid, IID_IClassFactory, reinterpret_cast<void**>(factory)))) {
      (*factory)->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
    }
    return object;
  }

 private:
  HMODULE module_ = nullptr;
  std::string path_;
};

// The reference count of a type information as its Release answers it.
ULONG References(ITypeInfo* info) {
  info->AddRef();
  return info->Release();
}

// The first GetTypeInfo loads the registered type library and hands the caller one of the two
// references the load took; a load through GetIDsOfNames keeps both in the cache. The library's
// detach releases exactly the cache's own: the caller's reference still holds the type library.
TEST(ComTypeInformation, LoadedOnceAndOnlyTheCachesReferencesLetGoAtDetach) {
  struct Case {
    const char* what;
    bool namesFirst;  // GetIDsOfNames loads it before GetTypeInfo
    const char* trail;
    ULONG released;
  } cases[] = {
      {"loaded by GetTypeInfo", false, "COM: Carrega Type Library\r\n", 1},
      {"loaded by GetIDsOfNames", true, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryCopy copy;
    ASSERT_NE(nullptr, copy.Module());
    IClassFactory* factory = nullptr;
    IDispatch* object = copy.CreateObject(&factory);
    ASSERT_NE(nullptr, object);
    copy.Trail();
    if (c.namesFirst) {
      DISPID id = DISPID_UNKNOWN;
      LPOLESTR names[] = {const_cast<LPOLESTR>(L"VersaoDll")};
      ASSERT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    }
    ITypeInfo* info = nullptr;
    ASSERT_EQ(S_OK, object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info));
    EXPECT_EQ(c.trail, copy.Trail());
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(kComObjectIid, attributes->guid));
    info->ReleaseTypeAttr(attributes);
    // Cached: the same type information again, without a load.
    ITypeInfo* again = nullptr;
    ASSERT_EQ(S_OK, object->GetTypeInfo(0, LOCALE_USER_DEFAULT, &again));
    EXPECT_EQ(info, again);
    EXPECT_EQ("", copy.Trail());
    ReleaseAndClear(again);

    ReleaseAndClear(object);
    ReleaseAndClear(factory);
    const ULONG before = References(info);
    copy.Unload();
    ASSERT_EQ(nullptr, GetModuleHandleA("VELTECF-COPY.DLL"));
    EXPECT_EQ(before - c.released, References(info));
    // The caller's type information still answers.
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    EXPECT_TRUE(IsEqualGUID(kComObjectIid, attributes->guid));
    info->ReleaseTypeAttr(attributes);
    ReleaseAndClear(info);
  }
}

class ComDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"" VELTECF_COM_PROGID_TEXT, &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&object_)));
    Trail();
  }
  void TearDown() override { ReleaseAndClear(object_); }

  IDispatch* object_ = nullptr;
};

// Without a printer: the window switches set, the log trail, the version and the last message,
// with LastReturn 0 on the new object and the export's result after each call.
TEST_F(ComDispatchTest, MethodsByNameWithoutAPrinter) {
  EXPECT_EQ(0, LastReturn(object_));

  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(S_OK, CallByName(object_, L"LigaDesligaJanelas", {Text(L"0"), Text(L"0")}, &result));
  EXPECT_EQ(VT_EMPTY, V_VT(&result));
  EXPECT_EQ(1, LastReturn(object_));

  VARIANT log;
  VariantInit(&log);
  ASSERT_EQ(S_OK, CallByName(object_, L"MsgLog", {Out(&log), Integer(4096)}));
  ASSERT_EQ(VT_BSTR, V_VT(&log));
  // The library's CP1252 text in wide characters.
  EXPECT_EQ(std::wstring(L"fun\u00e7\u00e3o:  ECF_LigaDesligaJanelas(\"0\", \"0\")\r\nretorno: 1\r\n"),
            std::wstring(V_BSTR(&log), SysStringLen(V_BSTR(&log))));
  EXPECT_EQ(1, LastReturn(object_));
  VariantClear(&log);

  VARIANT version;
  VariantInit(&version);
  ASSERT_EQ(S_OK, CallByName(object_, L"VersaoDll", {Out(&version)}));
  ASSERT_EQ(VT_BSTR, V_VT(&version));
  EXPECT_TRUE(std::regex_match(TextOf(version), std::regex("[0-9]+,[0-9]+,[0-9]+,[0-9]+")))
      << TextOf(version);
  EXPECT_EQ(1, LastReturn(object_));
  VariantClear(&version);

  VARIANT message;
  VariantInit(&message);
  ASSERT_EQ(S_OK, CallByName(object_, L"ObterMensagemStatus", {Out(&message)}));
  EXPECT_EQ(VT_BSTR, V_VT(&message));
  EXPECT_EQ(1, LastReturn(object_));
  VariantClear(&message);
}

// A text longer than its method's buffer fails the method with E_FAIL before the export runs: the
// dispatch reports it as an exception with that code; no call line, LastReturn kept.
TEST_F(ComDispatchTest, AnOverlongTextFailsBeforeTheExport) {
  VARIANT version;
  VariantInit(&version);
  ASSERT_EQ(S_OK, CallByName(object_, L"VersaoDll", {Out(&version)}));
  VariantClear(&version);
  ASSERT_EQ(1, LastReturn(object_));
  Trail();
  EXCEPINFO exception = {};
  const std::wstring consumer(300, L'1');
  EXPECT_EQ(DISP_E_EXCEPTION,
            CallByName(object_, L"AbreCupom", {Text(consumer.c_str())}, nullptr, &exception));
  EXPECT_EQ(E_FAIL, exception.scode);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  EXPECT_EQ("", Trail());
  EXPECT_EQ(1, LastReturn(object_));
}

TEST_F(ComDispatchTest, AnUnknownNameIsRefusedByTheTypeInformation) {
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"NaoExiste")};
  EXPECT_EQ(DISP_E_UNKNOWNNAME, object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);
}

}  // namespace
}  // namespace com_tests
