// The memory-image lookup: the identification read by the sibling library, then three folders.
#include "operations/fiscalfiles/memory_image_lookup.h"

#include <cctype>
#include <cstring>
#include <string>

#include "device/device_facade.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "operations/operation_log.h"
#include "platform/files.h"
#include "records/records_lock.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Finds the detail-tape image that matches a given file by comparing fabrication numbers instead
// of relying on file names. The sibling library describes the input file in a fixed-size record,
// and the connected printer's data fills that record when the file cannot be read. The number in
// the record names the first folder searched and is compared again with the number inside the
// image found. Up to three folders are tried in turn, and the number of the successful try is the
// result, so callers can tell where the image came from.
constexpr int16_t kInformationFileRead = 2;
constexpr int16_t kDetailImageRead = 1;
constexpr int kTries = 3;
constexpr char kImagePattern[] = "MFDDV*.MFD";
constexpr char kNotFoundText[] = "****ERRO CODIGO 3 - ARQUIVO INF. NAO ENCONTRADO OU NÃO É MEMÓRIA FISCAL";

// A fabrication number without its last character when that is not a digit.
std::string WithoutLastNonDigit(const char* text, size_t width) {
  std::string number(text, strnlen(text, width));
  // At most one character is dropped: "AB123X" becomes "AB123", while "12XY" becomes "12X". Both
  // numbers compared later pass through here, so a final letter present in only one of them does
  // not prevent a match.
  if (!number.empty() && !std::isdigit(static_cast<unsigned char>(number.back()))) number.pop_back();
  return number;
}

bool IsRelative(const char* name) {
  return !(name[0] != '\0' && name[1] == ':') && name[0] != '\\';
}

// The connected printer's fabrication number and model as the identification record holds them.
void PrinterInformation(char* information) {
  std::memset(information, 0, kImageInformationSize);
  DeviceFacade* device = frame_device::Device();
  if (device == nullptr || device->block == nullptr) return;
  RecordsHold records;
  const IdentificationRecord& id = device->block->identification;
  CopyBounded(information + kInformationFabricationAt, id.fabricationNumber, kInformationFabricationSize - 1);
  char model[sizeof id.modelName + 1] = {};
  CopyBounded(model, id.modelName, static_cast<int32_t>(sizeof id.modelName));
  const size_t length = std::strlen(model);
  // The suffix field starts directly after the nine model characters (400 + 9 = 409), so no NUL is
  // written between them. A longer name continues in the suffix with up to four more characters.
  std::memcpy(information + kInformationModelAt, model, length < 9 ? length : 9);
  if (length > 9) CopyBounded(information + kInformationSuffixAt, model + 9, 4);
}

std::string WithSeparator(std::string directory) {
  if (!directory.empty() && directory.back() != '\\') directory += '\\';
  return directory;
}

}  // namespace

int32_t LocateMemoryImage(int32_t* modelCode, char* fabricationNumber, const char* inputFile,
                          char* directory) {
  if (modelCode != nullptr) *modelCode = 0;
  if (fabricationNumber != nullptr) fabricationNumber[0] = '\0';
  if (directory != nullptr) directory[0] = '\0';
  LastError = 0;
  DeviceFacade* device = frame_device::Device();
  if (inputFile != nullptr && inputFile[0] != '\0' && device != nullptr) {
    char information[kImageInformationSize] = {};
    int16_t read = device->ExtrairInformacoesECF(inputFile, information, kImageInformationSize);
    if (read != kInformationFileRead && IsRelative(inputFile)) {
      char onDriveC[300];
      FormatText(onDriveC, sizeof onDriveC, "c:\\%.256s", inputFile);
      // Cleared so that nothing left by the failed first read mixes with the answer for the name
      // in the root of drive C.
      std::memset(information, 0, sizeof information);
      read = device->ExtrairInformacoesECF(onDriveC, information, kImageInformationSize);
    }
    if (read != kInformationFileRead) PrinterInformation(information);
    if (modelCode != nullptr) *modelCode = ModelCodeOfRecord(information);
    const std::string number =
        WithoutLastNonDigit(information + kInformationFabricationAt, kInformationFabricationSize - 1);
    if (fabricationNumber != nullptr)
      CopyBounded(fabricationNumber, number.c_str(), kLocatedFabricationSize - 1);

    std::string folder = WithSeparator(Settings().paths.mfdDataPath) + number;
    for (int attempt = 1; attempt <= kTries; ++attempt) {
      folder = WithSeparator(folder);
      // A folder that is not known (no capture yet) is not searched: never the current one.
      std::vector<platform::FoundFile> found;
      if (!folder.empty()) found = platform::FindFiles((folder + kImagePattern).c_str());
      // Only the first match of a folder is examined. If it belongs to another printer, the folder
      // counts as a miss and the next one is tried.
      if (!found.empty()) {
        const std::string image = folder + found.front().name;
        char imageInformation[kImageInformationSize] = {};
        if (device->ExtrairInformacoesECF(image.c_str(), imageInformation, kImageInformationSize) ==
                kDetailImageRead &&
            WithoutLastNonDigit(imageInformation + kInformationFabricationAt,
                                kInformationFabricationSize - 1) == number) {
          if (directory != nullptr) CopyBounded(directory, image.c_str(), kLocatedPathSize - 1);
          return attempt;
        }
      }
      LastError = 0;
      // A miss after try 1 leads to the folder of the last captured image, and a miss after try 2
      // to the folder of the input file.
      folder = DirectoryPart(attempt == 1 ? DocumentData.detailImageName : inputFile);
    }
  }
  // Also reached with a null or empty input name or without a device. The model code and
  // fabrication number stay filled in when they were already determined.
  LogTextLine(kNotFoundText);
  LastError = -2;
  if (directory != nullptr) directory[0] = '\0';
  return FinishQuery(-8);
}
