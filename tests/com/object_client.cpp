// The library of the client tests, loaded once before the first test and let go after the last.
#include "object_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace com_tests {
namespace {

// Set by the environment's SetUp and null again after TearDown, so it is valid only while tests
// run.
HMODULE g_library = nullptr;
// Kept as a copy because reading the trail empties it.
std::string g_trailAtLoad;

using MsgLogFunction = int32_t(__stdcall*)(char*, int32_t);

// The export is looked up at each call and is null when the library lacks it. The caller must name
// a type that matches the export's signature and calling convention.
template <typename F>
F Resolve(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}

class LibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    g_library = LoadLibraryA(VELTECF_LIBRARY_FILE);
    ASSERT_NE(nullptr, g_library) << VELTECF_LIBRARY_FILE;
    // This must be the first reading, before any test calls Trail, or the attach lines would be
    // lost to that caller.
    g_trailAtLoad = Trail();
  }
  void TearDown() override {
    // The library goes before COM does, since its detach may still release type information it has
    // cached.
    if (g_library != nullptr) FreeLibrary(g_library);
    g_library = nullptr;
    CoUninitialize();
  }
};

// The registration happens while statics are initialized, before the tests are run. GoogleTest
// owns the environment and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace

HMODULE Library() {
  return g_library;
}

GetClassObjectFunction GetClassObject() {
  return Resolve<GetClassObjectFunction>("DllGetClassObject");
}

CanUnloadNowFunction CanUnloadNow() {
  return Resolve<CanUnloadNowFunction>("DllCanUnloadNow");
}

std::string Trail() {
  auto msgLog = Resolve<MsgLogFunction>("ECF_MsgLog");
  // A text no log line equals, so a missing export shows in the failed comparison.
  if (msgLog == nullptr) return "<no ECF_MsgLog>";
  // Filled with zeros, so the buffer reads as an empty string if nothing is written to it.
  std::vector<char> buffer(8192, '\0');
  msgLog(buffer.data(), static_cast<int32_t>(buffer.size()));
  return buffer.data();
}

const std::string& TrailAtLoad() {
  return g_trailAtLoad;
}

VARIANT Text(const wchar_t* text) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BSTR;
  // The VARIANT owns this string; CallByName frees it when the value is passed as an argument.
  V_BSTR(&v) = SysAllocString(text);
  return v;
}

VARIANT Integer(LONG value) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_I4;
  V_I4(&v) = value;
  return v;
}

VARIANT Out(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = VT_BYREF | VT_VARIANT;
  // Only the address is stored: the target must outlive the call, and the caller clears what the
  // method puts there.
  V_VARIANTREF(&v) = target;
  return v;
}

HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments, VARIANT* result,
                   EXCEPINFO* exception) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (SUCCEEDED(hr)) {
    // Invoke takes the arguments last first.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // The reversed VARIANTs are plain copies sharing the same strings, so {a, b, c} goes out as
    // {c, b, a} and only the originals are freed.
    DISPPARAMS parameters = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                             static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO ignored = {};
    UINT argumentError = 0;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result,
                        exception != nullptr ? exception : &ignored, &argumentError);
    // The strings of an exception nobody asked for are freed here; a caller that passed its own
    // EXCEPINFO frees them itself.
    if (exception == nullptr) {
      SysFreeString(ignored.bstrSource);
      SysFreeString(ignored.bstrDescription);
      SysFreeString(ignored.bstrHelpFile);
    }
  }
  // This runs even when the name was not found. By-reference arguments have another type value and
  // are left to the caller.
  for (VARIANT& v : arguments) {
    if (V_VT(&v) == VT_BSTR) VariantClear(&v);
  }
  return hr;
}

LONG LastReturn(IDispatch* object) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"LastReturn")};
  // EXPECT is used because ASSERT's bare return does not compile in a function that returns a
  // value.
  EXPECT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(S_OK, object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value,
                                 nullptr, nullptr));
  EXPECT_EQ(VT_I4, V_VT(&value));
  const LONG last = V_VT(&value) == VT_I4 ? V_I4(&value) : -12345;
  VariantClear(&value);
  return last;
}

std::string TextOf(const VARIANT& value) {
  if (V_VT(&value) != VT_BSTR) return "<vt " + std::to_string(V_VT(&value)) + ">";
  const BSTR text = V_BSTR(&value);
  const int length = static_cast<int>(SysStringLen(text));
  // Two bytes for each character leave room for a double-byte code page: 6 characters get 13
  // bytes.
  std::string narrow(static_cast<size_t>(length) * 2 + 1, '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, text, length, &narrow[0], static_cast<int>(narrow.size()),
                                    nullptr, nullptr);
  // Cut to the bytes written; an empty text or a failed conversion gives an empty string.
  narrow.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return narrow;
}

}  // namespace com_tests
