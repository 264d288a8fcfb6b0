// The one device object of the process.
#include "frame/the_device.h"

UiDevice* TheDevice = nullptr;
