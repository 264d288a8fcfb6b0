// The automation server's state, the loading of the type information and the server's part of
// attach and detach.
#include "com/com_server.h"

#include "com/com_identifiers.h"
#include "frame/frame_services.h"
#include "platform/win32/library_module.h"
#include "support/api_log.h"

ITypeInfo* ComTypeInfo = nullptr;
volatile LONG ComObjectCount = 0;
volatile LONG ComLockCount = 0;

namespace {

// How many references of ComTypeInfo are the cache's own: two after a load, one when the load's
// second reference went to a client. Detach releases these and no others.
int g_cachedTypeInfoReferences = 0;

// Lowers a counter to zero, logging each step.
void LowerToZero(volatile LONG* counter, const char* line) {
  while (*counter > 0) {
    InterlockedDecrement(counter);
    WriteComLog(line);
  }
}

}  // namespace

HRESULT LoadComTypeInfo() {
  ITypeLib* library = nullptr;
  HRESULT hr =
      LoadRegTypeLib(kComTypeLibId, VELTECF_COM_TYPELIB_MAJOR, VELTECF_COM_TYPELIB_MINOR, 0, &library);
  if (FAILED(hr)) return hr;
  ITypeInfo* info = nullptr;
  hr = library->GetTypeInfoOfGuid(kComObjectIid, &info);
  library->Release();
  if (FAILED(hr)) return hr;
  info->AddRef();
  ComTypeInfo = info;
  g_cachedTypeInfoReferences = 2;
  return S_OK;
}

void HandOutComTypeInfoReference() {
  if (g_cachedTypeInfoReferences > 0) --g_cachedTypeInfoReferences;
}

void ComAttach(HMODULE module, int32_t flag) {
  WriteComLog("COM: ======== LIAISON/K ========");
  WriteComLog("COM: chamada para ativar DLL - DLL_PROCESS_ATTACH");
  ComTypeInfo = nullptr;
  g_cachedTypeInfoReferences = 0;
  InterlockedExchange(&ComLockCount, 0);
  InterlockedExchange(&ComObjectCount, 0);
  if (flag == 1) DisableThreadLibraryCalls(module);
}

void ComDetach(HMODULE) {
  WriteComLog("COM: chamada para desativar DLL - DLL_PROCESS_DETACH");
  if (ComTypeInfo == nullptr) return;
  // Exactly the cache's own references: those clients were given stay theirs (and what Release
  // returns is no count to go by: some systems' type information always answers 0).
  for (int n = 0; n < g_cachedTypeInfoReferences; ++n) {
    WriteComLog(n == 0 ? "COM: Release" : "COM: Release again");
    ComTypeInfo->Release();
  }
  g_cachedTypeInfoReferences = 0;
  LowerToZero(&ComObjectCount, "COM: decrementando factory - DLL_PROCESS_DETACH");
  LowerToZero(&ComLockCount, "COM: DECREMENTA LOCK SERVER - DLL_PROCESS_DETACH");
}

void InstallComServer() {
  FrameServices services = CurrentFrameServices();
  services.comAttach = [](int32_t flag) { ComAttach(platform::LibraryModule(), flag); };
  services.comDetach = [] { ComDetach(platform::LibraryModule()); };
  SetFrameServices(services);
}
