// The automation methods' argument conversions (see com_conversions.h).
#include "com/com_conversions.h"

#include <cstring>

// The length of -1 makes the conversion stop at the first NUL, so a BSTR with a NUL inside loses
// what follows it. size must be at least 1: the terminator is stored before anything is checked.
bool BstrToAnsi(BSTR text, char* buffer, size_t size) {
  buffer[0] = 0;
  if (text == nullptr) return true;
  // The text with its terminator; 0 when it does not fit the buffer. A code page that takes no
  // conversion flags (UTF-8 as the system's code page) converts without them.
  int written = WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, text, -1, buffer, static_cast<int>(size),
                                    nullptr, nullptr);
  if (written == 0 && GetLastError() == ERROR_INVALID_FLAGS)
    written = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, static_cast<int>(size), nullptr, nullptr);
  if (written == 0) {
    // A failed conversion may leave part of the text behind, so the buffer is emptied again.
    buffer[0] = 0;
    return false;
  }
  return true;
}

// Measures, then converts. The measured length counts the NUL, for which SysAllocStringLen adds
// room by itself: "abc" measures 4, allocates 3, and the second call fills all 4. Text that cannot
// be measured gives an empty BSTR, so null means a failed allocation.
BSTR AnsiToBstr(const char* text) {
  const int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (wide <= 0) return SysAllocStringLen(L"", 0);
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(wide - 1));
  if (result == nullptr) return nullptr;
  MultiByteToWideChar(CP_ACP, 0, text, -1, result, wide);
  return result;
}

HRESULT AnsiToVariantOut(VARIANT* out, char* buffer, size_t size) {
  if (out == nullptr) return E_POINTER;
  if (V_VT(out) == VT_BSTR) SysFreeString(V_BSTR(out));
  // Emptied before the allocation, so that a failure does not leave the VARIANT holding the freed
  // BSTR.
  V_VT(out) = VT_EMPTY;
  buffer[size - 1] = 0;
  BSTR text = AnsiToBstr(buffer);
  if (text == nullptr) return E_OUTOFMEMORY;
  V_VT(out) = VT_BSTR;
  V_BSTR(out) = text;
  return S_OK;
}

HRESULT AnsiToBstrOut(BSTR* out, char* buffer, size_t size) {
  if (out == nullptr) return E_POINTER;
  if (*out != nullptr) SysFreeString(*out);
  *out = nullptr;
  buffer[size - 1] = 0;
  *out = AnsiToBstr(buffer);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT IntegerToVariantOut(VARIANT* out, int value) {
  if (out == nullptr) return E_POINTER;
  if (V_VT(out) == VT_BSTR) SysFreeString(V_BSTR(out));
  V_VT(out) = VT_I4;
  V_I4(out) = value;
  return S_OK;
}

void JoinOutputs(char* joined, size_t size, const char* separator,
                 std::initializer_list<const char*> further) {
  size_t used = strnlen(joined, size - 1);
  const auto append = [&](const char* text) {
    // The last byte stays free for the NUL: with size 6, "ab" joined with "|" and "cde" ends as
    // "ab|cd", without the closing separator.
    for (; *text != 0 && used + 1 < size; ++text) joined[used++] = *text;
  };
  for (const char* text : further) {
    append(separator);
    append(text);
  }
  append(separator);
  joined[used] = 0;
}
