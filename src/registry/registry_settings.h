// Registry settings store: the library's settings kept as text values of one machine-wide key,
// the primitive reads, writes and deletions, the load and write-back of every value, the check of
// a directory path, and the four flags the start-up loader reads before VELTRANOX.INI.
#pragma once
#include <cstdint>

// The key under the machine-wide root.
constexpr char kRegistrySettingsKey[] = "Software\\DUVRA\\ECF\\LIAISON/K";
// Text of the key's unnamed value, set with every write.
constexpr char kRegistryKeyDescription[] = "Parâmetros da DLL/ECF";

// Value labels, in the order in which ApplyRegistrySettings reads and writes them.
constexpr char kRegPath[] = "Path:";
constexpr char kRegPathMfd[] = "PathMFD (Se for consolidar usar dir da REDE):";
constexpr char kRegDaylightSaving[] = "Verão (Sim/Não):";
constexpr char kRegLog[] = "Log (Sim/Não):";
constexpr char kRegSpy[] = "Espiao (Sim/Não):";
constexpr char kRegDailyLog[] = "Log Diario (Sim/Não):";
constexpr char kRegAutoZ[] = "ZAutomático (Sim/Não):";
constexpr char kRegApplicationId[] = "ID Aplicativo:";
constexpr char kRegCupomMania[] = "Cupom MANIA (Sim/Não/2):";
constexpr char kRegCupomManiaOld[] = "Cupom MANIA (Sim/Não):";
constexpr char kRegCupomManiaText[] = "Mensagem Cupom Mania:";
constexpr char kRegMinasLegal[] = "Minas Legal (Sim/Não):";
constexpr char kRegMinasLegalText[] = "Mensagem Minas Legal:";
constexpr char kRegParaibaLegal[] = "Paraiba Legal (Sim/Não):";
constexpr char kRegParaibaLegalOld[] = "Paraiba Legal (Sim/Não/2):";
constexpr char kRegParaibaLegalText[] = "Mensagem Paraiba Legal:";
constexpr char kRegNotaLegal[] = "NOTA Legal (Sim/Não):";
constexpr char kRegParanaLegal[] = "Paraná Legal (Sim/Não):";
constexpr char kRegParanaLegalText[] = "Mensagem Paraná Legal:";
constexpr char kRegSignWithEad[] = "Assinar EAD (Sim/Não):";
constexpr char kRegRfd[] = "RFD (Sim/Não):";
constexpr char kRegSpeed115200[] = "Velocidade 115200 (Sim/Não):";
constexpr char kRegDrawer[] = "Gaveta (Sim/Não):";
constexpr char kRegDrawerControl[] = "Controla Gaveta (Sim/Não):";
constexpr char kRegFastText[] = "Texto Rápido (Sim/Não):";
constexpr char kRegConnectBack[] = "Conecta Back (Sim/Não):";

// Reads the value into buffer (size + 1 bytes; at most size - 1 characters are accepted, a
// NUL ends the text at position size at the latest). False, with an empty buffer, when the key
// cannot be opened or the value is absent or longer. The key is opened for reading only.
bool ReadRegistryValue(const char* label, char* buffer, int32_t size);
// Creates the key when needed and writes the text as the label's value and the description as
// the key's unnamed value; true when both were written.
bool WriteRegistryValue(const char* label, const char* text);
// True when the value was deleted.
bool DeleteRegistryValue(const char* label);

// Loads every stored value into the run-time settings, then writes every setting back. The log
// lines of one value are written only when label is null or names that value. True when every
// write succeeded. Needs the device object (TheDevice) for the parameter file, the application
// identification and the device's data directory; without it those steps are left out.
bool ApplyRegistrySettings(const char* label);

// True when a file can be created, opened again and deleted in the directory (1 to 259
// characters, none of < > | " * ? and a colon only after a drive letter; its directories are
// created). The probe file gets a name of its own, created
// exclusively, so that no file of the user is ever touched.
bool ValidateWorkPath(const char* directory);

// 1 when the value is on ('S', 's' or '1' first), 0 when it holds anything else, -1 when it is
// absent, empty or longer than three characters.
int32_t RegistryLogFlag();
int32_t RegistrySpyFlag();
int32_t RegistryDailyLogFlag();
int32_t RegistrySpeedFlag();
