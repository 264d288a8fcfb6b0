// ECF_GeraRegistrosCAT52MFD: the COTEPE file of one day. An MFD printer's memory images take
// the detail-tape route (the sibling library); a dot-matrix printer's capture files the RFD route.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "exports/export_shape.h"
#include "frame/printer_identity.h"
#include "frame/result_mapping.h"
#include "operations/fiscalfiles/sibling_fiscal_files.h"
#include "operations/operation_log.h"
#include "support/text_helpers.h"
#include "veltecf_call.h"

namespace {

// Compared with the two-digit model code only when no file is named: 50 and above take the RFD
// route, 49 and below go on to GeraRegistrosCAT52MFD.
constexpr int32_t kMatrixModelCodes = 50;

// The length test comes first, so a text shorter than the ending gives false and the pointer
// cannot start before the text.
bool EndsWithNoCase(const char* text, const char* end) {
  const size_t length = std::strlen(text);
  const size_t endLength = std::strlen(end);
  return length >= endLength && CompareNoCase(text + length - endLength, end) == 0;
}

void CallLine(const char* file, const char* date) {
  LogFormattedLine("função:  ECF_GeraRegistrosCAT52MFD(\"%s\",\"%s\")", ShownText(file), ShownText(date));
}

// The RFD route: a day of capture files, or a named capture file, made into its RFD file.
int32_t RfdRoute(const char* file, const char* date) {
  CallLine(file, date);
  const Cat52RfdRoute& route = CurrentCat52RfdRoute();
  // Case-sensitive and by prefix: a missing name, or one starting with RFD.BIN, leaves the choice
  // of capture file to the date, which then becomes required.
  if (file == nullptr || file[0] == '\0' || std::strncmp(file, "RFD.BIN", 7) == 0) {
    if (date == nullptr || date[0] == '\0') {
      LogTextLine("ERRO:  CODIGO 3  = ECF matricial conectado - sem nome do arquivo e sem data");
      return LeaveApiCall(-2);
    }
    char digits[16] = {};
    size_t count = 0;
    // Reads at most 12 characters and keeps the first eight digits, so separators drop out:
    // "05/03/2024" gives 05032024.
    for (size_t i = 0; i < 12 && date[i] != '\0'; ++i)
      if (std::isdigit(static_cast<unsigned char>(date[i])) && count < 8) digits[count++] = date[i];
    if (count == 8) {
      // 05032024 becomes 050324: the three bytes moved are the last two year digits and the NUL.
      // Source and target share index 6, hence memmove.
      std::memmove(digits + 4, digits + 6, 3);  // DDMMYYYY becomes DDMMYY
      count = 6;
    } else if (count != 6) {
      LogTextLine("ERRO:  CODIGO 177  = DATA INVÁLIDA");
      return LeaveApiCall(-2);
    }
    digits[6] = '\0';
    LastReturn = route.processLatestCaptureFile(1, digits);
    if (LastReturn > 0) return LeaveApiCall(1);
    LogTextLine("ERRO: MOVIMENTO RFD NÃO ENCONTRADO !!");
    return LeaveApiCall(-8);
  }
  const char* slash = std::strrchr(file, '\\');
  // Without a backslash a drive prefix is skipped, so C:RFD1.BIN is tested as RFD1.BIN; the
  // operation still receives the whole path.
  const char* base = slash != nullptr ? slash + 1 : (file[0] != '\0' && file[1] == ':' ? file + 2 : file);
  if (std::strlen(base) <= 3 || std::strncmp(base, "RFD", 3) != 0) {
    LogTextLine("ERRO:  CODIGO 3  = arquivo não é RFD");
    return LeaveApiCall(-8);
  }
  LastReturn = route.processCaptureFile(file);
  if (LastReturn > 0) return LeaveApiCall(1);
  LogTextLine("ERRO NA GERAÇÃO DO ARQUIVO RFD !!");
  return LeaveApiCall(-8);
}

}  // namespace

extern "C" int32_t VELTECF_CALL ECF_GeraRegistrosCAT52MFD(const char* file, const char* date) noexcept {
  // True while the lock is held and no leave step has taken over. The handler calls
  // LeaveFailedExport only then, so a call that was refused, or has already left, is not left
  // again.
  bool entered = false;
  try {
    const ExportEntry& row = RowOf(ExportRow::kECF_GeraRegistrosCAT52MFD);
    const ExportArgument arguments[] = {TextArgument(file), TextArgument(date)};
    const bool named = file != nullptr && file[0] != '\0';
    bool gatePassed = TakeExportGate(row) != 0;
    if (!gatePassed) {
      // Refused with a file name: the work goes on under the lock alone, without the printer.
      if (!named || AcquireApiSemaphore() == 0) return ReturnExportNotExecuted(row, arguments, 2);
    }
    entered = true;
    LastReturn = 0;
    // Stays 0 when the gate refused; such a call has a file name, and the code is consulted only
    // without one.
    int32_t modelCode = 0;
    if (gatePassed) {
      char record[kStatusRecordLength + 8] = {};
      if (QueryStatusRecord(0, record) < 1) {
        entered = false;
        return LeaveApiCall(0);
      }
      // Two ASCII digits at offsets 2 and 3: '5' and '1' give 51.
      modelCode = (record[2] - '0') * 10 + (record[3] - '0');
    }
    if (named) {
      if (std::strlen(file) < 6) {
        CallLine(file, date);
        LogTextLine("ERRO:  CODIGO 3  = nome do arquivo inválido");
        entered = false;
        return LeaveApiCall(-8);
      }
      if (EndsWithNoCase(file, ".BIN")) {
        entered = false;
        return RfdRoute(file, date);
      }
      if (!EndsWithNoCase(file, ".MF")) {
        CallLine(file, date);
        LogTextLine("ERRO:  CODIGO 3  = tipo de arquivo inválido");
        entered = false;
        return LeaveApiCall(-8);
      }
    } else if (modelCode >= kMatrixModelCodes) {
      entered = false;
      return RfdRoute(file, date);
    }
    // Only a name ending in .MF gets this far, so this catches one like RFD.BIN.MF, which RfdRoute
    // then handles by date.
    if (named && std::strncmp(file, "RFD.BIN", 7) == 0) {
      entered = false;
      return RfdRoute(file, date);
    }
    LastReturn = GeraRegistrosCAT52MFD(file, date);
    entered = false;
    return LeaveApiCall(LastReturn);
  } catch (...) {
    return entered ? LeaveFailedExport() : 0;
  }
}
