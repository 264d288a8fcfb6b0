// The automation object's dispatch methods: one per method of IComObject (src/com/com_methods.tab),
// each converting its texts, running its export, keeping the export's result in lastReturn and
// converting the outputs back. The methods report only their conversions; the operation's own
// result is the property LastReturn. The object itself (IUnknown, IDispatch) derives from this.
#pragma once
#include "com_interface.h"

class ComDispatchMethods : public IComObject {
 protected:
  LONG lastReturn = 0;  // the export's result of the last method

 public:
#include "com_dispatch_methods.inc"

  HRESULT STDMETHODCALLTYPE get_LastReturn(LONG* out) override {
    if (out == nullptr) return E_POINTER;
    *out = lastReturn;
    return S_OK;
  }
};
