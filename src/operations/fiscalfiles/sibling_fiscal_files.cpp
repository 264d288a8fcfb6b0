// The fiscal files of the sibling library: checks, option words, the memory images found or
// captured, one retry with fresh images for the library's lower codes, and the common end.
#include "operations/fiscalfiles/sibling_fiscal_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/device_facade.h"
#include "fiscalfiles/rfd_check.h"
#include "fiscalfiles/zreport_data_files.h"
#include "frame/connection_supervision.h"
#include "frame/device_snapshots.h"
#include "frame/frame_device.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/fiscalfiles/memory_downloads.h"
#include "operations/fiscalfiles/memory_image_lookup.h"
#include "operations/fiscalfiles/rfd_after_z.h"
#include "operations/fiscalfiles/sibling_results.h"
#include "operations/operation_log.h"
#include "operations/sale/sale_document_core.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/text_helpers.h"

namespace {

// Checks the caller's arguments, turns them into the sibling library's option words and texts, and
// has the library write the fiscal files. Memory images come from the caller, from
// LocateMemoryImage or from a capture on the connected printer, and DocumentData keeps the name of
// the last detail-tape image. Some operations repeat a failed generation once with freshly
// captured images. Library codes end in CommonEnd, which sets the final LastError and result,
// while refused arguments end in Refuse. The last part connects these operations to the Z
// snapshot's rebuild and holds the replaceable RFD route.
constexpr int32_t kPathSize = 1024;
constexpr int32_t kFileNameLimit = 259;
constexpr int32_t kRangeSize = 16;  // 15 characters and a NUL
constexpr int32_t kSimulatorRefusal = 405;
constexpr int32_t kSiblingInBackground = -2;
constexpr int32_t kSintegraIdentificationSize = 391;

// Option bits.
constexpr int32_t kImageListBit = 0x0004;
constexpr int32_t kSevenCharacterRangeBit = 0x0040;
constexpr int32_t kEadBit = 0x0200;
constexpr int32_t kSilentBit = 0x0800;
constexpr int32_t kReadFromPrinterMode = 0x4408;
constexpr int32_t kTableOptions = 0x4788;
constexpr int32_t kSintegraReadPrinterOption = 0x100;

constexpr char kNullArgument[] = "ERRO: CODIGO 4  =  ARGUMENTO NÃO PODE SER NULL";

// Builds the output name in GeraRegistrosCAT52MFD. It can be replaced through SetSefazNameBuilder,
// and a null builder makes that operation refuse.
SefazNameBuilder g_sefazName = &SefazNameOfPrinter;

bool Empty(const char* text) {
  return text == nullptr || text[0] == '\0';
}

int32_t SilentBit() {
  return Settings().windows.silentMode != 0 ? kSilentBit : 0;
}

int32_t EadBit() {
  return Settings().options.signWithEad != 0 ? kEadBit : 0;
}

DeviceFacade& Device() {
  return *frame_device::Device();
}

// LastError carries the specific reason while the result is a broader one: -2 unless the caller
// gives another value, such as -8 for a missing image.
int32_t Refuse(const char* text, int32_t lastError, int32_t value = -2) {
  LogTextLine(text);
  LastError = lastError;
  return FinishQuery(value);
}

// The common end: the library's code mapped; 1 becomes the command's OK end.
int32_t CommonEnd(int32_t code, bool sintegra = false, const char* output = nullptr) {
  const int32_t r = ReportSiblingResult(code);
  if (r == 1) {
    LastError = 0;
    if (sintegra) {
      LogFormattedLine("Arquivo gerado no diretório: %s", output);
      return FinishQuery(1);
    }
    LogTextLine(" ++ OK! ++ ");
    return FinishQuery(1);
  }
  if (sintegra) LogTextLine("- vide \"sintegra.log.\"");
  // Callers put the library's raw code into LastError before coming here. It is replaced by the
  // port error for a mapped result of 0 and by -4 for any other failure.
  LastError = r != 0 ? -4 : kCodePortError;
  return FinishQuery(r);
}

// A failed generation is repeated with fresh images below code 25; -2 (the work goes on in the
// background) is no failure.
bool Retried(int32_t code) {
  // Code 24 is repeated and code 25 is not. Negative codes other than -2 also lie below the limit
  // and are repeated.
  return code != 0 && code != kSiblingInBackground && code < kSiblingFinalCodes;
}

// The digits among the first 30 characters.
std::string DigitsOf(const char* text, size_t limit = 30) {
  std::string digits;
  // Separators drop out, so "05/03" gives "0503". A null text gives an empty result.
  for (size_t i = 0; text != nullptr && text[i] != '\0' && i < limit; ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i];
  return digits;
}

// A text of the identification: leading blanks removed, cut or blank-padded to width.
void PutPadded(char* field, const char* text, size_t width, bool skipLeadingBlanks) {
  if (text == nullptr) text = "";
  if (skipLeadingBlanks)
    while (*text == ' ') ++text;
  // The field gets no NUL of its own. It is filled to its full width, and the caller's zeroed
  // buffer supplies the byte after it.
  size_t length = strnlen(text, width);
  std::memcpy(field, text, length);
  std::memset(field + length, ' ', width - length);
}

bool AllBlank(const char* text) {
  // Only the first 80 characters are looked at, and an empty text counts as blank.
  for (size_t i = 0; i < 80 && text[i] != '\0'; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// The range texts of the readings. 0 when accepted; otherwise the refusal's result.
int32_t RangeTexts(const char* start, const char* end, char* first, char* last, bool* sevenCharacters) {
  // The length of the start text alone decides how both ends are read, so the two have to be given
  // in the same form.
  const size_t length = std::strlen(start);
  *sevenCharacters = false;
  // Up to four characters are passed on as they are, for example a reduction counter such as
  // "0123".
  if (length <= 4) {
    CopyBounded(first, start, kRangeSize - 1);
    CopyBounded(last, end, kRangeSize - 1);
    return 0;
  }
  if (length == 7) {
    *sevenCharacters = true;
    // The first of the seven characters is dropped, so "0123456" becomes "123456". An empty end
    // text stays empty, since skipping a character would go past its NUL.
    CopyBounded(first, start + 1, kRangeSize - 1);
    CopyBounded(last, end[0] != '\0' ? end + 1 : end, kRangeSize - 1);
    return 0;
  }
  char date[32];
  // Any other length has to be a date for both ends. The two ends leave different LastError
  // values, -52 and -53, so the caller can tell which one was refused.
  if (FormatSlashedDate(date, start) != 1) return Refuse("ERRO:  CODIGO 52  = DATA INICIAL INVÁLIDA", -52);
  CopyBounded(first, date, kRangeSize - 1);
  if (FormatSlashedDate(date, end) != 1) return Refuse("ERRO:  CODIGO 53  = DATA FINAL INVÁLIDA", -53);
  CopyBounded(last, date, kRangeSize - 1);
  return 0;
}

// Sintegra's period text from a month and a year text.
std::string PeriodText(const char* month, const char* year) {
  // A year of up to two characters gets "20" in front, so "24" becomes "2024". A longer one is
  // kept, cut to four characters.
  std::string y = std::strlen(year) > 2 ? std::string(year, strnlen(year, 4))
                                        : "20" + std::string(year, strnlen(year, 2));
  std::string digits = DigitsOf(month);
  if (digits.size() > 4) digits.resize(4);
  // Three digits are taken as a day without its leading zero: "503" with year "24" becomes "0503"
  // and then "05/03/2024". A month alone, "5", takes the last route and gives "05/2024".
  if (digits.size() == 3) digits = "0" + digits;
  if (digits.size() == 4) return digits.substr(0, 2) + "/" + digits.substr(2, 2) + "/" + y;
  std::string m(month, strnlen(month, 2));
  while (m.size() < 2) m = "0" + m;
  return m + "/" + y;
}

bool CopyBeside(const char* output, const char* image) {
  // The copy keeps the output's own file name and goes into the image's folder.
  std::string beside = std::string(DirectoryPart(image)) + FileNamePart(output);
  return platform::FileCopyTo(output, beside.c_str(), false);
}

}  // namespace

void SetSefazNameBuilder(SefazNameBuilder builder) {
  g_sefazName = builder;
}

// ---- Sintegra

int32_t ArquivoSintegra2004MFD(int32_t options, const char* fileName, const char* monthStart,
                               const char* yearStart, const char* monthEnd, const char* yearEnd,
                               const char* razaoSocial, const char* logradouro, const char* numero,
                               const char* complemento, const char* bairro, const char* cidade,
                               const char* uf, const char* cep, const char* telefone, const char* fax,
                               const char* contato) {
  // Logged before the checks, so a refused call still shows its arguments. The width of each
  // format limits how much one argument can add to the line.
  LogCallLine(
      "função:  "
      "ECF_ArquivoSintegra2004MFD(%d,\"%.500s\",\"%.5s\",\"%.4s\",\"%.5s\",\"%.4s\",\"%.80s\",\"%.200s\","
      "\"%.10s\",\"%.30s\",\"%.128s\",\"%.128s\",\"%.2s\",\"%.15s\",\"%.20s\",\"%.20s\",\"%.40s\")",
      options & 0xFFFF, ShownText(fileName), ShownText(monthStart), ShownText(yearStart), ShownText(monthEnd),
      ShownText(yearEnd), ShownText(razaoSocial), ShownText(logradouro), ShownText(numero),
      ShownText(complemento), ShownText(bairro), ShownText(cidade), ShownText(uf), ShownText(cep),
      ShownText(telefone), ShownText(fax), ShownText(contato));
  // The dot-matrix and simulator refusals set LastError themselves and return directly, without
  // passing through FinishQuery.
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF_ArquivoSintegra2004MFD(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return -30;
  }
  if (RejectOnSimulator(0)) {
    LogTextLine("função:  ECF_ArquivoSintegra2004MFD(...) O SIMULADOR NÃO PERMITE ESTE RECURSO");
    LastError = kSimulatorRefusal;
    return -8;
  }
  const char* texts[] = {fileName,   monthStart, yearStart,   monthEnd, yearEnd, razaoSocial,
                         logradouro, numero,     complemento, bairro,   cidade,  uf,
                         cep,        telefone,   fax,         contato};
  // Has to come before anything else reads the texts, because the code below takes their lengths
  // and first characters without testing for null again.
  for (const char* text : texts)
    if (text == nullptr) return Refuse(kNullArgument, -4);
  // Digits are counted without separators: "01/05" has four and passes, "01/05/24" has six and is
  // refused.
  if (DigitsOf(monthStart).size() > 4 || DigitsOf(monthEnd).size() > 4)
    return Refuse("ERRO: CODIGO 4  =  CAMPO MES FORMATO INVALIDO - FORMATO PERMITIDO: DD/MM DDMM ou MM", -4);
  if (DigitsOf(yearStart).size() > 4 || DigitsOf(yearEnd).size() > 4)
    return Refuse("ERRO: CODIGO 4  =  CAMPO ANO FORMATO INVALIDO - FORMATO PERMITIDO: AA ou SSAA", -4);
  char stateText[kStateTextMax + 1] = {};
  CopyBounded(stateText, uf, kStateTextMax);
  char state[3] = {};
  FindStateCode(0, state, stateText);
  // A blank first character in the lookup's answer is taken as an unknown state.
  if (state[0] == ' ')
    return Refuse("ERRO: CODIGO 4  =  SIGLA INVÁLIDA <SIGLA é obrigatória no SINTEGRA>", -4);
  // The texts that may not be blank. The complement and the fax are missing here because they are
  // optional, and the first blank text in this order decides the message.
  const struct {
    const char* text;
    const char* refusal;
  } blanks[] = {
      {razaoSocial, "ERRO: CODIGO 4  =  SEM RAZAO SOCIAL"}, {logradouro, "ERRO: CODIGO 4  =  SEM ENDERECO)"},
      {numero, "ERRO: CODIGO 4  =  SEM NÚMERO)"},           {bairro, "ERRO: CODIGO 4  =  SEM BAIRRO)"},
      {cidade, "ERRO: CODIGO 4  =  SEM CIDADE)"},           {telefone, "ERRO: CODIGO 4  =  SEM TELEFONE)"},
      {contato, "ERRO: CODIGO 4  =  SEM CONTATO)"},         {cep, "ERRO: CODIGO 4  =  SEM  C E P)"},
  };
  for (const auto& b : blanks)
    if (AllBlank(b.text)) return Refuse(b.refusal, -4);

  // Placed after the checks above, so a call they refuse leaves an open document alone.
  CloseOpenDocument();
  // The caller's low six option bits move up by two places beside the fixed bits. Option 0x01
  // gives 0x0107, and all six bits give 0x01FF.
  int32_t selection = 0x0103 | ((options & 0x3F) << 2);
  int32_t mode = (options & kSintegraReadPrinterOption) != 0 ? kReadFromPrinterMode : 0;
  // The three option bits exclude each other and the lowest one set wins: 0x600 is handled as
  // 0x200, which adds nothing to the mode. With none of them set, all three mode bits of 0x380 are
  // added.
  if ((options & 0x200) != 0) {
  } else if ((options & 0x400) != 0) {
    mode |= 0x100;
  } else if ((options & 0x800) != 0) {
    mode |= 0x080;
  } else {
    mode |= 0x380;
  }

  // Fields lie at fixed offsets, each followed by one zero byte left from this initialisation. The
  // name at 63 takes 50 bytes, so byte 113 stays zero and the next field starts at 114; the last
  // field ends at 389, and byte 390 is its zero.
  char identification[kSintegraIdentificationSize] = {};
  const ParameterBlock* parameters = frame_device::Parameters();
  // Without a parameter block the first three fields stay all zero, while the fields below are
  // blank-padded in any case.
  if (parameters != nullptr) {
    std::memcpy(identification, parameters->userCnpj, 20);
    std::memcpy(identification + 21, parameters->userIe, 20);
    std::memcpy(identification + 42, parameters->userIm, 20);
  }
  PutPadded(identification + 63, razaoSocial, 50, true);
  PutPadded(identification + 114, logradouro, 50, true);
  PutPadded(identification + 165, numero, 10, true);
  PutPadded(identification + 176, complemento, 30, true);
  PutPadded(identification + 207, bairro, 40, true);
  PutPadded(identification + 248, cidade, 40, true);
  PutPadded(identification + 289, uf, 2, false);
  PutPadded(identification + 292, cep, 15, true);
  PutPadded(identification + 308, telefone, 20, true);
  PutPadded(identification + 329, fax, 20, true);
  PutPadded(identification + 350, contato, 40, true);

  const std::string periodStart = PeriodText(monthStart, yearStart);
  // The end of the period is optional. Unless both its month and its year are given, the library
  // gets an empty text.
  const std::string periodEnd =
      monthEnd[0] != '\0' && yearEnd[0] != '\0' ? PeriodText(monthEnd, yearEnd) : "";

  char directory[kPathSize] = {};
  CopyBounded(directory, Settings().paths.mfdDataPath, kFileNameLimit);
  const size_t directoryLength = std::strlen(directory);
  // A final separator is removed because the names built from this directory add their own.
  if (directoryLength > 0 && directory[directoryLength - 1] == '\\') directory[directoryLength - 1] = '\0';
  char output[kPathSize] = {};
  // A name with a drive or a leading '\' is used as given. Any other name is placed inside the
  // data directory and may have at most 128 characters.
  if (fileName[0] == '\\' || (fileName[0] != '\0' && fileName[1] == ':')) {
    CopyBounded(output, fileName, kFileNameLimit);
  } else {
    if (std::strlen(fileName) > 128) return Refuse("ERRO: NOME DO ARQUIVO INVÁLIDO", -4);
    FormatText(output, sizeof output, "%s\\%s", directory, fileName);
  }
  // The folders of the file written, not of the name as given.
  CreatePathDirectories(output);

  char listFile[kPathSize] = {};
  const char* list = nullptr;
  // Without the option to read the printer, the library works from a list file naming the captures
  // in the data directory. An empty list is refused here because there would be nothing to read.
  // With the option set, the list stays null.
  if ((options & kSintegraReadPrinterOption) == 0) {
    FormatText(listFile, sizeof listFile, "%s\\lista.txt", directory);
    if (!FindCaptureFiles(listFile, Settings().paths.mfdDataPath) || platform::PathFileSize(listFile) <= 0) {
      LogFormattedLine(
          "ERRO: Buscar MFD no ECF foi desabilitado no arg 1 e nenhum arq MFD encontrado no diretório: %s!!!",
          Settings().paths.mfdDataPath);
      LastError = -4;
      return FinishQuery(-2);
    }
    // The mode bit and the list argument belong together; set one only with the other.
    mode |= kImageListBit;
    list = listFile;
  }
  const int16_t code = Device().ArquivoSINTEGRA(output, periodStart.c_str(), periodEnd.c_str(),
                                                identification, selection, mode, list, "", 0, 0, 0);
  return CommonEnd(code, true, output);
}

// ---- goods and services table

int32_t TabelaMercadoriasServicos3404(const char* destination, const char* rangeStart, const char* rangeEnd) {
  DeviceFacade* device = frame_device::Device();
  // Tested before the printer type and before the call is logged, so without a device or valid
  // records only the communication error appears in the log.
  if (device == nullptr || frame_device::RecordsValidWord() == 0) {
    LogTextLine("ERRO DE COMUNICAÇÃO - ECF_TabelaMercadoriasServicos3404()");
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF_TabelaMercadoriasServicos3404(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return -30;
  }
  LogFormattedLine("função:  ECF_TabelaMercadoriasServicos3404(\"%.256s\",\"%.10s\",\"%.10s\")",
                   ShownText(destination), ShownText(rangeStart), ShownText(rangeEnd));
  if (destination == nullptr) return Refuse("ERRO:  CODIGO 4  = path destino igual a NULL", -4);
  if (rangeStart == nullptr || rangeEnd == nullptr)
    return Refuse("ERRO:  CODIGO 4  = faixas igual a NULL", -4);
  LastError = 0;
  const int16_t code =
      device->TabelaMercadoriasServicos(destination, rangeStart, rangeEnd, kTableOptions, 0, 0);
  LastError = code;
  return CommonEnd(code);
}

// ---- fiscal-memory reading and COTEPE file

int32_t ReproduzirMemoriaFiscalMFD(const char* type, const char* rangeStart, const char* rangeEnd,
                                   const char* outputFile, const char* inputFile) {
  LogCallLine("função:  ECF_ReproduzirMemoriaFiscalMFD(\"%.4s\",\"%.10s\",\"%.10s\",\"%.256s\",\"%.256s\")",
              ShownText(type), ShownText(rangeStart), ShownText(rangeEnd), ShownText(outputFile),
              ShownText(inputFile));
  LastError = 0;
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF_ReproduzirMemoriaFiscalMFD(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return -30;
  }
  if (type == nullptr) return Refuse("ERRO:  CODIGO 4  = TIPO é igual a NULL", -4);
  if (rangeStart == nullptr) return Refuse("ERRO: CODIGO  52 =  FAIXA INICIAL NÃO PODE SER NULL", -52);
  if (rangeEnd == nullptr) return Refuse("ERRO: CODIGO  53 =  FAIXA FINAL NÃO PODE SER NULL", -53);
  char first[kRangeSize] = {};
  char last[kRangeSize] = {};
  bool seven = false;
  if (const int32_t refused = RangeTexts(rangeStart, rangeEnd, first, last, &seven)) return refused;
  // The low four bits turn the digit character into its number: '3' is 0x33 and gives 3. The
  // routes are 0 and 1 for a text reading, 2 for a detail tape alone, and 3 and above for both
  // memories.
  const int32_t t = type[0] & 0x0F;
  const char* output = outputFile != nullptr ? outputFile : "";
  DeviceFacade& device = Device();

  if (t <= 1) {
    // A text reading needs the caller's image. Nothing is captured in its place at this point; a
    // capture happens only after a failed attempt.
    if (Empty(inputFile)) return Refuse("ERRO:  4 = Arquivo binário MF não informado", -4);
    int16_t code = device.ReproduzirLeituraMemoriaFiscal(inputFile, output, first, last, t, EadBit(), 0, 0);
    LastError = code;
    if (code != 0) {
      LogFormattedLine("Falha na geracao da leitura texto -  entrada: %s     saida: %s", inputFile, output);
      // One repeat at most, with an image captured now in place of the caller's file.
      if (Retried(code)) {
        char fresh[kImageNameSize] = {};
        if ((CaptureFiscalMemory(fresh, kImageNameSize) & 0xFF) != 1) return CommonEnd(LastError);
        code = device.ReproduzirLeituraMemoriaFiscal(fresh, output, first, last, t, EadBit(), 0, 0);
        LastError = code;
      }
    }
    return CommonEnd(code);
  }

  // Placed after types 0 and 1 have returned, so the simulator can still make a text reading from
  // a given file.
  if (RejectOnSimulator(0)) {
    LogTextLine("função:  ECF_ReproduzirMemoriaFiscalMFD(...) O SIMULADOR NÃO PERMITE ESTE RECURSO");
    LastError = kSimulatorRefusal;
    return -8;
  }

  if (t == 2) {
    char image[kPathSize] = {};
    if (!Empty(inputFile)) {
      CopyBounded(image, inputFile, kFileNameLimit);
    } else if ((CaptureDetailMemory(image, kImageNameSize) & 0xFF) != 1) {
      LastError = kCodePortError;
      return FinishQuery(0);
    }
    const int32_t options = EadBit() | (seven ? kSevenCharacterRangeBit : 0) | SilentBit();
    int16_t code = device.ArquivoEletronicoCOTEPE(image, "", output, first, last, options);
    LastError = code;
    if (code != 0) {
      LogFormattedLine("Falha na geracao da leitura texto -  entrada1: %s  entrada2: \"\"   saida: %s", image,
                       output);
      LogFormattedLine("faixa1: %s  faixa2: %s flag: %d", first, last, options);
      // Repeated only when the caller's own file was used. An image captured a moment ago is not
      // captured again.
      if (!Empty(inputFile) && Retried(code)) {
        char fresh[kImageNameSize] = {};
        if ((CaptureFiscalMemory(fresh, kImageNameSize) & 0xFF) == 1) {
          code = device.ArquivoEletronicoCOTEPE(fresh, "", output, first, last, options);
          LastError = code;
        }
      }
    }
    return CommonEnd(code);
  }

  // Types 3 and above: the fiscal-memory image and a detail-tape image.
  char detail[kPathSize] = {};
  bool ready = false;
  bool copyBeside = false;
  if (t == 3) {
    // Type 3 takes a new detail tape on each call. The name is read from DocumentData only after
    // the capture, so that it belongs to the new image.
    ready = (CaptureDetailMemory(nullptr, 0) & 0xFF) == 1;
    CopyBounded(detail, DocumentData.detailImageName, kFileNameLimit);
  } else {
    int32_t model = 0;
    char fabrication[kLocatedFabricationSize];
    char located[kLocatedPathSize] = {};
    // Only an image found in the input file's own folder (step 3) is used from the lookup. After
    // steps 1 and 2, and after a failed lookup, the last captured image is taken instead.
    const int32_t step = LocateMemoryImage(&model, fabrication, inputFile, located);
    if (step == 3) {
      CopyBounded(detail, located, kFileNameLimit);
      copyBeside = true;
    } else {
      CopyBounded(detail, DocumentData.detailImageName, kFileNameLimit);
    }
    ready = true;
    // Removes the error a failed lookup leaves behind, since the last captured image may still
    // serve. Whether there is enough to go on is decided by the test below.
    LastError = 0;
  }
  const bool haveInput = !Empty(inputFile);
  // A fiscal-memory file is required except for a seven-character range, which works from the
  // detail tape alone. In both cases a detail image must be named.
  if (!((haveInput || seven) && ready && detail[0] != '\0')) {
    bool recovered = false;
    // Types 4 and above have not captured anything yet, so they get one chance to do so. Type 3
    // has already tried and is not repeated.
    if (t >= 4 && haveInput) {
      char fresh[kImageNameSize] = {};
      if ((CaptureDetailMemory(fresh, kImageNameSize) & 0xFF) == 1) {
        CopyBounded(detail, fresh, kFileNameLimit);
        recovered = true;
      }
    }
    if (!recovered) {
      // With a fiscal file present, the missing part is the detail tape and the result is a
      // communication failure (0). Without one, the caller left out a needed argument and gets -2.
      if (haveInput) {
        LogFormattedLine("**** ERRO:  %s", "Erro de comunicação na captura da MFD");
        LastError = kCodePortError;
        return FinishQuery(0);
      }
      LogFormattedLine("**** ERRO:  %s", "Falta Arquivo Binário da Memória Fiscal");
      LastError = -4;
      return FinishQuery(-2);
    }
  }
  // The seven-character bit replaces the image-list bit, and types 4 and above are silent whatever
  // the settings say. Type 4 with a four-digit counter and no EAD signature gives 0x0004 | 0x0800
  // = 0x0804.
  const int32_t options = (seven ? kSevenCharacterRangeBit : kImageListBit) |
                          ((t >= 4 || SilentBit() != 0) ? kSilentBit : 0) | EadBit();
  const char* input = haveInput ? inputFile : "";
  // For a seven-character range the detail image takes the first place and the second stays empty.
  // Otherwise the fiscal memory comes first and the detail image second.
  int16_t code = seven ? device.ArquivoEletronicoCOTEPE(detail, "", output, first, last, options)
                       : device.ArquivoEletronicoCOTEPE(input, detail, output, first, last, options);
  LastError = code;
  if (code != 0) {
    LogFormattedLine(
        "Falha na geracao do arquivo COTEPE -  entrada1: %s   entrada2:%s   saida: %s  faixa inicial: %s  "
        "faixa final: %s",
        input, detail, output, first, last);
    // Images taken from the caller's own folder are not replaced by captures from the connected
    // printer.
    if (Retried(code) && !copyBeside) {
      // Type 3 captured its detail tape at the start, so only the higher types do it here.
      if (t >= 4) CaptureDetailMemory(nullptr, 0);
      char fresh[kImageNameSize] = {};
      if ((CaptureFiscalMemory(fresh, kImageNameSize) & 0xFF) == 1) {
        code = seven ? device.ArquivoEletronicoCOTEPE(detail, "", output, first, last, options)
                     : device.ArquivoEletronicoCOTEPE(fresh, detail, output, first, last, options);
        LastError = code;
      }
    }
  } else if (copyBeside) {
    CopyBeside(output, detail);
  }
  return CommonEnd(code);
}

// ---- the COTEPE file of one day (ECF_GeraRegistrosCAT52MFD, detail-tape route)

int32_t GeraRegistrosCAT52MFD(const char* fiscalMemoryImage, const char* date) {
  const int32_t silent = SilentBit();
  // Stays empty when the device gives no number. The default name builder then takes the number
  // from the identification record.
  char fabrication[kLocatedFabricationSize] = {};
  if (DeviceFacade* device = frame_device::Device()) {
    if (const char* number = device->FabricationNumber())
      CopyBounded(fabrication, number, kLocatedFabricationSize - 1);
  }
  LogCallLine("função:  ECF_GeraRegistrosCAT52MFD(\"%s\",\"%s\")", ShownText(fiscalMemoryImage),
              ShownText(date));
  if (RejectOnSimulator(0)) {
    LogTextLine("função:  ECF_GeraRegistrosCAT52MFD(...) O SIMULADOR NÃO PERMITE ESTE RECURSO");
    LastError = kSimulatorRefusal;
    return -8;
  }
  LastError = 0;
  char day[32] = {};
  if (!Empty(date)) {
    if (FormatSlashedDate(day, date) != 1) return Refuse("ERRO:  CODIGO 177  = DATA INVÁLIDA", -177);
  } else {
    // Without a date, the movement date of the last reduction is used, so that reduction has to be
    // loaded into the snapshot buffer before the date is read from it.
    if (LoadLastReduction() != 1 || FormatSlashedDate(day, SnapshotMovementDate(&SnapshotBuffer)) != 1)
      return Refuse("ERRO:  CODIGO 177  = DATA DO MOVIMENTO DO ÚLTIMO Z NÃO DISPONÍVEL", -177);
  }
  char detail[kPathSize] = {};
  CopyBounded(detail, DocumentData.detailImageName, kFileNameLimit);
  int32_t model = 0;
  int32_t step = 0;
  bool copyBeside = false;
  const bool withImage = !Empty(fiscalMemoryImage);
  if (withImage) {
    char located[kLocatedPathSize] = {};
    char number[kLocatedFabricationSize] = {};
    step = LocateMemoryImage(&model, number, fiscalMemoryImage, located);
    // Unlike the type 4 route of ReproduzirMemoriaFiscalMFD, a failed lookup ends the operation.
    // It has already logged its message and set LastError.
    if (step < 0) return step;
    // The image beside the given file replaces the last captured one, and the finished output is
    // later copied into that folder as well.
    if (step == 3) {
      copyBeside = true;
      CopyBounded(detail, located, kFileNameLimit);
    }
    // Without a given image everything has to be captured, which is not possible on a dot-matrix
    // printer.
    LastError = 0;
  } else if (IsMatrixPrinter()) {
    return Refuse("****ERRO CODIGO 3 - ARQUIVO NAO INFORMADO - NA0 DÁ PARA CAPTURAR MF/MFD DE MATRICIAL!", -2,
                  -8);
  }
  int16_t code = 0;
  bool useImage = withImage;
  // The first round uses the given image if there is one, and a second round runs only with
  // captured images. Given an image, lookup step 1 and a failing library code, round one clears
  // useImage and round two captures both memories. Without a given image, the first round already
  // captures and is the only one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    char fiscal[kPathSize] = {};
    // A given image is of no use without a detail image, so an empty detail name also leads to the
    // capture.
    if (useImage && detail[0] != '\0') {
      CopyBounded(fiscal, fiscalMemoryImage, kFileNameLimit);
    } else {
      useImage = false;
      if (IsMatrixPrinter())
        return Refuse(
            "****ERRO CODIGO 3 - NÃO ENCONTRADO ARQUIVO MFD! - NAO DA' PARA CAPTURAR (ECF  MATRICIAL "
            "CONECTADO)",
            -2, -8);
      // Both memories are captured, the second only after the first succeeded, so the pair comes
      // from the same printer.
      const bool captured = (CaptureFiscalMemory(fiscal, kImageNameSize) & 0xFF) == 1 &&
                            (CaptureDetailMemory(nullptr, 0) & 0xFF) == 1;
      if (!captured) {
        LogFormattedLine("**** ERRO:  %s %s ", withImage ? "" : "Falta arquivo binário da Memória Fiscal",
                         detail[0] != '\0' ? "Falha na captura da MFD" : "Sem o arquivo binário da MFD");
        LastError = kCodePortError;
        return FinishQuery(0);
      }
      CopyBounded(detail, DocumentData.detailImageName, kFileNameLimit);
      // The images now come from the connected printer. With model 0, the default name builder
      // uses that printer's model instead of the one found by the lookup.
      model = 0;
    }
    char output[kPathSize] = {};
    // Built again in each round because the model code may have changed since the last one.
    if (g_sefazName == nullptr || !g_sefazName(model, output, day, fabrication))
      return Refuse("****ERRO CODIGO 3 - NA GERAÇÃO DO ARQUIVO COTEPE DE SAIDA", -2, -8);
    // The same day as start and end limits the file to one day.
    code =
        Device().ArquivoEletronicoCOTEPE(fiscal, detail, output, day, day, kImageListBit | EadBit() | silent);
    LastError = code;
    if (code == 0) {
      if (copyBeside) CopyBeside(output, detail);
      break;
    }
    LogFormattedLine("Falha na geracao da leitura texto -  entrada1: %s \n  entrada2:%s  \n saida: %s",
                     fiscal, detail, output);
    ReportSiblingResult(code);
    // A repeat needs a given image found by steps 1 or 2 and a printer that can be captured. An
    // image found beside the given file (step 3) gets no second round, so its output is never made
    // from another pair of images.
    if (!(useImage && !IsMatrixPrinter() && (step == 1 || step == 2))) break;
    useImage = false;
  }
  return CommonEnd(code);
}

// ---- SPED

int32_t GeraRegistrosSPEDMFD(const char* windowFlag, const char* captureFlag, const char* fiscalMemoryImage,
                             const char* outputFile, const char* rangeStart, const char* rangeEnd,
                             const char* profile, const char* cfop, const char* code, const char* pis,
                             const char* cofins) {
  LastError = 0;
  LogCallLine(
      "função:  ECF__GeraRegistrosSPEDMFD(%s, %s, \"%.256s\", \"%.256s\", \"%.16s\", \"%.16s\", \"%.16s\", "
      "\"%.16s\", "
      "\"%.16s\", \"%.16s\", \"%.16s\" )",
      ShownText(windowFlag), ShownText(captureFlag), ShownText(fiscalMemoryImage), ShownText(outputFile),
      ShownText(rangeStart), ShownText(rangeEnd), ShownText(profile), ShownText(cfop), ShownText(code),
      ShownText(pis), ShownText(cofins));
  if (RejectOnSimulator(0)) {
    LogTextLine("ERRO: função:  ECF__GeraRegistrosSPEDMFD(...) O SIMULADOR NÃO PERMITE ESTE RECURSO");
    LastError = kSimulatorRefusal;
    return -8;
  }
  if (IsMatrixPrinter()) {
    LogTextLine("função:  ECF__GeraRegistrosSPEDMFD(...) inválida no ECF MATRICIAL");
    LastError = kNotOffered;
    return -30;
  }
  // The code argument is the only one not refused when null; a blank takes its place in the
  // parameter block.
  if (windowFlag == nullptr) return Refuse("ERRO:  4 = Arg 1 não informado", -4);
  if (captureFlag == nullptr) return Refuse("ERRO:  4 = Arg 2 não informado", -4);
  if (fiscalMemoryImage == nullptr) return Refuse("ERRO:  4 = Arquivo binário MF não informado", -4);
  if (outputFile == nullptr) return Refuse("ERRO:  4 = Arquivo texto não informado", -4);
  if (rangeStart == nullptr) return Refuse("ERRO: CODIGO  52 =  FAIXA INICIAL NÃO PODE SER NULL", -52);
  if (rangeEnd == nullptr) return Refuse("ERRO: CODIGO  53 =  FAIXA FINAL NÃO PODE SER NULL", -53);
  if (profile == nullptr) return Refuse("ERRO:  4 = ENDEREÇO ARGUMENTO PERFIL NÃO PODE SER NULL", -4);
  if (cfop == nullptr) return Refuse("ERRO:  4 = ENDEREÇO ARGUMENTO CFOP NÃO PODE SER NULL", -4);
  if (pis == nullptr) return Refuse("ERRO:  4 = ENDEREÇO ARGUMENTO PIS NÃO PODE SER NULL", -4);
  if (cofins == nullptr) return Refuse("ERRO:  4 = ENDEREÇO ARGUMENTO COFINS NÃO PODE SER NULL", -4);

  // The rates: "9999" or "99,99" (or "99.99").
  struct Rate {
    const char* text;
    const char* four;
    const char* five;
    const char* other;
    uint16_t value;
  } rates[] = {
      {pis, "ERRO:  4 = PIS extensão 4 mas formato inválido (=9999)",
       "ERRO:  4 = PIS extensão 5 mas formato inválido (=99,99)", "ERRO:  4 = PIS extensao não é 4 e nem 5",
       0},
      {cofins, "ERRO:  4 = COFINS extensão 4 mas formato inválido (=9999)",
       "ERRO:  4 = COFINS extensão 5 mas formato inválido (=99,99)",
       "ERRO:  4 = COFINS - extensao não é 4 e nem 5", 0},
  };
  for (Rate& rate : rates) {
    const char* t = rate.text;
    const size_t length = std::strlen(t);
    auto digit = [t](int i) { return std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
    if (length == 4) {
      if (!(digit(0) && digit(1) && digit(2) && digit(3))) return Refuse(rate.four, -4);
    } else if (length == 5) {
      if (!(digit(0) && digit(1) && (t[2] == ',' || t[2] == '.') && digit(3) && digit(4)))
        return Refuse(rate.five, -4);
    } else {
      return Refuse(rate.other, -4);
    }
    // Both forms give the same number in hundredths: "0165" and "01,65" become 165. Four or five
    // characters hold at most four digits, so the largest value, 9999, fits 16 bits.
    rate.value = static_cast<uint16_t>(std::atoi(DigitsOf(t).c_str()));
  }

  char first[kRangeSize] = {};
  char last[kRangeSize] = {};
  bool seven = false;
  if (const int32_t refused = RangeTexts(rangeStart, rangeEnd, first, last, &seven)) return refused;
  // The caller's window flag alone decides here, not the silent-mode setting. "0" has low bits 0
  // and sets the silent bit; "1" leaves it clear.
  const int32_t options = (windowFlag[0] & 0x0F) == 0 ? kSilentBit : 0;

  // The parameter block: selection, code (6 and a NUL), CFOP, COFINS, PIS; packed.
  uint16_t selection = 0;
  const size_t profileLength = std::strlen(profile);
  // A profile of one letter is stored as its character code, so 'A' gives 0x0041, and T is handled
  // as C. Other letters and an empty profile leave the selection at 0.
  if (profileLength <= 1) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(profile[0])));
    if (letter == 'A' || letter == 'B' || letter == 'C') selection = static_cast<uint16_t>(letter);
    if (letter == 'T') selection = 'C';
  } else {
    static const struct {
      const char* name;
      uint16_t bit;
    } kRecords[] = {{"C400", 0x0001}, {"C405", 0x0002}, {"C410", 0x0004}, {"C420", 0x0008}, {"C425", 0x0010},
                    {"C460", 0x0020}, {"C470", 0x0040}, {"C490", 0x0080}, {"C495", 0x0100}};
    // Each name takes four characters and one separator, hence the step of five, and at most ten
    // names are read. "C400,C420" gives 0x4000 | 0x0001 | 0x0008 = 0x4009.
    for (size_t at = 0, count = 0; at < profileLength && count < 10; at += 5, ++count) {
      char name[5] = {};
      CopyBounded(name, profile + at, 4);
      bool known = false;
      for (const auto& record : kRecords) {
        if (CompareNoCase(name, record.name) != 0) continue;
        // The bit 0x4000 marks a list of records. Without it, C400 with C470 (0x0041) could not be
        // told from the profile letter 'A'.
        selection = static_cast<uint16_t>(selection | 0x4000 | record.bit);
        known = true;
      }
      // One unknown name refuses the whole call instead of being skipped.
      if (!known) {
        LogFormattedLine("ERRO:  4 = PERFIL INVÁLIDO %s", name);
        LastError = -4;
        return FinishQuery(-2);
      }
    }
  }
  // The fields take 2 + 7 + 2 + 2 + 2 = 15 bytes. Numbers are written byte by byte, low byte
  // first, so the layout does not depend on structure padding: CFOP 5102 is 0x13EE and goes in as
  // 0xEE, 0x13.
  uint8_t parameters[15] = {};
  char cfopText[5] = {};
  CopyBounded(cfopText, cfop, 4);
  const uint16_t cfopValue = static_cast<uint16_t>(std::atoi(cfopText));
  parameters[0] = static_cast<uint8_t>(selection & 0xFF);
  parameters[1] = static_cast<uint8_t>(selection >> 8);
  // At most six characters from byte 2 onwards, so byte 8 remains the closing NUL.
  CopyBounded(reinterpret_cast<char*>(parameters + 2), code != nullptr ? code : " ", 6);
  parameters[9] = static_cast<uint8_t>(cfopValue & 0xFF);
  parameters[10] = static_cast<uint8_t>(cfopValue >> 8);
  // COFINS stands before PIS in the block, the reverse of their order in the rates table.
  parameters[11] = static_cast<uint8_t>(rates[1].value & 0xFF);
  parameters[12] = static_cast<uint8_t>(rates[1].value >> 8);
  parameters[13] = static_cast<uint8_t>(rates[0].value & 0xFF);
  parameters[14] = static_cast<uint8_t>(rates[0].value >> 8);

  // Has to run before the image name is copied from DocumentData, or the name would be that of the
  // earlier capture.
  if ((captureFlag[0] & 0x0F) != 0) CaptureDetailMemory(nullptr, 0);
  char detail[kPathSize] = {};
  CopyBounded(detail, DocumentData.detailImageName, kFileNameLimit);
  int32_t model = 0;
  char number[kLocatedFabricationSize];
  char located[kLocatedPathSize] = {};
  const int32_t step = LocateMemoryImage(&model, number, fiscalMemoryImage, located);
  // Any result below 1 refuses the call, even when an earlier capture has left an image name.
  if (step < 1) {
    LogFormattedLine("ERRO: função:  ECF__GeraRegistrosSPEDMFD(...) ARQUIVO MFD NÃO ENCONTRADO = \n %.512s",
                     detail);
    LastError = kSimulatorRefusal;
    return -8;
  }
  // As for the COTEPE file of type 4: the image found beside the given file is the detail image;
  // otherwise the last captured one.
  if (step == 3) CopyBounded(detail, located, kFileNameLimit);
  LastError = 0;
  const int16_t result =
      Device().ArquivoSPED(detail, outputFile, first, last, parameters, sizeof parameters, options, 0, 0);
  LastError = result;
  // The copy is made only after success and only for an image found beside the given file.
  if (result == 0 && step == 3) CopyBeside(outputFile, detail);
  return CommonEnd(result);
}

// ---- the Z snapshot's rebuild through the sibling library

namespace {

// The fiscal-memory image the rebuild captured, for its COTEPE file.
char g_rebuildFiscalImage[kImageNameSize] = {};

// 0 captured, -1 not (the capture logged why and left its LastError).
int32_t CaptureResult(int32_t captured) {
  return (captured & 0xFF) == 1 ? 0 : -1;
}

int32_t RebuildCaptureDetail() {
  return CaptureResult(CaptureDetailMemory(nullptr, 0));
}

int32_t RebuildCaptureFiscal() {
  // Emptied first, so that a failed capture cannot leave the image of an earlier rebuild for
  // RebuildWriteCotepe to use.
  g_rebuildFiscalImage[0] = '\0';
  return CaptureResult(CaptureFiscalMemory(g_rebuildFiscalImage, kImageNameSize));
}

// The COTEPE file of the range (type "3": the captured fiscal memory and a fresh detail tape).
int32_t RebuildWriteCotepe(const char* output, const char* first, const char* last, int32_t) {
  // Relies on RebuildCaptureFiscal having filled the image name. With an empty name, a range of up
  // to four characters is refused for its missing fiscal-memory file.
  return ReproduzirMemoriaFiscalMFD("3", first, last, output, g_rebuildFiscalImage);
}

// The variable exists only so that its initialiser runs. It registers the three functions during
// static initialisation, without an explicit call from elsewhere.
const bool kRebuildRegistered = [] {
  SetReductionRebuildServices(
      ReductionRebuildServices{RebuildCaptureDetail, RebuildCaptureFiscal, RebuildWriteCotepe});
  return true;
}();

}  // namespace

// ---- the RFD route of the CAT52 export

namespace {

// Stands in for a route function given as null. Its result of 0 lets callers use the pointer
// without testing it.
int32_t NoCaptureDayFile(int32_t, const char*) {
  return 0;
}
int32_t NoCaptureFile(const char*) {
  return 0;
}
// The capture-day processing of the RFD files.
Cat52RfdRoute g_cat52Rfd = {ProcessLatestCaptureFile, ProcessCaptureFile};

}  // namespace

void SetCat52RfdRoute(const Cat52RfdRoute& route) {
  g_cat52Rfd.processLatestCaptureFile =
      route.processLatestCaptureFile != nullptr ? route.processLatestCaptureFile : NoCaptureDayFile;
  g_cat52Rfd.processCaptureFile = route.processCaptureFile != nullptr ? route.processCaptureFile : NoCaptureFile;
}

const Cat52RfdRoute& CurrentCat52RfdRoute() {
  // The reference is to the live route, so a later SetCat52RfdRoute shows through it.
  return g_cat52Rfd;
}
