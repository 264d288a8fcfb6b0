// The class factory: its references count in ComObjectCount beside the live object, which it
// makes one at a time.
#include "com/class_factory.h"

#include "com/com_object.h"
#include "com/com_server.h"
#include "support/api_log.h"

ClassFactory TheClassFactory;

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) {
    WriteComLog("COM: classe not factory");
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // A factory reference and a live object already held: no second object.
  if (ComObjectCount > 1) {
    WriteComLog("COM: FACTORY - acesso negado porque apenas uma vez");
    *out = nullptr;
    return E_ACCESSDENIED;
  }
  AddRef();
  *out = static_cast<IClassFactory*>(this);
  return S_OK;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() {
  WriteComLog("COM: Factory - incrementando referencia");
  InterlockedIncrement(&ComObjectCount);
  return 1;
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
  if (ComObjectCount <= 0) {
    WriteComLog("COM: referencia NAO decrementada - Release factory nao efetuado - sem objeto");
    return 0;
  }
  WriteComLog("COM: Release factory - decrementando referencia");
  return static_cast<ULONG>(InterlockedDecrement(&ComObjectCount));
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) {
    WriteComLog("COM: não suporta agregação nesta DLL");
    return CLASS_E_NOAGGREGATION;
  }
  WriteComLog("COM: criando instancia - criando objeto VELTECF-COM");
  ComObject* object = ComObject::Create();
  if (object == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = object->QueryInterface(iid, out);
  // Only a handed-out object lowers the count at its last release: the release of a failed
  // creation frees an object that raised nothing, and lowers nothing.
  if (SUCCEEDED(hr)) object->HoldObjectCount();
  object->Release();
  if (SUCCEEDED(hr)) {
    InterlockedIncrement(&ComObjectCount);
    WriteComLog("COM: factory - incrementando referencia - mantem dll carregada");
  }
  return hr;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    InterlockedIncrement(&ComLockCount);
    WriteComLog("COM: factory - INCREMENTA LOCK SERVER");
  } else {
    InterlockedDecrement(&ComLockCount);
    WriteComLog("COM: factory - DECREMENTA LOCK SERVER");
  }
  return S_OK;
}
