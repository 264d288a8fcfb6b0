// The automation methods as the tests build them: the same generated bodies, each reaching its
// export in the library that the test loaded (as a program loads it), since the exports live in
// the DLL and not in the test program.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "platform/shared_library.h"

namespace com_tests {

// The loaded library whose exports the methods call; set by the suite that loads it.
inline platform::SharedLibrary* exportsLibrary = nullptr;

template <typename Function>
Function LibraryExport(const char* name) {
  void* address = exportsLibrary != nullptr ? exportsLibrary->Resolve(name) : nullptr;
  if (address == nullptr) {
    std::fprintf(stderr, "automation method test: export %s not reached (library not loaded)\n", name);
    std::abort();
  }
  return reinterpret_cast<Function>(address);
}

}  // namespace com_tests

#define VELTECF_COM_CALL(symbol, exportName) (::com_tests::LibraryExport<decltype(&symbol)>(exportName))
