// The automation server's identifiers: the class, its dual dispatch interface and the type
// library that describes it. These texts are the one place the GUIDs are written: the DLL reads
// them here, and the build substitutes them into the interface definition and the registration
// file, so that the class, the interface and the type library always agree.
#pragma once

#define VELTECF_COM_CLSID_TEXT "9c471c60-aacb-41dd-b481-46bace62cca6"
#define VELTECF_COM_IID_TEXT "a4c9ebdf-968c-43e8-9800-bbf8cd381884"
#define VELTECF_COM_LIBID_TEXT "f1f1468c-8b4c-4be7-a2d8-c03c257c47d3"

// The type library's version and locale.
#define VELTECF_COM_TYPELIB_MAJOR 1
#define VELTECF_COM_TYPELIB_MINOR 0
