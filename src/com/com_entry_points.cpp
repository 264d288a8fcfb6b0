// The automation server's two exported entry points: the class factory for the one class, and
// whether the library may be unloaded.
#include <objbase.h>
#include <windows.h>

#include "com/class_factory.h"
#include "com/com_identifiers.h"
#include "com/com_server.h"
#include "support/api_log.h"

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (out == nullptr) return E_POINTER;
  if (clsid != kComObjectClsid) {
    *out = nullptr;
    WriteComLog("COM: GUID NAO É DESTA DLL - retorna CLASS_E_CLASSNOTAVAILABLE");
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return TheClassFactory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() {
  if (ComLockCount != 0 || ComObjectCount != 0) {
    WriteComLog("COM: S_FALSE - não pode descarregar DLL");
    return S_FALSE;
  }
  WriteComLog("COM: S_OK - pode descarregar DLL");
  return S_OK;
}
