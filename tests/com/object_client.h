// What the automation server's client tests share: the library loaded once for the whole
// program (as COM would load it: the same module), its two COM entry points and the trail of
// log lines, which ECF_MsgLog hands out and empties.
#pragma once
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace com_tests {

using GetClassObjectFunction = HRESULT(__stdcall*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(__stdcall*)();

// The library loaded by the program's environment (CoInitialize first).
HMODULE Library();
GetClassObjectFunction GetClassObject();
CanUnloadNowFunction CanUnloadNow();
// The log lines written since the last call (each ends with CR LF), then emptied.
std::string Trail();
// The trail as it was right after the library was loaded.
const std::string& TrailAtLoad();

// Releases a COM pointer and nulls it.
template <typename T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) p->Release();
  p = nullptr;
}

// Arguments of a call by name, as an automation host passes them: a text (VT_BSTR), an integer
// (VT_I4) or an output the method fills (VT_BYREF | VT_VARIANT on the caller's VARIANT).
VARIANT Text(const wchar_t* text);
VARIANT Integer(LONG value);
VARIANT Out(VARIANT* target);

// Calls a method of the object by name (GetIDsOfNames, then Invoke) with its arguments in their
// order, freeing the texts afterwards: the HRESULT of the first step that failed, else Invoke's.
HRESULT CallByName(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments,
                   VARIANT* result = nullptr, EXCEPINFO* exception = nullptr);
// The property LastReturn read by name; -12345 (and a test failure) when it is not a VT_I4.
LONG LastReturn(IDispatch* object);
// A VARIANT's text (VT_BSTR) in the library's code page; "<vt N>" for another type.
std::string TextOf(const VARIANT& value);

}  // namespace com_tests
