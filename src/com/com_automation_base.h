// The system's automation types and IDispatch, for the interface header that widl makes from
// com_interface.idl (which names this header after com_automation_base.idl).
#pragma once
#include <ole2.h>
