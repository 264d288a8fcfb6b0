// Initial values of the process-wide settings.
#include "frame/settings.h"

// Defines the settings globals with constant initializers, so other files' static constructors
// already see these values.
UiDevice* TheDevice = nullptr;

int32_t LogMode = 0;
int32_t LogDaily = 0;
char DataPath[kDataPathSize] = "";
char ApiLogDirectory[kDataPathSize] = "";
int32_t TransportChoice = 0;
char LocalDrive = 'C';

int32_t g_windowSwitch1 = 1;
int32_t g_windowSwitch2 = 1;
uint8_t g_silentMode = 0;

int32_t SendAttempts = 3;
// Twelve seconds; changing it does not affect command contexts that already exist.
int32_t DefaultReplyTimeout = 12000;
uint8_t DsrTestEnabled = 0;
uint8_t CtsTestEnabled = 1;
int32_t SpyLogFlag = 0;
char WorkPath[kDataPathSize] = "";
uint8_t FastText = 0;
uint8_t UsbLink = 0;
char LibraryVersionText[kLibraryVersionTextSize] = "";
