// The conversions under the automation methods, without the library: a text argument at the
// edge of its buffer, the code page both ways, outputs cut to their buffer and joined with bars,
// and the client's earlier contents of an out parameter freed.
#include <gtest/gtest.h>
#include <ole2.h>

#include <cstring>
#include <string>

#include "com/com_conversions.h"

namespace {

TEST(ComTextConversions, ATextFitsItsBufferWithItsTerminatorOrFails) {
  struct Case {
    size_t length;
    bool fits;
  };
  // The size counts the terminator: 15 characters and their null fill the 16 bytes exactly, while
  // 16 characters would need 17 and must fail.
  const Case cases[] = {{0, true}, {15, true}, {16, false}, {300, false}};
  for (const Case& c : cases) {
    const std::wstring wide(c.length, L'A');
    BSTR text = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    char buffer[16];
    // The fill leaves no null in the buffer, so the empty string expected after a failure shows
    // that the conversion itself wrote a terminator at the start.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.fits, BstrToAnsi(text, buffer, sizeof buffer)) << c.length;
    EXPECT_EQ(c.fits ? std::string(c.length, 'A') : std::string(), std::string(buffer)) << c.length;
    SysFreeString(text);
  }
  // A null BSTR counts as an empty text and succeeds; the earlier "xyz" must be gone.
  char buffer[4] = "xyz";
  EXPECT_TRUE(BstrToAnsi(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
}

TEST(ComTextConversions, TheCodePageBothWays) {
  BSTR text = SysAllocString(L"A\u00E7\u00E3o");  // "Ação"
  char buffer[16];
  ASSERT_TRUE(BstrToAnsi(text, buffer, sizeof buffer));
  // Each accented letter is one byte here, so four wide characters become four bytes and come back
  // as four.
  EXPECT_STREQ("A\xE7\xE3o", buffer);
  SysFreeString(text);
  BSTR back = AnsiToBstr("A\xE7\xE3o");
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(4u, SysStringLen(back));
  EXPECT_EQ(std::wstring(L"A\u00E7\u00E3o"), std::wstring(back, SysStringLen(back)));
  SysFreeString(back);
}

TEST(ComTextConversions, AnOutputIsCutToItsBufferAndReplacesTheClientsText) {
  char buffer[8] = "1234567";
  VARIANT out;
  VariantInit(&out);
  V_VT(&out) = VT_BSTR;
  V_BSTR(&out) = SysAllocString(L"earlier");
  // A size of 5 leaves room for 4 characters and the terminator, so "1234567" gives "1234".
  ASSERT_EQ(S_OK, AnsiToVariantOut(&out, buffer, 5));
  ASSERT_EQ(VT_BSTR, V_VT(&out));
  EXPECT_EQ(std::wstring(L"1234"), std::wstring(V_BSTR(&out), SysStringLen(V_BSTR(&out))));
  VariantClear(&out);
  EXPECT_EQ(E_POINTER, AnsiToVariantOut(nullptr, buffer, sizeof buffer));

  BSTR text = SysAllocString(L"earlier");
  ASSERT_EQ(S_OK, AnsiToBstrOut(&text, buffer, 3));
  EXPECT_EQ(std::wstring(L"12"), std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  EXPECT_EQ(E_POINTER, AnsiToBstrOut(nullptr, buffer, sizeof buffer));

  // VariantClear above left the VARIANT empty, so it can be used again; a VT_I4 owns no memory and
  // needs no clearing afterwards.
  ASSERT_EQ(S_OK, IntegerToVariantOut(&out, -27));
  EXPECT_EQ(VT_I4, V_VT(&out));
  EXPECT_EQ(-27, V_I4(&out));
}

TEST(ComTextConversions, OutputsJoinedWithBarsWithinTheirBuffer) {
  struct Case {
    const char* first;
    const char* second;
    const char* third;
    size_t size;
    const char* joined;
  };
  // Every output gets its bar, even an empty or last one. With size 10, nine characters remain:
  // six digits, the bar and "23".
  const Case cases[] = {
      {"281226", "235959", nullptr, 128, "281226|235959|"},
      {"", "", nullptr, 128, "||"},
      {"a", "b", "c", 128, "a|b|c|"},
      {"281226", "235959", nullptr, 10, "281226|23"},
  };
  for (const Case& c : cases) {
    char joined[128] = "";
    // The first output already stands in the buffer, and the others are appended behind it.
    std::strcpy(joined, c.first);
    if (c.third == nullptr)
      JoinOutputs(joined, c.size, "|", {c.second});
    else
      JoinOutputs(joined, c.size, "|", {c.second, c.third});
    EXPECT_STREQ(c.joined, joined);
  }
}

}  // namespace
