// The automation object's IUnknown and IDispatch operations.
#include "com/com_object.h"

#include <new>

#include "com/com_identifiers.h"
#include "com/com_server.h"
#include "support/api_log.h"

namespace {

// The dispatch interface loaded on demand: S_OK with ComTypeInfo set, or the loader's failure.
HRESULT EnsureTypeInfo() {
  return ComTypeInfo != nullptr ? S_OK : LoadComTypeInfo();
}

}  // namespace

ComObject* ComObject::Create() {
  return new (std::nothrow) ComObject();
}

// The interface is checked before the count, so an unknown one gets E_NOINTERFACE even while the
// object is taken. A new object has count 1 and the first successful query raises it to 2; from
// then on further queries, even for IUnknown, are refused until a Release brings it back to 1. A
// direct AddRef is not limited.
HRESULT STDMETHODCALLTYPE ComObject::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid != IID_IUnknown && iid != kComObjectIid && iid != IID_IDispatch) {
    WriteComLog("COM: GUID NÃO RECONHECIDO");
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // One object per process, and one reference beyond the first at a time.
  if (refCount > 1) {
    WriteComLog("COM: BIBLIOTECA VELTECF OCUPADA - APENAS UMA POR PC");
    *out = nullptr;
    return E_ACCESSDENIED;
  }
  *out = static_cast<IComObject*>(this);
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ComObject::AddRef() {
  return ++refCount;
}

ULONG STDMETHODCALLTYPE ComObject::Release() {
  const ULONG left = --refCount;
  if (left != 0) return left;
  // Copied out first, because the member is gone once the object is deleted.
  const bool lowersCount = holdsObjectCount;
  delete this;
  // ComDetach may already have lowered the counter to zero; the test keeps it from going negative.
  if (lowersCount && ComObjectCount > 0) {
    InterlockedDecrement(&ComObjectCount);
    WriteComLog("COM: decrementando factory ");
  }
  return 0;
}

HRESULT STDMETHODCALLTYPE ComObject::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComObject::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  // With the type information cached, the caller needs a reference of its own. A fresh load takes
  // two, and one of them is passed on below instead of a further AddRef.
  if (ComTypeInfo != nullptr) {
    ComTypeInfo->AddRef();
    *out = ComTypeInfo;
    return S_OK;
  }
  WriteComLog("COM: Carrega Type Library");
  const HRESULT hr = LoadComTypeInfo();
  if (FAILED(hr)) return hr;
  // The second of the two references the load took is the caller's.
  HandOutComTypeInfoReference();
  *out = ComTypeInfo;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ComObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                                   DISPID* identifiers) {
  const HRESULT hr = EnsureTypeInfo();
  if (FAILED(hr)) return hr;
  // The names are resolved from the type library alone, so the identifiers are the ones Invoke
  // takes.
  return DispGetIDsOfNames(ComTypeInfo, names, count, identifiers);
}

HRESULT STDMETHODCALLTYPE ComObject::Invoke(DISPID member, REFIID iid, LCID, WORD flags,
                                            DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                            UINT* argumentError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const HRESULT hr = EnsureTypeInfo();
  if (FAILED(hr)) return hr;
  // DispInvoke calls through the vtable layout that the type information describes, so the pointer
  // must be the IComObject one. The export's own result is not in the HRESULT; the client reads it
  // from LastReturn.
  return DispInvoke(static_cast<IComObject*>(this), ComTypeInfo, member, flags, parameters, result, exception,
                    argumentError);
}
