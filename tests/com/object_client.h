// What the automation server's client tests share: the library loaded once for the whole
// program (as COM would load it: the same module), its two COM entry points and the trail of
// log lines, which ECF_MsgLog hands out and empties.
#pragma once
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdint>
#include <string>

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

}  // namespace com_tests
