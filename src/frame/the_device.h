// The one device object of the process, which the start-up loader builds and the frame's exports
// work on.
#pragma once

class UiDevice;

// Null before the first connection and after it is deleted.
extern UiDevice* TheDevice;
