// The device's calls into the sibling library: the configuration record filled before each call,
// the option-word adjustment, and the bracket that lends the printer's port to the library.
#pragma once
#include <cstdint>

class DeviceFacade;

// Result of a call that cannot reach the library: it is not loaded, or the device thread kept the
// worker semaphore for the whole wait.
constexpr int16_t kSiblingUnavailable = -400;
// How long a call waits for the worker semaphore, and the keep-alive restarted after it, ms.
constexpr uint32_t kSiblingSemaphoreWaitMs = 30000;
constexpr uint32_t kSiblingKeepAliveMs = 30000;
// Bit added to the options of a capture.
constexpr int32_t kCaptureOptionBit = 0x4000;
// Bits added to the COTEPE options when files without movement are asked for.
constexpr int32_t kCotepeWithoutMovementBits = 0x18;
// Size of the SINTEGRA identification record handed to the library.
constexpr int kSintegraIdentificationSize = 391;

// Positions of the configuration record that this side writes before each call.
constexpr int kSiblingConfigDirectory = 0;
constexpr int kSiblingConfigDirectoryLength = 259;
constexpr int kSiblingConfigFabrication = 260;
constexpr int kSiblingConfigMemoryNumber = 282;
constexpr int kSiblingConfigNumberSize = 22;
constexpr int kSiblingConfigPort = 304;   // u16
constexpr int kSiblingConfigSpeed = 306;  // u32, baud

// The library's option word for the device: its low 16 bits, without the text-encoding bits
// (0x380) when the device has no application encoding name.
uint32_t AdjustTextOptions(DeviceFacade& device, uint32_t options);

// Writes the fabrication number, memory number, directory, speed and port into the library's
// configuration record and hands it to the library; nothing when the library is not loaded.
void PassSiblingParameters(DeviceFacade& device);

// The facade's sibling-library operations. Each that talks to the printer returns -400 when the
// library is not loaded or the worker semaphore stays taken for 30000 ms; otherwise the
// library's own 16-bit code (0 success).

// The library's version; 0 when not loaded.
int16_t SiblingDVMFDVersao(DeviceFacade& device);
// The SINTEGRA file of a period. A null identification takes the parameter set's; the copy
// handed on has its texts in ISO-8859-1, and the mode word passes through AdjustTextOptions.
int16_t SiblingArquivoSINTEGRA(DeviceFacade& device, const char* output, const char* periodStart,
                               const char* periodEnd, const void* identification, int32_t selection,
                               int32_t mode, const char* listFile, const char* text, int32_t reserved1,
                               int32_t reserved2, int32_t reserved3);
// Stops a SINTEGRA generation under way; only the spy log is closed around it. 0 when the
// library is not loaded.
int16_t SiblingInterromperGeracaoArquivoSINTEGRA(DeviceFacade& device);
// Has the library capture a memory of the printer (1 detail tape, 2 fiscal memory, 4 basic
// software) into a file whose name it leaves in the buffer; 0x4000 is added to the options.
int16_t SiblingCapturarDispositivo(DeviceFacade& device, int32_t kind, int32_t options, char* nameBuffer,
                                   int32_t bufferSize, int32_t timeoutMs, int32_t reserved1,
                                   int32_t reserved2);
// The detail-tape reading of an image between two dates or COOs into a file.
int16_t SiblingReproduzirFitaDetalhe(DeviceFacade& device, const char* image, const char* output,
                                     const char* start, const char* end, int32_t flags, int32_t reserved1,
                                     int32_t reserved2);
// The identification held in a memory-image or information file, described in the buffer; the
// spy log stays open.
int16_t SiblingExtrairInformacoesECF(DeviceFacade& device, const char* fileName, char* buffer,
                                     int32_t bufferSize);
// The fiscal-memory reading of an image, reductions or dates first to last.
int16_t SiblingReproduzirLeituraMemoriaFiscal(DeviceFacade& device, const char* image, const char* output,
                                              const char* first, const char* last, int32_t kind,
                                              int32_t flags, int32_t reserved1, int32_t reserved2);
// The goods and services table of a range.
int16_t SiblingTabelaMercadoriasServicos(DeviceFacade& device, const char* destination, const char* rangeStart,
                                         const char* rangeEnd, int32_t options, int32_t reserved1,
                                         int32_t reserved2);
// The electronic COTEPE file; 0x18 is added to the options when CotepeWithoutMovement is set.
int16_t SiblingArquivoEletronicoCOTEPE(DeviceFacade& device, const char* input1, const char* input2,
                                       const char* output, const char* rangeStart, const char* rangeEnd,
                                       int32_t options);
// The SPED records of a range; -400 as well when the library lacks the entry.
int16_t SiblingArquivoSPED(DeviceFacade& device, const char* detailImage, const char* output,
                           const char* rangeStart, const char* rangeEnd, const void* parameters,
                           int32_t parameterSize, int32_t options, int32_t reserved1, int32_t reserved2);
