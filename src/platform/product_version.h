// The library's product name and version as its version block carries them: plain macros, so
// that the Windows resource script and the C++ sources share them.
#pragma once

#define VELTECF_PRODUCT_NAME "LIAISON/K"
#define VELTECF_PRODUCT_VERSION "1, 0, 0, 0"
#define VELTECF_VERSION_NUMBERS 1, 0, 0, 0
