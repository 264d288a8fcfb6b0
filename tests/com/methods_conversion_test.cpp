// The automation methods' conversions against the emulated MFD printer on COM7: a text query in
// its VARIANT and BSTR forms, two outputs joined with bars, a text too long for its buffer
// (E_FAIL, the export not called) or just short enough, a null BSTR, integer outputs, the message
// log cut to its size, the forwarding method pair and a call while the library is busy.
#include <gtest/gtest.h>
#include <ole2.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "com/com_dispatch_methods.h"
#include "com_library_calls.h"
#include "library/emulated_printer.h"

namespace {

using Integer3 = int32_t(TEST_CALL*)(int32_t*, int32_t*, int32_t*);
using Text6 = int32_t(TEST_CALL*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);

// The methods with IUnknown and IDispatch doing nothing: the object of the library is not needed.
class Methods final : public ComDispatchMethods {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  LONG Last() {
    LONG value = -12345;
    EXPECT_EQ(S_OK, get_LastReturn(&value));
    return value;
  }
};

// A BSTR of the text, freed at the end of the test's statement block.
class Bstr {
 public:
  explicit Bstr(const std::string& text) {
    value_ = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) value_[i] = static_cast<unsigned char>(text[i]);
  }
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const { return value_; }

 private:
  BSTR value_;
};

std::string Narrow(BSTR text) {
  std::string narrow;
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) narrow += static_cast<char>(text[i]);
  return narrow;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class ComMethodsWithPrinter : public library_tests::EmulatedPrinterSuite<ComMethodsWithPrinter> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-com-methods-")) return;
    PlaceProgram();
    WriteProgramFile("VELTRANOX.INI", "[Sistema]\r\nLog=S\r\n");
    ClearApiLog();
    LoadLibrary();
    com_tests::exportsLibrary = library_;
  }
  static void TearDownTestSuite() {
    com_tests::exportsLibrary = nullptr;
    StopPrinter("KEEP_COM_METHODS_ROOT");
  }

  Methods methods;
};

// The counter in its VARIANT (VT_BSTR) and as a BSTR of exactly its characters; a null out
// pointer fails the conversion after the export ran.
TEST_F(ComMethodsWithPrinter, ATextQueryInBothForms) {
  VARIANT counter;
  VariantInit(&counter);
  ASSERT_EQ(S_OK, methods.NumeroCupom(&counter));
  EXPECT_EQ(1, methods.Last());
  ASSERT_EQ(VT_BSTR, V_VT(&counter));
  const std::string text = Narrow(V_BSTR(&counter));
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{6}"))) << text;
  VariantClear(&counter);

  BSTR same = nullptr;
  ASSERT_EQ(S_OK, methods.NumeroCupomBstr(&same));
  EXPECT_EQ(text, Narrow(same));
  EXPECT_EQ(6u, SysStringLen(same));
  SysFreeString(same);

  EXPECT_EQ(S_OK, methods.VersaoDll(&counter));  // LastReturn from another export first
  VariantClear(&counter);
  EXPECT_EQ(E_POINTER, methods.NumeroCupomBstr(nullptr));
  EXPECT_EQ(1, methods.Last());
}

// Date and time joined as date|time| with the trailing bar; the VARIANT form gives them apart.
TEST_F(ComMethodsWithPrinter, TwoOutputsJoinedWithBars) {
  BSTR joined = nullptr;
  ASSERT_EQ(S_OK, methods.DataHoraImpressoraBstr(&joined));
  const std::string text = Narrow(joined);
  SysFreeString(joined);
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{6}\\|[0-9]{6}\\|"))) << text;
  VARIANT date, time;
  VariantInit(&date);
  VariantInit(&time);
  ASSERT_EQ(S_OK, methods.DataHoraImpressora(&date, &time));
  ASSERT_EQ(VT_BSTR, V_VT(&date));
  ASSERT_EQ(VT_BSTR, V_VT(&time));
  EXPECT_EQ(text.substr(0, 6), Narrow(V_BSTR(&date)));
  EXPECT_EQ(6u, SysStringLen(V_BSTR(&time)));
  VariantClear(&date);
  VariantClear(&time);
}

// 300 characters do not fit the 256-byte buffer: E_FAIL, no call, LastReturn kept; a null BSTR
// reaches the export as an empty text; 255 characters fit and the export runs.
TEST_F(ComMethodsWithPrinter, ATextArgumentAgainstItsBuffer) {
  const std::string called = "fun\xE7\xE3o:  ECF_AbreCupom(";
  VARIANT version;
  VariantInit(&version);
  ASSERT_EQ(S_OK, methods.VersaoDll(&version));
  VariantClear(&version);
  ASSERT_EQ(1, methods.Last());
  const size_t callsBefore = Count(ApiLog(), called);

  EXPECT_EQ(E_FAIL, methods.AbreCupom(Bstr(std::string(300, 'A'))));
  EXPECT_EQ(1, methods.Last());
  EXPECT_EQ(callsBefore, Count(ApiLog(), called));

  EXPECT_EQ(S_OK, methods.AbreCupom(nullptr));  // the receipt opened without a consumer
  EXPECT_EQ(1, methods.Last());
  EXPECT_EQ(callsBefore + 1, Count(ApiLog(), called));
  EXPECT_NE(std::string::npos, ApiLog().find(called + "\"\")\r\n"));

  EXPECT_EQ(S_OK, methods.AbreCupom(Bstr(std::string(255, 'A'))));  // refused: one is open
  EXPECT_EQ(callsBefore + 2, Count(ApiLog(), called));
  // The call line shows the text's first 29 characters.
  EXPECT_NE(std::string::npos, ApiLog().find("\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAA\")\r\n"));
  EXPECT_EQ(S_OK, methods.CancelaCupom());
  EXPECT_EQ(1, methods.Last());
}

// Three VT_I4 VARIANTs with the export's own values, also over a VARIANT that held a text.
TEST_F(ComMethodsWithPrinter, IntegerOutputs) {
  int32_t ack = -1, st1 = -1, st2 = -1;
  ASSERT_EQ(1, Function<Integer3>("ECF_VerificaEstadoImpressora")(&ack, &st1, &st2));
  VARIANT values[3];
  for (VARIANT& v : values) VariantInit(&v);
  V_VT(&values[1]) = VT_BSTR;
  V_BSTR(&values[1]) = SysAllocString(L"texto");
  ASSERT_EQ(S_OK, methods.VerificaEstadoImpressora(&values[0], &values[1], &values[2]));
  EXPECT_EQ(1, methods.Last());
  const int32_t expected[3] = {ack, st1, st2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(VT_I4, V_VT(&values[i])) << i;
    EXPECT_EQ(expected[i], V_I4(&values[i])) << i;
  }
}

// The message log with n = 100 gives 99 characters at most (here the trail holds more); the
// BSTR form reads the (emptied) trail through its own buffer.
TEST_F(ComMethodsWithPrinter, TheMessageLogCutToItsSize) {
  VARIANT text;
  VariantInit(&text);
  ASSERT_EQ(S_OK, methods.NumeroCupom(&text));
  VariantClear(&text);
  VARIANT time;
  VariantInit(&time);
  ASSERT_EQ(S_OK, methods.DataHoraImpressora(&text, &time));
  VariantClear(&text);
  VariantClear(&time);
  ASSERT_EQ(S_OK, methods.MsgLog(&text, 100));
  EXPECT_EQ(1, methods.Last());
  ASSERT_EQ(VT_BSTR, V_VT(&text));
  EXPECT_EQ(99u, SysStringLen(V_BSTR(&text)));
  VariantClear(&text);
  BSTR all = nullptr;
  ASSERT_EQ(S_OK, methods.MsgLogBstr(&all));
  EXPECT_EQ(1, methods.Last());
  EXPECT_NE(nullptr, all);
  SysFreeString(all);
}

// Both names of the payment-form descriptions give the same text, in both forms.
TEST_F(ComMethodsWithPrinter, TheTwentyFormsPairGivesTheSameText) {
  VARIANT plain, twenty;
  VariantInit(&plain);
  VariantInit(&twenty);
  ASSERT_EQ(S_OK, methods.VerificaDescricaoFormasPagamento(&plain));
  ASSERT_EQ(1, methods.Last());
  ASSERT_EQ(S_OK, methods.Verifica20DescricaoFormasPagamento(&twenty));
  ASSERT_EQ(VT_BSTR, V_VT(&plain));
  ASSERT_EQ(VT_BSTR, V_VT(&twenty));
  const std::string text = Narrow(V_BSTR(&plain));
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, Narrow(V_BSTR(&twenty)));
  VariantClear(&plain);
  VariantClear(&twenty);
  BSTR plainBstr = nullptr, twentyBstr = nullptr;
  ASSERT_EQ(S_OK, methods.VerificaDescricaoFormasPagamentoBstr(&plainBstr));
  ASSERT_EQ(S_OK, methods.Verifica20DescricaoFormasPagamentoBstr(&twentyBstr));
  EXPECT_EQ(text, Narrow(plainBstr));
  EXPECT_EQ(text, Narrow(twentyBstr));
  SysFreeString(plainBstr);
  SysFreeString(twentyBstr);
}

// While another caller's cheque waits for the operator and holds the library, a method finds
// it busy: S_OK, LastReturn 0.
TEST_F(ComMethodsWithPrinter, ACallWhileTheLibraryIsBusyKeepsZero) {
  auto cheque = Function<Text6>("ECF_ImprimeCheque");
  client_->Command("cheque-station insert 100000");
  ASSERT_EQ(1, cheque("1", "5,00", "", "", "281226", ""));  // the printer asks for the cheque
  std::atomic<int32_t> second{-1};
  std::thread waiting([&] { second = cheque("237", "7,00", "", "", "281226", ""); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  VARIANT counter;
  VariantInit(&counter);
  EXPECT_EQ(S_OK, methods.NumeroCupom(&counter));
  EXPECT_EQ(0, methods.Last());
  EXPECT_EQ(-1, second.load());  // still waiting for the cheque
  VariantClear(&counter);
  client_->Command("cheque-station in");
  waiting.join();
  EXPECT_EQ(1, second.load());
  ASSERT_EQ(S_OK, methods.NumeroCupom(&counter));
  EXPECT_EQ(1, methods.Last());
  VariantClear(&counter);
}

}  // namespace
