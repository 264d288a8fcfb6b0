// Fiscal summary files of the last Z reduction: the common start (result file deleted, printer
// data and Z snapshot checked, the call line), the texts of each file built from the snapshot,
// and the result file written line by line or whole.
#include "operations/files/fiscal_summary_files.h"

#include <cstring>
#include <string>
#include <vector>

#include "fiscalfiles/zreport_data_files.h"
#include "frame/frame_device.h"
#include "frame/reduction_rebuild.h"
#include "frame/result_mapping.h"
#include "operations/files/summary_fields.h"
#include "operations/operation_log.h"
#include "platform/files.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

// Writes the totals of the last Z reduction to the result file, as labelled reports or as
// fixed-width 60M and 60A records. Each export builds its file between Begin, which deletes the
// old file, loads the reduction and creates the new file, and End, which closes it and gives the
// result. The values come mainly from SnapshotBuffer, so the helpers that read it are meaningful
// only once Begin has returned 1. The flag declared here asks RelatorioTipo60Analitico for a
// four-digit year in its next call only.
uint8_t Type60FourDigitYear = 0;

namespace {

using summary::Digits;
using summary::LeftAligned;
using summary::PaddedLeft;
using summary::Raw;
using summary::RightAligned;
using summary::ZeroFilled;

constexpr int32_t kFileFailed = -8;
// Limits what one Write can convert. The two Mapa Resumo exports pass their entire text in a
// single call, so lines added there must keep the total below this size.
constexpr int kConvertedSize = 8192;
constexpr int kRateEntries = 31;
constexpr int kType60RateEntries = 15;
constexpr char kMatrixMissing[] =
    "ECF MATRICIAL: IMPOSSIVEL RETORNAR VALORES - FALTA ARQUIVO \"DUVRAZ...TXT\" CRIADO NA ULTIMA REDUCAO Z";
constexpr char kNoData[] = "ERRO DE COMUNICAÇÃO - sem dados retornados.";

const char* ResultPath() {
  return Settings().paths.resultFilePath;
}

const char* Encoding() {
  DeviceFacade* device = frame_device::Device();
  return device != nullptr ? device->TextEncodingName() : "";
}

// The printer's current records (zeroed while there is no device).
const DeviceSnapshot& Printer() {
  // Static because the function returns a reference, which must outlive the call.
  static const DeviceSnapshot none{};
  DeviceFacade* device = frame_device::Device();
  return device != nullptr && device->block != nullptr ? *device->block : none;
}

const DeviceSnapshot& Snapshot() {
  return SnapshotBuffer;
}

std::string Counter(const DeviceSnapshot& s, int32_t slot) {
  return Raw(s.counters.Slot(slot), kCounterSlotSize);
}

// The snapshot's CRZ as a number, plus one when the printer's counter moved on since.
std::string ReportCrz() {
  const int64_t crz = summary::DigitValue(Digits(Counter(Snapshot(), kCrzSlot).c_str(), kCounterSlotSize));
  const int64_t current = summary::DigitValue(Digits(Counter(Printer(), kCrzSlot).c_str(), kCounterSlotSize));
  // The test is for inequality and adds exactly one, however far the counters are apart: with 41
  // in the snapshot, a printer at 42 and a printer at 45 both give "42".
  return std::to_string(crz != current ? crz + 1 : crz);
}

std::string ReportCoo() {
  return std::to_string(summary::DigitValue(Digits(Counter(Snapshot(), kCooSlot).c_str(), kCounterSlotSize)));
}

std::string FirstCoo() {
  // Unlike the other counters this one comes from DocumentData, not from the snapshot, so it is
  // whatever first document number is held there at the time of the call.
  return Raw(DocumentData.firstDocumentNumber);
}

std::string MovementDateText() {
  return Raw(SnapshotMovementDate(&SnapshotBuffer), 11);
}

const TotalsRecord& Totals() {
  return Snapshot().totals;
}
const ParameterBlock& SnapshotParameters() {
  return Snapshot().parameterSet;
}

// Totaliser positions (surcharges, discounts, cancellations).
constexpr int kSurcharges = 0;
constexpr int kDiscounts = 1;
constexpr int kCancellations = 2;

std::string IcmsRaw(int position) {
  return Raw(Totals().icmsTotalizers[position]);
}
std::string IssRaw(int position) {
  return Raw(Totals().issTotalizers[position]);
}

// The ISS totals of the first count ISS entries, with the FS, IS and NS sums when asked.
std::string IssSum(int count, bool withGroups) {
  int64_t sum = 0;
  // Exports with a single ISS line pass true so that substituted, exempt and non-taxed services
  // are part of it. MapaResumoMFD prints those groups on their own lines and passes false,
  // otherwise they would appear twice.
  if (withGroups) {
    sum += summary::GroupValue(Snapshot(), summary::Group::FS) +
           summary::GroupValue(Snapshot(), summary::Group::IS) +
           summary::GroupValue(Snapshot(), summary::Group::NS);
  }
  // The count comes from a parameter record, so the loop is also held to the size of the totals
  // array.
  for (int i = 0; i < count && i < kRateTotalCount; ++i)
    sum += summary::DigitValue(Digits(Totals().issRateTotals[i]));
  return summary::AmountDigits(sum);
}

// ICMS entries in table order up to the first empty one (at most limit).
int IcmsEntries(int limit) {
  // Both bounds are tested before the rate is read, so a full table is not read past its end.
  // Entries after a gap are not reported, even when they carry a total.
  int n = 0;
  while (n < limit && n < kRateTotalCount && SnapshotParameters().icmsRates.rates[n][0] != '\0') ++n;
  return n;
}
std::string IcmsRate(int i) {
  return Raw(SnapshotParameters().icmsRates.rates[i]);
}
// Digits only, for labels, record codes and the tax calculation; IcmsRate gives the field as the
// printer wrote it.
std::string IcmsRateDigits(int i) {
  return Digits(SnapshotParameters().icmsRates.rates[i]);
}
std::string IcmsTotalRaw(int i) {
  return Raw(Totals().icmsRateTotals[i]);
}

// ---- the result file

class ResultFile {
 public:
  // Covers an export left by an exception before End. Close sets the handle to -1, so a file is
  // not closed twice.
  ~ResultFile() {
    if (handle_ >= 0) FileClose(handle_);
  }
  bool Create(const char* path) {
    CreatePathDirectories(path);
    handle_ = FileCreate(path);
    return handle_ >= 0;
  }
  // The text converted to the caller's encoding and written; any failure is remembered.
  void Write(const std::string& text) {
    std::vector<char> converted(kConvertedSize);
    // The source is named as ISO-8859-1, the encoding in which the pieces of text must therefore
    // arrive. It is passed as a C string, so a zero byte inside it would cut off everything after
    // it.
    CopyText(converted.data(), kConvertedSize, "ISO-8859-1", Encoding(), text.c_str());
    // The failure is only noted here and later lines are still tried; the export learns of it from
    // Close.
    if (FileWriteText(handle_, converted.data()) != 0) failed_ = true;
  }
  // The file closed: 1 when every write went, else -8.
  int32_t Close() {
    // A failed close counts like a failed write, since buffered data may be lost at that point.
    const int32_t closed = FileClose(handle_);
    handle_ = -1;
    return failed_ || closed != 0 ? kFileFailed : 1;
  }

 private:
  int32_t handle_ = -1;
  bool failed_ = false;
};

// The steps every export shares before its text: 1 to go on, else the export's result.
struct Start {
  const char* failurePrefix;  // the line of a missing snapshot begins with it
  const char* successFormat;  // over the result file's path
  const char* creationFailure;
  bool checksPrinterData;
  const char* noPrinterData[2];  // lines of missing printer data (null: none)
};

int32_t Begin(const Start& start, ResultFile* file) {
  LastError = 0;
  UpdateDataFileNames();
  // Deleted before any check, so that a call that fails does not leave an earlier result to be
  // taken for its own.
  platform::FileDelete(ResultPath());
  // Only the two Mapa Resumo exports ask for valid printer records; the Type 60 exports go
  // straight to the snapshot.
  if (start.checksPrinterData && frame_device::RecordsValidWord() == 0) {
    for (const char* line : start.noPrinterData) {
      if (line != nullptr) LogTextLine(line);
    }
    LastError = kCodePortError;
    return FinishQuery(0);
  }
  // Without a snapshot the result depends on the printer: -1 with a file read error for a matrix
  // model, 0 with a port error for the others.
  if (LoadLastReduction() != 1) {
    int32_t result = 0;
    std::string line = start.failurePrefix;
    if (IsMatrixPrinter()) {
      line += kMatrixMissing;
      LastError = kCodeFileReadFailure;
      result = -1;
    } else {
      line += kNoData;
      LastError = kCodePortError;
    }
    LogTextLine(line.c_str());
    return FinishQuery(result);
  }
  // Logged before the file is created, so a creation failure puts its own line after this one.
  // RelatorioTipo60AnaliticoMFD mutes it because it has already logged the line under its own
  // name.
  if (MuteCallLog == 0) LogFormattedLine(start.successFormat, ResultPath());
  if (!file->Create(ResultPath())) {
    // A text with a percent sign is a format that takes the path, as in MapaResumoMFD; the others
    // are logged as they are.
    if (std::strchr(start.creationFailure, '%') != nullptr) {
      LogFormattedLine(start.creationFailure, ResultPath());
    } else {
      LogTextLine(start.creationFailure);
    }
    // Given back directly, without FinishQuery, just as End does when writing or closing fails.
    return kFileFailed;
  }
  return 1;
}

int32_t End(ResultFile* file) {
  const int32_t result = file->Close();
  return result == 1 ? FinishQuery(1) : result;
}

// With widths 30 and 20 the label is filled with blanks on the right and the value on the left, so
// values line up at column 50.
std::string Line(const std::string& label, const std::string& value, size_t labelWidth, size_t valueWidth) {
  return LeftAligned(label, labelWidth) + RightAligned(value, valueWidth) + "\r\n";
}

// A header line of the MFD Mapa Resumo: a leading blank, then the line without the printer's
// attribute pairs (SYN and the byte after it) and "<ld>" markers, control characters as blanks.
std::string CleanHeaderLine(const std::string& line) {
  constexpr size_t kMost = 498;
  std::string clean = " ";
  // The blank put in front counts towards the limit: characters are added while the length is at
  // most 498, so the result has at most 499.
  for (size_t i = 0; i < line.size() && clean.size() <= kMost;) {
    // Unsigned, because accented letters lie above 127; as negative char values they would pass
    // the test below 32 and turn into blanks.
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == kSynAttribute) {
      // Skips the attribute byte too. If SYN is the last byte, the index moves past the end and
      // the loop simply stops.
      i += 2;
      continue;
    }
    // The length is checked first so that a marker cut off at the end is copied as ordinary text.
    // The case is ignored: "<LD>LOJA" gives " LOJA".
    if (i + 4 <= line.size() && CompareNoCaseN(line.c_str() + i, "<ld>", 4) == 0) {
      i += 4;
      continue;
    }
    clean += c < 32 ? ' ' : static_cast<char>(c);
    ++i;
  }
  return clean;
}

}  // namespace

int32_t MapaResumo() {
  static const Start kStart = {
      "função: ECF_MapaResumo(\"\") - ",
      "função:  ECF_MapaResumo() - dados gerados no arquivo \"%s\"",
      "ERRO NA CRIAÇÃO DO ARQUIVO",
      true,
      {"função:  ECF_MapaResumo(\"\")", "ERRO DE COMUNICAÇÃO - ECF_MapaResumo() sem dados para retornar"}};
  ResultFile file;
  const int32_t started = Begin(kStart, &file);
  if (started != 1) return started;
  using summary::Group;
  std::string text;
  auto add = [&text](const char* label, const std::string& value) { text += Line(label, value, 30, 20); };
  add("Contador de Redução Z..:", ZeroFilled(ReportCrz(), 4));
  add("COO....................:", ZeroFilled(ReportCoo(), 6));
  add("Venda Bruta............:", Raw(Totals().grossSales));
  // Taken from the stored sum of the record, not worked out from gross sales less cancellations
  // and discounts.
  add("Venda Líquida..........:", Raw(Totals().icmsRateSum));
  add("Cancelamentos..........:", IcmsRaw(kCancellations));
  add("Acréscimos.............:", IcmsRaw(kSurcharges));
  add("Descontos..............:", IcmsRaw(kDiscounts));
  add("ISS....................:", IssSum(SnapshotParameters().issRates.count, true));
  add("Isenção................:", summary::GroupSum(Snapshot(), Group::I));
  add("Não Incidência.........:", summary::GroupSum(Snapshot(), Group::N));
  add("Substituição Tributária:", summary::GroupSum(Snapshot(), Group::F));
  const int entries = IcmsEntries(kRateEntries);
  for (int i = 0; i < entries; ++i) {
    // The label is built from the rate itself and is not padded, so the column of the value
    // depends on the rate having its usual number of digits.
    text += IcmsRateDigits(i) + "...................:      " + RightAligned(IcmsTotalRaw(i), 20) + "\r\n";
  }
  text += "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF\r\n\r\n";
  file.Write(text);
  return End(&file);
}

int32_t MapaResumoMFD() {
  static const Start kStart = {
      "ECF_MapaResumoMFD() - ",
      "função: ECF_MapaResumoMFD() - dados gerados no arquivo \"%s\"",
      "ERRO NA CRIAÇÃO DO ARQUIVO \"%s\" ",
      true,
      {"ERRO DE COMUNICAÇÃO - ECF_MapaResumoMFD() sem dados para retornar", nullptr}};
  ResultFile file;
  const int32_t started = Begin(kStart, &file);
  if (started != 1) return started;
  using summary::Group;
  const ParameterBlock& p = SnapshotParameters();
  std::string text;
  auto add = [&text](const char* label, const std::string& value) { text += Line(label, value, 40, 20); };
  add("Contador de Redução Z...........:", ZeroFilled(ReportCrz(), 4));
  add("COO.............................:", ZeroFilled(ReportCoo(), 6));
  add("Venda Bruta.....................:", Raw(Totals().grossSales));
  add("Venda Líquida...................:", Raw(Totals().icmsRateSum));
  add("Cancelamentos de ICMS...........:", IcmsRaw(kCancellations));
  add("Cancelamentos de ISSQN..........:", IssRaw(kCancellations));
  add("Acréscimos de ICMS..............:", IcmsRaw(kSurcharges));
  add("Acréscimos de ISSQN.............:", IssRaw(kSurcharges));
  add("Descontos de ICMS...............:", IcmsRaw(kDiscounts));
  add("Descontos de ISSQN..............:", IssRaw(kDiscounts));
  add("ISS.............................:", IssSum(p.issRates.count, false));
  add("Isenção de ICMS.................:", summary::GroupSum(Snapshot(), Group::I));
  add("Isenção de ISSQN................:", summary::GroupSum(Snapshot(), Group::IS));
  add("Não Incidência de ICMS..........:", summary::GroupSum(Snapshot(), Group::N));
  add("Não Incidência de ISSQN.........:", summary::GroupSum(Snapshot(), Group::NS));
  add("Substituição Tributária de ICMS.:", summary::GroupSum(Snapshot(), Group::F));
  add("Substituição Tributária de ISSQN:", summary::GroupSum(Snapshot(), Group::FS));
  const int entries = IcmsEntries(kRateEntries);
  for (int i = 0; i < entries; ++i) {
    // Uses the rate field as stored, while the tax lines further down and MapaResumo use its
    // digits.
    text += IcmsRate(i) + "...........................:       " + RightAligned(IcmsTotalRaw(i), 20) + "\r\n";
  }
  text += "\r\n\r\n\r\n-------------------------------\r\n";
  text += "DADOS ADICIONAIS: \r\n\r\n";
  text += "Razão Social....................:" + CleanHeaderLine(Raw(p.companyName)) + "\r\n";
  text += "Fantasia........................:" + CleanHeaderLine(Raw(p.tradeName)) + "\r\n";
  text += "Endereço........................:" + CleanHeaderLine(Raw(p.address)) + "\r\n";
  add("CNPJ............................:", Raw(p.userCnpj));
  add("IE..............................:", Raw(p.userIe));
  add("IM..............................:", Raw(p.userIm));
  text += Line("Série...........................:", Raw(Snapshot().identification.fabricationNumber), 40, 21);
  add("Data............................:", MovementDateText());
  add("ECF.............................:", Raw(p.ecfNumber));
  add("CRO.............................:", Counter(Snapshot(), kCroSlot));
  add("GrandeTotal.....................:", Raw(Totals().grandTotal));
  // Runs over the programmed count, not up to the first empty rate as the list above does, so the
  // two lists can differ in length when the table has a gap.
  for (int i = 0; i < p.icmsRates.count && i < kRateTotalCount; ++i) {
    const std::string rate = IcmsRateDigits(i);
    // The total is in cents and the rate in hundredths of a percent, hence the 10000: 100,00 at
    // 18,00% is 10000 * 1800 / 10000 = 1800, or 18,00. The division drops the fraction: 1,99 at
    // 18,00% gives 35 cents, not 36.
    const int64_t tax =
        summary::DigitValue(Digits(Totals().icmsRateTotals[i])) * summary::DigitValue(rate) / 10000;
    text +=
        rate + "  Imposto...................:       " + RightAligned(summary::AmountDigits(tax), 20) + "\r\n";
  }
  text += "\r\n\r\n\r\n\r\n\r\n\r\n................MAPA RESUMO ECF MFD\r\n\r\n";
  file.Write(text);
  return End(&file);
}

int32_t RegistrosTipo60() {
  static const Start kStart = {"função:  ECF_RegistrosTipo60() - sem dados -",
                               "função:  ECF_RegistrosTipo60() - dados gerados no arquivo \"%s\"",
                               "ERRO NA CRIAÇÃO DO ARQUIVO",
                               false,
                               {nullptr, nullptr}};
  ResultFile file;
  const int32_t started = Begin(kStart, &file);
  if (started != 1) return started;
  using summary::Group;
  const std::string date = summary::IsoDate(MovementDateText().c_str());
  const std::string serial = LeftAligned(Raw(Snapshot().identification.fabricationNumber), 20);
  const std::string cro = ZeroFilled(Counter(Snapshot(), kCroSlot), 6);
  // The ECF number is filled to four digits and loses the first, so "12" becomes "0012" and then
  // "012"; the CRO is filled to six and keeps the last three. Filling first also ensures that
  // substr starts inside the text. The 37 closing blanks make this record as long as a 60A one:
  // after the serial number both have 95 characters.
  std::string master =
      "60M" + date + serial + ZeroFilled(Raw(SnapshotParameters().ecfNumber), 4).substr(1, 3) + "2D" +
      ZeroFilled(FirstCoo(), 6) + ZeroFilled(ReportCoo(), 6) + ZeroFilled(ReportCrz(), 6) + cro.substr(3, 3) +
      ZeroFilled(summary::Significant(Totals().grossSales), 16) +
      ZeroFilled(summary::Significant(Totals().grandTotal), 16) + std::string(37, ' ') + "\r\n";
  file.Write(master);
  // After the serial number come a code of 4, a value of 12 and 79 blanks, 95 characters in all.
  // The code must therefore be padded to 4 by the caller, while the value is filled here.
  auto analytic = [&](const std::string& code, const std::string& value) {
    file.Write("60A" + date + serial + code + ZeroFilled(value, 12) + std::string(79, ' ') + "\r\n");
  };
  analytic(LeftAligned("CANC", 4), summary::Significant(Totals().icmsTotalizers[kCancellations]));
  analytic(LeftAligned("DESC", 4), summary::Significant(Totals().icmsTotalizers[kDiscounts]));
  analytic(LeftAligned("F", 4), summary::GroupSum(Snapshot(), Group::F));
  analytic(LeftAligned("I", 4), summary::GroupSum(Snapshot(), Group::I));
  analytic(LeftAligned("N", 4), summary::GroupSum(Snapshot(), Group::N));
  // At most 15 rates are written here, against 31 in the Mapa Resumo exports; their codes are the
  // digits of the rate, such as "1800".
  const int entries = IcmsEntries(kType60RateEntries);
  for (int i = 0; i < entries; ++i)
    analytic(RightAligned(IcmsRateDigits(i), 4), summary::Significant(Totals().icmsRateTotals[i]));
  // There are no separate records for the FS, IS and NS groups, so their sums go into this one.
  analytic(LeftAligned("ISS", 4), IssSum(SnapshotParameters().issRates.count, true));
  return End(&file);
}

namespace {

void ReportLine(ResultFile* file, const char* label, const std::string& value) {
  // Only the value is padded, to 30 columns; the labels must have equal lengths in the source for
  // the columns to line up.
  file->Write(std::string(label) + PaddedLeft(value, 30) + "\r\n");
}

}  // namespace

int32_t RelatorioTipo60Mestre() {
  static const Start kStart = {"função:  ECF_RelatorioTipo60Mestre() - ",
                               "função:  ECF_RelatorioTipo60Mestre() - dados gerados no arquivo \"%s\"",
                               "ERRO NA CRIAÇÃO DO ARQUIVO",
                               false,
                               {nullptr, nullptr}};
  ResultFile file;
  const int32_t started = Begin(kStart, &file);
  if (started != 1) return started;
  ReportLine(&file, "Tipo do relatório.........:", "60");
  ReportLine(&file, "Subtipo...................:", "M");
  // The date has the short year here, whatever Type60FourDigitYear says, as this report does not
  // read the flag.
  ReportLine(&file, "Data de emissão...........:", summary::SlashedShortDate(MovementDateText().c_str()));
  ReportLine(&file, "Número de série...........:", Raw(Snapshot().identification.fabricationNumber));
  ReportLine(&file, "Número do equipamento.....:", Raw(SnapshotParameters().ecfNumber));
  ReportLine(&file, "Modelo do documento fiscal:", "2D");
  ReportLine(&file, "COO inicial...............:", ZeroFilled(FirstCoo(), 6));
  ReportLine(&file, "COO final.................:", ZeroFilled(ReportCoo(), 6));
  // Four digits in this report, while the 60M record carries the same counter with six.
  ReportLine(&file, "Contador de reduções......:", ZeroFilled(ReportCrz(), 4));
  ReportLine(&file, "Reinicio de Operacao......:", Counter(Snapshot(), kCroSlot));
  ReportLine(&file, "Venda Bruta...............:", Raw(Totals().grossSales));
  ReportLine(&file, "Totalizador geral.........:", Raw(Totals().grandTotal));
  return End(&file);
}

int32_t RelatorioTipo60Analitico() {
  static const Start kStart = {"função:  ECF_RelatorioTipo60Analitico() - ",
                               "função:  ECF_RelatorioTipo60Analitico() - dados gerados no arquivo \"%s\"",
                               "ERRO NA CRIAÇÃO DO ARQUIVO",
                               false,
                               {nullptr, nullptr}};
  const bool fourDigitYear = Type60FourDigitYear != 0;
  // Read and cleared before Begin, so that an early return cannot leave the flag set for a later,
  // ordinary call.
  Type60FourDigitYear = 0;
  ResultFile file;
  const int32_t started = Begin(kStart, &file);
  if (started != 1) return started;
  using summary::Group;
  const std::string date = MovementDateText();
  ReportLine(&file, "Tipo do relatório.........:", "60");
  ReportLine(&file, "Subtipo...................:", "A");
  ReportLine(&file, "Data de emissão...........:",
             fourDigitYear ? date.substr(0, 10) : summary::SlashedShortDate(date.c_str()));
  ReportLine(&file, "Número de série...........:", Raw(Snapshot().identification.fabricationNumber));
  ReportLine(&file, "Cancelamentos.............:", IcmsRaw(kCancellations));
  ReportLine(&file, "Descontos.................:", IcmsRaw(kDiscounts));
  ReportLine(&file, "F.........................:", summary::GroupSum(Snapshot(), Group::F));
  ReportLine(&file, "I.........................:", summary::GroupSum(Snapshot(), Group::I));
  ReportLine(&file, "N.........................:", summary::GroupSum(Snapshot(), Group::N));
  const int entries = IcmsEntries(kType60RateEntries);
  for (int i = 0; i < entries; ++i) {
    // The rate is filled to four digits to keep the label at a fixed length, so "700" would show
    // as "0700".
    file.Write(ZeroFilled(IcmsRateDigits(i), 4) +
               "......................:" + PaddedLeft(IcmsTotalRaw(i), 30) + "\r\n");
  }
  // The number of ISS entries comes from the printer's current parameters, whereas the totals
  // added up come from the snapshot. Without parameters the count is 0 and the line holds only the
  // FS, IS and NS sums.
  const ParameterBlock* printer = frame_device::Parameters();
  ReportLine(&file,
             "ISS.......................:", IssSum(printer != nullptr ? printer->issRates.count : 0, true));
  ReportLine(&file, "Descontos  ISS ...........:", IssRaw(kDiscounts));
  ReportLine(&file, "Cancelamentos..ISS........:", IssRaw(kCancellations));
  return End(&file);
}

int32_t RelatorioTipo60AnaliticoMFD() {
  // Must be set before the call below, which uses it up.
  Type60FourDigitYear = 1;
  LastError = 0;
  if (MuteCallLog == 0) {
    LogFormattedLine("função:  ECF_RelatorioTipo60AnaliticoMFD() - dados gerados no arquivo \"%s\"",
                     ResultPath());
  }
  // Set only after the line above is logged, so that the log names this export once and the shared
  // start does not add the line of RelatorioTipo60Analitico.
  MuteCallLog = 1;
  const int32_t result = RelatorioTipo60Analitico();
  MuteCallLog = 0;
  // The result has already been through FinishQuery when it is 1, 0 or -1, and passes through it
  // again here; a -8 from the file steps reaches it for the first time.
  return FinishQuery(result);
}
