// The conversions of the automation methods between the client's wide-character BSTRs and
// VARIANTs and the library's 8-bit texts (the system's ANSI code page) in fixed-size buffers.
#pragma once
#include <ole2.h>

#include <cstddef>
#include <initializer_list>

// A text argument into its buffer: a null BSTR gives ""; false (the buffer holds "") when the
// text with its NUL does not fit.
bool BstrToAnsi(BSTR text, char* buffer, size_t size);

// A new BSTR of the text's characters (without the NUL), or null when it cannot be allocated.
BSTR AnsiToBstr(const char* text);

// A text output into the client's VARIANT (VT_BSTR): a BSTR the VARIANT holds is freed first;
// the text is cut to size - 1 characters. E_POINTER for a null VARIANT, E_OUTOFMEMORY.
HRESULT AnsiToVariantOut(VARIANT* out, char* buffer, size_t size);

// The same into the client's BSTR.
HRESULT AnsiToBstrOut(BSTR* out, char* buffer, size_t size);

// An integer output into the client's VARIANT (VT_I4). E_POINTER for a null VARIANT.
HRESULT IntegerToVariantOut(VARIANT* out, int value);

// The further outputs appended to the first one's text in its buffer, each after the separator,
// and the separator once more at the end ("s1|s2|"), within the buffer.
void JoinOutputs(char* joined, size_t size, const char* separator,
                 std::initializer_list<const char*> further);

// result keeps the first failure of a series of conversions.
inline void KeepFirstFailure(HRESULT& result, HRESULT next) {
  if (SUCCEEDED(result) && FAILED(next)) result = next;
}

// The generated method bodies call the exports by their C names; a build that reaches the
// exports otherwise (the tests, through the loaded library) defines this first.
#ifndef VELTECF_COM_CALL
#define VELTECF_COM_CALL(symbol, exportName) symbol
#endif
