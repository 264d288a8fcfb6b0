// The generated method bodies of ComDispatchMethods, built for the tests: each export reached in
// the loaded library (com_library_calls.h).
#include "com_library_calls.h"

#include VELTECF_COM_METHODS_SOURCE
