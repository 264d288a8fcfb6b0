// The automation server's process-wide state (the cached type information and the two counters
// that keep the library loaded), the loading of the type information, and the server's part of
// the library's attach and detach. Windows build only.
#pragma once
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdint>

// The type information of the object's interface, null until first needed.
extern ITypeInfo* ComTypeInfo;
// The factory's references and the live object (interlocked only).
extern volatile LONG ComObjectCount;
// The LockServer locks (interlocked only).
extern volatile LONG ComLockCount;

// Loads the registered type library (its LIBID, version 1.0, LCID 0) and takes the interface's
// type information into ComTypeInfo with two references; the first failing HRESULT.
HRESULT LoadComTypeInfo();
// The first reference of a freshly loaded ComTypeInfo handed to a client (GetTypeInfo): the cache
// keeps only the other.
void HandOutComTypeInfoReference();

// Logs the attach, zeroes the state; flag 1 also turns off thread notifications.
void ComAttach(HMODULE module, int32_t flag);
// Logs the detach; with a cached type information releases the cache's references and lowers
// both counters to zero.
void ComDetach(HMODULE module);
// The frame's attach and detach run ComAttach (flag 0) and ComDetach from now on.
void InstallComServer();
