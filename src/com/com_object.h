// The automation object: its IUnknown and IDispatch operations over the type information of its
// dual interface, whose methods and LastReturn come from ComDispatchMethods. Made only by the
// class factory, on the heap; one thread at a time (its reference count is a plain counter).
// Windows build only.
#pragma once
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include "com/com_dispatch_methods.h"

class ComObject final : public ComDispatchMethods {
 public:
  // A new object with one reference, or null when memory is short.
  static ComObject* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** out) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* identifiers) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // The factory raised ComObjectCount for this object: its last release lowers it again. An
  // object whose creation failed never raised it, so its release leaves the count alone.
  void HoldObjectCount() { holdsObjectCount = true; }

 private:
  ComObject() = default;
  ~ComObject() = default;

  ULONG refCount = 1;
  bool holdsObjectCount = false;
};
