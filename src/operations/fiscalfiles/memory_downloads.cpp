// Memory downloads and the older Sintegra report.
#include "operations/fiscalfiles/memory_downloads.h"

#include <cstring>
#include <string>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/frame_device.h"
#include "frame/result_mapping.h"
#include "operations/fiscalfiles/memory_image_lookup.h"
#include "operations/fiscalfiles/sibling_fiscal_files.h"
#include "operations/fiscalfiles/sibling_results.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Produces text readings of the printer's detail memory and fiscal memory, and passes an older
// Sintegra request on to ArquivoSintegra2004MFD. The three memory exports clear LastError, log the
// call, and let Refused and the argument checks end it early. They then obtain a binary image,
// have the device library turn it into text, and map the library's code to a result through
// FinishQuery. LastError is shared by these steps, so the order in which it is cleared, tested and
// set matters.
constexpr int32_t kPathSize = 1024;
constexpr int32_t kPeriodSize = 64;
constexpr int32_t kEadSignBit = 512;
constexpr char kDefaultStart[] = "01/01/2005";
constexpr int32_t kSimulatorRefusal = 405;
constexpr int32_t kOlderSintegraKindBit = 256;
constexpr char kReadingFailed[] = "Falha na geracao da leitura texto -  entrada: %s     saida: %s";

bool Empty(const char* text) {
  return text == nullptr || text[0] == '\0';
}

// The refusals of every export here after its call line: a dot-matrix printer and the simulator.
// True when refused, with *result set.
bool Refused(const char* exportName, int32_t* result) {
  // A refusal sets LastError and *result and bypasses FinishQuery, so the caller returns *result
  // at once: -30 for a dot-matrix printer, -8 for the simulator. When nothing is refused, *result
  // stays untouched.
  if (IsMatrixPrinter()) {
    LogFormattedLine("função:  %s(...) inválida no ECF MATRICIAL", exportName);
    LastError = kNotOffered;
    *result = -30;
    return true;
  }
  if (RejectOnSimulator(0)) {
    LogFormattedLine("função:  %s(...) O SIMULADOR NÃO PERMITE ESTE RECURSO", exportName);
    LastError = kSimulatorRefusal;
    *result = -8;
    return true;
  }
  return false;
}

// Position counts from 1 in the argument list of the export that was called, since it appears in
// the log line. The call yields FinishQuery(-2) with LastError at -4.
int32_t RefuseArgument(int32_t position) {
  LogFormattedLine("ERRO: Argumento %d = NÃO PODE SER NULL ou vazio", position);
  LastError = -4;
  return FinishQuery(-2);
}

// The printer's movement date text dd/mm/yyyy (the clock record's date before any movement).
std::string MovementDateText() {
  // The lengths are bounded because the field may be full without a NUL. From the clock text the
  // first ten characters, the date part, are taken. Without a device or its block the text is
  // empty, and so is the period end built from it.
  if (MovementDate[0] != '\0') return std::string(MovementDate, strnlen(MovementDate, sizeof MovementDate));
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->block == nullptr) return std::string();
  const char* clock = device->block->clock.dateTime;
  return std::string(clock, strnlen(clock, 10));
}

// The period of a reading: by date (type '1'), by COO ('2') or the whole memory. False (after
// the refusal) when a required bound is missing.
bool ReadingPeriod(const char* type, const char* start, const char* end, int32_t startPosition, char* first,
                   char* last, int32_t* refusal) {
  // The first character of type decides, and anything but '1' or '2', an empty text included,
  // selects the whole memory. A null bound is refused here, while an empty one passes. DownloadMFD
  // gives startPosition 3, so a missing end is reported as argument 4; FormatoDadosMFD gives 5 and
  // reports 6.
  if (type[0] == '1' || type[0] == '2') {
    if (start == nullptr) {
      *refusal = RefuseArgument(startPosition);
      return false;
    }
    if (end == nullptr) {
      *refusal = RefuseArgument(startPosition + 1);
      return false;
    }
    if (type[0] == '1') {
      // Dates are brought to dd/mm/yyyy first; COO numbers in the other branch are copied as they
      // stand.
      DownloadPeriodText(first, kPeriodSize, start);
      DownloadPeriodText(last, kPeriodSize, end);
    } else {
      CopyBounded(first, start, kPeriodSize - 1);
      CopyBounded(last, end, kPeriodSize - 1);
    }
    return true;
  }
  CopyBounded(first, kDefaultStart, kPeriodSize - 1);
  CopyBounded(last, MovementDateText().c_str(), kPeriodSize - 1);
  return true;
}

void KeepDocumentDataName(char (&field)[260], const char* name) {
  // The store step is handed the full 260 bytes, whatever the size of the caller's buffer, so the
  // name goes through a zeroed copy of that size. At most 259 characters of it are taken.
  char kept[260] = {};
  CopyBounded(kept, name, static_cast<int32_t>(sizeof kept) - 1);
  StoreDocumentDataField(kept, static_cast<int32_t>(sizeof kept), field);
}

// The common end of a reading: the library's code mapped, its failure logged.
int32_t ReadingEnd(int32_t code, const char* image, const char* output, const char* doneFormat) {
  // LastError holds the library's raw code while ReportSiblingResult runs and is then replaced: -1
  // if the mapped result is positive, kCodePortError otherwise. On success it stays 0. doneFormat
  // must contain exactly one %s, for the output path.
  LastError = code;
  if (code != 0) {
    LogFormattedLine(kReadingFailed, image, output);
    const int32_t r = ReportSiblingResult(code);
    LastError = r > 0 ? -1 : kCodePortError;
    return FinishQuery(r);
  }
  LogFormattedLine(doneFormat, output);
  return FinishQuery(1);
}

}  // namespace

// A name with a drive ("C:\x.txt") or a leading backslash is used as given; others go under the
// data path, with a backslash added if that lacks one. "x.txt" with data path "C:\dados" gives
// "C:\dados\x.txt". A null name gives the folder alone.
void DownloadOutputPath(char* path, int32_t size, const char* name) {
  if (name == nullptr) name = "";
  if ((name[0] != '\0' && name[1] == ':') || name[0] == '\\') {
    FormatText(path, size, "%.512s", name);
    return;
  }
  const char* data = Settings().paths.dataPath;
  const size_t length = std::strlen(data);
  const char* separator = length > 0 && data[length - 1] != '\\' ? "\\" : "";
  char directory[kPathSize];
  FormatText(directory, sizeof directory, "%s%s", data, separator);
  FormatText(path, size, "%s%.256s", directory, name);
}

void DownloadPeriodText(char* text, int32_t size, const char* date) {
  if (date == nullptr) date = "";
  const size_t length = std::strlen(date);
  if (length == 6) {
    // Two-digit years are placed in the 2000s: "150324" becomes "15/03/2024".
    FormatText(text, size, "%2.2s/%2.2s/20%s", date, date + 2, date + 4);
  } else if (length == 7) {
    // The year's three digits after "2": "0101015" is 01/01/2015.
    FormatText(text, size, "%2.2s/%2.2s/2%s", date, date + 2, date + 4);
  } else {
    CopyBounded(text, date, size - 1);
  }
}

// Read from the settings at call time and passed to the device library among its reading
// arguments, so a changed signing option applies from the next export.
int32_t EadFlag() {
  return Settings().options.signWithEad != 0 ? kEadSignBit : 0;
}

int32_t DownloadMFD(const char* file, const char* type, const char* start, const char* end,
                    const char* user) {
  LastError = 0;
  const int32_t ead = EadFlag();
  LogFormattedLine("função:  ECF_DownloadMFD(\"%s\",\"%c\",\"%.10s\",\"%.10s\",\"%c\")", ShownText(file),
                   type != nullptr && type[0] != '\0' ? type[0] : ' ', ShownText(start), ShownText(end),
                   !Empty(user) ? user[0] : ' ');
  int32_t result = 0;
  if (Refused("ECF_DownloadMFD", &result)) return result;
  if (Empty(file)) return RefuseArgument(1);
  // Null is refused but an empty type is accepted and reads the whole memory. FormatoDadosMFD
  // refuses both.
  if (type == nullptr) return RefuseArgument(2);
  char first[kPeriodSize] = {};
  char last[kPeriodSize] = {};
  if (!ReadingPeriod(type, start, end, 3, first, last, &result)) return result;
  // Placed after the argument checks, so a refused call returns before any document is closed or
  // any memory captured.
  CloseOpenDocument();
  char output[kPathSize];
  DownloadOutputPath(output, sizeof output, file);
  char image[kImageNameSize] = {};
  // Just the low byte of the capture's answer is tested, and 1 means success. A LastError left by
  // the capture is kept; -1 stands in when there is none.
  if ((CaptureDetailMemory(image, kImageNameSize) & 0xFF) != 1) {
    if (LastError == 0) LastError = -1;
    return FinishQuery(0);
  }
  // FormatoDadosMFD later starts its own capture from the detailImageName kept here.
  KeepDocumentDataName(DocumentData.detailImageName, image);
  KeepDocumentDataName(DocumentData.downloadOutputName, output);
  const int16_t code = frame_device::Device()->ReproduzirFitaDetalhe(image, output, first, last, ead, 0, 0);
  return ReadingEnd(code, image, output, "função:  ECF_DownloadMFD() - dados TXT gerados no arquivo \"%s\")");
}

// Leaves two files: the binary image copied to the requested path, and a text reading made from
// the captured image under a .TXT name derived from that path.
int32_t DownloadMF(const char* file) {
  LastError = 0;
  LogFormattedLine("função:  ECF_DownloadMF(\"%s\")", ShownText(file));
  int32_t result = 0;
  if (Refused("ECF_DownloadMF", &result)) return result;
  if (Empty(file)) {
    LogTextLine("ERRO: ARQUIVO NÃO PODE SER NULL ou vazio");
    LastError = -4;
    return FinishQuery(-2);
  }
  CloseOpenDocument();
  char output[kPathSize];
  DownloadOutputPath(output, sizeof output, file);
  char image[kImageNameSize] = {};
  if ((CaptureFiscalMemory(image, kImageNameSize) & 0xFF) != 1) {
    if (LastError == 0) LastError = -1;
    return FinishQuery(0);
  }
  CreatePathDirectories(output);
  platform::FileCopyTo(image, output, false);
  LogFormattedLine("função:  ECF_DownloadMF- arquivo binário copiado=( \"%s\")", output);
  // The text file: the extension of the file name replaced (a '.' of a folder is none).
  std::string text(output);
  // The name starts after the last '\' or ':', and a dot counts as an extension only beyond its
  // first character. "C:\d\mf.bin" gives "C:\d\mf.TXT", "C:\d.v1\mf" gives "C:\d.v1\mf.TXT", and
  // "C:\d\mf.txt" ends as "C:\d\mf.txt.TXT", so the binary copy is not overwritten.
  const size_t nameAt = text.find_last_of("\\:") == std::string::npos ? 0 : text.find_last_of("\\:") + 1;
  const size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot > nameAt) {
    text = text.substr(0, dot + 1) + "TXT";
  } else {
    text += ".TXT";
  }
  // An output that already ends in .TXT keeps its text reading under a name of its own.
  if (CompareNoCase(text.c_str(), output) == 0) text = std::string(output) + ".TXT";
  // The bounds are fixed because this export takes no period from its caller.
  const int16_t code = frame_device::Device()->ReproduzirLeituraMemoriaFiscal(image, text.c_str(), "0001",
                                                                              "9999", 1, EadFlag(), 0, 0);
  return ReadingEnd(code, image, text.c_str(), "função:  ECF_DownloadMF - arquivo texto gerado=(\"%s\")");
}

// Works from an image file the caller names, or captures the detail memory when input is empty or
// not located, which is why argument 1 is never refused. The format must be present but, like
// user, is otherwise just logged.
int32_t FormatoDadosMFD(const char* input, const char* output, const char* format, const char* type,
                        const char* start, const char* end, const char* user) {
  LastError = 0;
  const int32_t ead = EadFlag();
  LogFormattedLine("função:  ECF_FormatoDadosMFD(\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\"%s\")",
                   ShownText(input), ShownText(output), ShownText(format), ShownText(type), ShownText(start),
                   ShownText(end), ShownText(user));
  int32_t result = 0;
  if (Refused("ECF_FormatoDadosMFD", &result)) return result;
  if (Empty(output)) return RefuseArgument(2);
  if (Empty(format)) return RefuseArgument(3);
  if (Empty(type)) return RefuseArgument(4);
  char first[kPeriodSize] = {};
  char last[kPeriodSize] = {};
  if (!ReadingPeriod(type, start, end, 5, first, last, &result)) return result;

  char image[kLocatedPathSize] = {};
  bool located = false;
  if (!Empty(input)) {
    int32_t model = 0;
    char fabrication[kLocatedFabricationSize];
    // An answer of 3 is the one accepted as found; image then holds the path to read. Any other
    // answer falls through to the capture.
    located = LocateMemoryImage(&model, fabrication, input, image) == 3;
  }
  if (!located) {
    // Overwrites whatever the lookup left in image with the kept name before the capture receives
    // it.
    CopyBounded(image, DocumentData.detailImageName, kLocatedPathSize - 1);
    if ((CaptureDetailMemory(image, kLocatedPathSize) & 0xFF) != 1) {
      LogTextLine("ERRO NA CAPTURA DO ARQUIVO BINÁRIO");
      LastError = -4;
      return FinishQuery(0);
    }
  }
  // Clears any code the lookup or capture left behind, so that LastError reflects this reading
  // alone.
  LastError = 0;
  char path[kPathSize];
  DownloadOutputPath(path, sizeof path, output);
  const int16_t code = frame_device::Device()->ReproduzirFitaDetalhe(image, path, first, last, ead, 0, 0);
  // The same mapping as in ReadingEnd, spelled out because a successful reading still has a copy
  // to make before FinishQuery.
  LastError = code;
  if (code != 0) {
    LogFormattedLine(kReadingFailed, image, path);
    const int32_t r = ReportSiblingResult(code);
    LastError = r > 0 ? -1 : kCodePortError;
    return FinishQuery(r);
  }
  LogFormattedLine("função:   dados TXT gerados no arquivo \"%s\")", path);
  if (located) {
    // The text is also placed in the image's folder: image "D:\m\a.bin" and path "C:\dados\r.txt"
    // give "D:\m\r.txt". The join adds no separator, so DirectoryPart has to supply it.
    std::string beside = std::string(DirectoryPart(image)) + FileNamePart(path);
    platform::FileCopyTo(path, beside.c_str(), false);
  }
  return FinishQuery(1);
}

int32_t RelatorioSintegraMFD(int32_t kind, const char* file, const char* month, const char* year,
                             const char* companyName, const char* address, const char* number,
                             const char* complement, const char* district, const char* city,
                             const char* postalCode, const char* phone, const char* fax,
                             const char* contact) {
  LogCallLine(
      "função:  "
      "ECF_RelatorioSintegraMFD(%d,\"%.500s\",\"%.5s\",\"%.4s\",\"%.35s\",\"%.34s\",\"%.5s\",\"%.22s\","
      "\"%.15s\",\"%.30s\",\"%.8s\",\"%.12s\",\"%.10s\",\"%.18s\")",
      kind, ShownText(file), ShownText(month), ShownText(year), ShownText(companyName), ShownText(address),
      ShownText(number), ShownText(complement), ShownText(district), ShownText(city), ShownText(postalCode),
      ShownText(phone), ShownText(fax), ShownText(contact));
  int32_t result = 0;
  if (Refused("ECF_RelatorioSintegraMFD", &result)) return result;
  // The state code is taken out of the city's text.
  char town[kStateTextMax + 1] = {};
  // FindStateCode needs a writable text, hence a local copy of at most 30 characters. This copy,
  // not the caller's city, is what goes on to the export.
  CopyBounded(town, city != nullptr ? city : "", 30);
  char state[3] = {};
  FindStateCode(1, state, town);
  // The call line is already logged, so logging is muted around the inner export. The earlier
  // value is put back rather than 0, which leaves a caller that had muted the log still muted.
  const uint8_t muted = MuteCallLog;
  MuteCallLog = 1;
  // The added bit marks the request as the older kind: kind 1 is passed as 257. The inner result
  // is returned unchanged, with no FinishQuery here.
  result =
      ArquivoSintegra2004MFD(kind | kOlderSintegraKindBit, file, month, year, "", "", companyName, address,
                             number, complement, district, town, state, postalCode, phone, fax, contact);
  MuteCallLog = muted;
  return result;
}
