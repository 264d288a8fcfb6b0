// A whole sale through the automation object against the emulated MFD printer on COM7, called by
// name as an automation host calls it, with LastReturn after each method; and a text query in its
// two forms. Runs under the ecf-emulator program (the test command starts it); skipped otherwise.
#include <gtest/gtest.h>

#include <regex>

#include "library/emulated_printer.h"
#include "object_client.h"

namespace com_tests {
namespace {

class ComObjectSaleTest : public library_tests::EmulatedPrinterSuite<ComObjectSaleTest> {
 protected:
  static void SetUpTestSuite() {
    if (!StartPrinter("veltecf-com-object-")) return;
    PlaceProgram();
  }
  static void TearDownTestSuite() { StopPrinter(nullptr); }

  void SetUp() override {
    EmulatedPrinterSuite::SetUp();
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"" VELTECF_COM_PROGID_TEXT, &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&object_)));
  }
  void TearDown() override { ReleaseAndClear(object_); }

  // A method with its arguments by name: S_OK, nothing in the result, and its LastReturn.
  LONG Run(const wchar_t* name, std::vector<VARIANT> arguments) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(S_OK, CallByName(object_, name, std::move(arguments), &result)) << name;
    EXPECT_EQ(VT_EMPTY, V_VT(&result)) << name;
    VariantClear(&result);
    return LastReturn(object_);
  }

  IDispatch* object_ = nullptr;
};

TEST_F(ComObjectSaleTest, AReceiptSoldAndPaidThroughTheObject) {
  // No windows: set before the first call makes the device.
  EXPECT_EQ(1, Run(L"LigaDesligaJanelas", {Text(L"0"), Text(L"0")}));
  EXPECT_EQ(1, Run(L"AbreCupom", {Text(L"12345678909")}));
  EXPECT_NE("0", StateOf("document"));
  EXPECT_EQ(1, Run(L"VendeItem", {Text(L"7891000100101"), Text(L"ARROZ 5KG"), Text(L"1800"), Text(L"I"),
                                  Text(L"2"), Integer(2), Text(L"1000"), Text(L"%"), Text(L"10")}));
  EXPECT_EQ("1", StateOf("items"));
  EXPECT_EQ(1, Run(L"IniciaFechamentoCupom", {Text(L"D"), Text(L"$"), Text(L"200")}));
  EXPECT_EQ(1, Run(L"EfetuaFormaPagamento", {Text(L"Dinheiro"), Text(L"2000")}));
  EXPECT_EQ(1, Run(L"TerminaFechamentoCupom", {Text(L"OBRIGADO PELA PREFERENCIA")}));
  EXPECT_EQ("0", StateOf("document"));

  // The receipt's number in a VARIANT and as a BSTR: the same six digits.
  VARIANT number;
  VariantInit(&number);
  ASSERT_EQ(S_OK, CallByName(object_, L"NumeroCupom", {Out(&number)}));
  ASSERT_EQ(VT_BSTR, V_VT(&number));
  EXPECT_EQ(1, LastReturn(object_));
  const std::string text = TextOf(number);
  ASSERT_TRUE(std::regex_match(text, std::regex("[0-9]{6}"))) << text;
  EXPECT_EQ(StateOf("coo"), std::to_string(std::stoi(text)));
  VariantClear(&number);
  BSTR same = nullptr;
  VARIANT sameOut;
  VariantInit(&sameOut);
  V_VT(&sameOut) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&sameOut) = &same;
  ASSERT_EQ(S_OK, CallByName(object_, L"NumeroCupomBstr", {sameOut}));
  EXPECT_EQ(1, LastReturn(object_));
  VARIANT sameText;
  VariantInit(&sameText);
  V_VT(&sameText) = VT_BSTR;
  V_BSTR(&sameText) = same;
  EXPECT_EQ(text, TextOf(sameText));
  EXPECT_EQ(6u, SysStringLen(same));
  VariantClear(&sameText);
}

}  // namespace
}  // namespace com_tests
