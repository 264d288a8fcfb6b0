// The automation server's identifiers: the class, its dual dispatch interface and the type
// library that describes it. These texts are the one place the GUIDs are written: the DLL reads
// them here, and the build substitutes them into the interface definition and the registration
// file, so that the class, the interface and the type library always agree.
#pragma once

#define VELTECF_COM_CLSID_TEXT "9c471c60-aacb-41dd-b481-46bace62cca6"
#define VELTECF_COM_IID_TEXT "a4c9ebdf-968c-43e8-9800-bbf8cd381884"
#define VELTECF_COM_LIBID_TEXT "f1f1468c-8b4c-4be7-a2d8-c03c257c47d3"

// The type library's version and locale.
#define VELTECF_COM_TYPELIB_MAJOR 1
#define VELTECF_COM_TYPELIB_MINOR 0

#if defined(__cplusplus)
#include <guiddef.h>

namespace com_identifiers {

constexpr unsigned HexDigit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                : throw "not a GUID text";
}

// The value of count hex digits of the text from position at.
constexpr unsigned long HexValue(const char* text, int at, int count) {
  unsigned long value = 0;
  for (int i = 0; i < count; ++i) value = value * 16 + HexDigit(text[at + i]);
  return value;
}

// A GUID from its text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (no braces), at compile time.
constexpr GUID GuidFromText(const char (&text)[37]) {
  return GUID{
      HexValue(text, 0, 8),
      static_cast<unsigned short>(HexValue(text, 9, 4)),
      static_cast<unsigned short>(HexValue(text, 14, 4)),
      {static_cast<unsigned char>(HexValue(text, 19, 2)), static_cast<unsigned char>(HexValue(text, 21, 2)),
       static_cast<unsigned char>(HexValue(text, 24, 2)), static_cast<unsigned char>(HexValue(text, 26, 2)),
       static_cast<unsigned char>(HexValue(text, 28, 2)), static_cast<unsigned char>(HexValue(text, 30, 2)),
       static_cast<unsigned char>(HexValue(text, 32, 2)), static_cast<unsigned char>(HexValue(text, 34, 2))}};
}

}  // namespace com_identifiers

// The class, its interface and its type library as GUID values.
inline constexpr GUID kComObjectClsid = com_identifiers::GuidFromText(VELTECF_COM_CLSID_TEXT);
inline constexpr GUID kComObjectIid = com_identifiers::GuidFromText(VELTECF_COM_IID_TEXT);
inline constexpr GUID kComTypeLibId = com_identifiers::GuidFromText(VELTECF_COM_LIBID_TEXT);
#endif
