// The printer parameter file: its default name, the writer (sections in a fixed order, through a
// write copy and a backup) and the keyword-driven reader with its multi-line texts.
#include "device/parameter_file.h"

#include <cctype>
#include <cstring>
#include <string>

#include "device/connection_ini.h"
#include "device/device_facade.h"
#include "device/logo_bitmap.h"
#include "platform/files.h"
#include "support/config_text.h"
#include "support/device_view.h"
#include "support/field_scanner.h"
#include "support/file_stream.h"
#include "support/file_wrappers.h"
#include "support/text_helpers.h"

namespace {

// Text goes from the device's character set to this one in FileText::Converted when writing, and
// back again in ExtractQuotedValue when reading. Both directions have to use the same constant.
constexpr char kFileEncoding[] = "ISO-8859-1";
// Longest file name handled, without its terminator; buffers that hold one are declared with
// kNameLength + 1 bytes.
constexpr size_t kNameLength = 511;
// Room of a line as the reader takes it, and of a multi-line text prepared for the file.
constexpr int32_t kLineSize = 4096;
constexpr int32_t kCleanTextSize = 8192;
constexpr char kIndent[] = "   ";
// One letter for each digit from 0 to 9, so P stands for 0 and O for 9. FinishReading puts it in
// place when the file had no line of the coding.
constexpr char kDefaultCoding[] = "PERNAMBUCO";
// Bit of the connect option word: cheque positions in the printer's fine unit.
constexpr uint16_t kConnectFineChequeUnits = 32;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The view is asked again for every conversion, so a change of the current device view takes
// effect with the next field. Without a view an empty name is handed to CopyText.
const char* DeviceEncoding() {
  DeviceView* view = CurrentDeviceView();
  return view != nullptr ? view->TextEncodingName() : "";
}

// A field of the set as a text: at most its width, even when its NUL is missing.
std::string FieldText(const char* field, size_t fieldSize) {
  size_t n = 0;
  while (n < fieldSize && field[n] != '\0') ++n;
  return std::string(field, n);
}
// The width comes from the array type itself, so a call cannot give a size that disagrees with the
// field. It accepts arrays only; for a pointer, FieldText needs the size passed by hand.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return FieldText(field, N);
}

// Case-insensitive position of ".CFG" in the name, npos when absent.
size_t CfgPosition(const std::string& name) {
  // The search runs from the end, so the last ".CFG" counts when a folder name contains one too.
  // The extension need not end the name: "A.CFG.OLD" gives 1.
  for (size_t i = name.size(); i-- > 0;) {
    // The length test comes first because it keeps the three characters after the dot inside the
    // string.
    if (name.size() - i >= 4 && name[i] == '.' &&
        std::toupper(static_cast<unsigned char>(name[i + 1])) == 'C' &&
        std::toupper(static_cast<unsigned char>(name[i + 2])) == 'F' &&
        std::toupper(static_cast<unsigned char>(name[i + 3])) == 'G') {
      return i;
    }
  }
  return std::string::npos;
}

// Turns "DV123.CFG" into "DV123.~FG". A name without ".CFG" has no backup and gives an empty
// string, which ReadLines tests before it tries to open one.
std::string BackupName(const std::string& name) {
  size_t at = CfgPosition(name);
  if (at == std::string::npos) return std::string();
  std::string backup = name;
  backup[at + 1] = '~';
  return backup;
}

// Turns "DV123.CFG" into "DV123.TMP" in the same folder and keeps whatever follows the extension.
// An empty result tells WriteParameterFileText to write straight to the named file.
std::string WriteCopyName(const std::string& name) {
  size_t at = CfgPosition(name);
  if (at == std::string::npos) return std::string();
  return name.substr(0, at) + ".TMP" + name.substr(at + 4);
}

// The whole field is cleared first and at most kNameLength characters are copied, so the
// terminator depends on fileName being larger than kNameLength bytes. Longer names are cut.
void StoreName(ParameterSet* set, const std::string& name) {
  std::memset(set->fileName, 0, sizeof set->fileName);
  std::memcpy(set->fileName, name.data(), name.size() < kNameLength ? name.size() : kNameLength);
}

// ---- writer

// Builds the file's text: CR LF lines, every section followed by two empty lines.
class FileText {
 public:
  void Line(const std::string& text) { text_ += text + "\r\n"; }
  void Empty() { text_ += "\r\n"; }
  void Section(const char* title) { Line(title); }
  void EndSection() { text_ += "\r\n\r\n"; }
  // Indentation, key, one blank, value: Key("CENTAVOS:", "HABILITADO") gives "   CENTAVOS:
  // HABILITADO". The key carries its own colon because the reader's keywords include it.
  void Key(const char* key, const std::string& value) { Line(std::string(kIndent) + key + " " + value); }
  void Quoted(const char* key, const std::string& value, size_t width) { Key(key, Quote(value, width)); }
  // The cut follows the conversion, so the width counts characters of the file's single-byte set
  // and cannot split a multi-byte character of the device's encoding. The two quotes come on top
  // of the width.
  static std::string Quote(const std::string& value, size_t width) {
    return "\"" + Converted(value).substr(0, width) + "\"";
  }
  // Names and free texts in the file's character set.
  static std::string Converted(const std::string& value) {
    // The two extra bytes leave room for the terminator after a value that keeps its length.
    // CopyText fills the buffer as a C string, so the result is then shortened to the first NUL.
    std::string out(value.size() + 2, '\0');
    CopyText(&out[0], static_cast<int32_t>(out.size()), DeviceEncoding(), kFileEncoding, value.c_str());
    out.resize(std::strlen(out.c_str()));
    return out;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// The caller supplies the last letter so that the word agrees in gender with its key: "O" for
// DESCONTO gives HABILITADO, "A" for CASA gives HABILITADA.
std::string Flag(bool on, const char* ending) {
  return std::string(on ? "HABILITAD" : "DESABILITAD") + ending;
}

// 'T05,00' is written T5,00: the tax letter, the rate without a leading zero of its integer part.
std::string RateLine(char letter, const char* rate, size_t rateSize) {
  std::string text = FieldText(rate, rateSize);
  // The stored first character is dropped and replaced by the letter the caller gives, so the
  // table a rate comes from decides its letter in the file. A text of one character or none leaves
  // just the letter.
  std::string value = text.size() > 1 ? text.substr(1) : std::string();
  // The zero goes only when another digit follows it: "05,00" becomes "5,00" and "00,00" becomes
  // "0,00", while "0,50" stays because a comma comes next.
  if (value.size() > 1 && value[0] == '0' && value[1] != ',') value.erase(0, 1);
  return std::string(kIndent) + letter + value;
}

// High half of each byte first, which is the order ParseHexPairs expects: 0x3C becomes "3C".
std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += kHexDigits[bytes[i] >> 4];
    out += kHexDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Used for the cliché and the supplementary texts, which are written without quotes. The result is
// limited by the kCleanTextSize buffer and cut at its terminator; on the way back AppendPiece
// passes each line through ReplaceMarkupWords.
std::string CleanText(const std::string& text) {
  std::string out(kCleanTextSize, '\0');
  CleanConfigText(text.c_str(), &out[0], kCleanTextSize, true);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// Pads but never cuts: a text already as wide as the column, or wider, comes back unchanged.
std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The position is the entry's kind. Each word has to stay among those PaymentKind recognises, or a
// written file would come back with another kind; kind 0 is written as no word.
const char* const kPaymentKindWords[] = {"", "MOEDA", "TEF", "TICKET", "CHEQUE"};

// The order is shared with the values array in WriteNonTaxed, with the six entries in kKeywords
// and with the pointers in ReadKeyLine. Moving one label means moving it in all four places.
const char* const kNonTaxedLabels[] = {
    "SUBSTITUIÇÃO TRIBUTÁRIA/ICMS:",  "ISENTO/ICMS:",  "NÃO-INCIDÊNCIA/ICMS:",
    "SUBSTITUIÇÃO TRIBUTÁRIA/ISSQN:", "ISENTO/ISSQN:", "NÃO-INCIDÊNCIA/ISSQN:"};

// The quoted widths leave out the terminator: the 20 characters written for the CNPJ are read back
// with a size of 21. Of the cents flag only the lowest bit counts.
void WriteUser(FileText& out, const ParameterSet& set) {
  out.Section("[USUÁRIO]");
  out.Quoted("CNPJ:", Field(set.userCnpj), 20);
  out.Quoted("IE:", Field(set.userIe), 20);
  out.Quoted("IM:", Field(set.userIm), 20);
  out.Quoted("SÍMBOLO DA MOEDA:", Field(set.currencySymbol), 5);
  out.Key("CENTAVOS:", Flag((set.centsFlag & 1) != 0, "O"));
  out.EndSection();
}

void WriteTables(FileText& out, const ParameterSet& set) {
  // Each count in this function is capped at its table's capacity, so a count that is too large
  // cannot lead the loops past the array. With no entries the section is left out, header
  // included.
  int icms = set.icmsRates.count < TaxRateTable::kCapacity ? set.icmsRates.count : TaxRateTable::kCapacity;
  int iss = set.issRates.count < TaxRateTable::kCapacity ? set.issRates.count : TaxRateTable::kCapacity;
  // Both rate tables share one section. The letter at the start of the line is what separates them
  // on reading: ReadValueLine sends T to the ICMS table and everything else to the ISS table.
  if (icms > 0 || iss > 0) {
    out.Section("[ALÍQÜOTAS]");
    for (int i = 0; i < icms; ++i)
      out.Line(RateLine('T', set.icmsRates.rates[i], sizeof set.icmsRates.rates[i]));
    for (int i = 0; i < iss; ++i)
      out.Line(RateLine('S', set.issRates.rates[i], sizeof set.issRates.rates[i]));
    out.EndSection();
  }
  int payments = set.paymentMethods.count < PaymentMethodTable::kSlots ? set.paymentMethods.count
                                                                       : PaymentMethodTable::kSlots;
  if (payments > 0) {
    out.Section("[MEIOS DE PAGAMENTO]");
    for (int i = 0; i < payments; ++i) {
      const PaymentMethodEntry& entry = set.paymentMethods.entries[i];
      // Kinds beyond the word list are written without a word, which PaymentKind reads back as 0.
      const char* word = entry.kind < 5 ? kPaymentKindWords[entry.kind] : "";
      // The column is 28 wide for 26 characters of name and two quotes, so the kind words line up.
      // "DINHEIRO" in quotes takes 10 characters and gets 18 blanks, then the two fixed ones.
      out.Line(std::string(kIndent) + PadRight(FileText::Quote(Field(entry.name), 26), 28) + "  " + word);
    }
    out.EndSection();
  }
  int totalizers = set.nonFiscalTotalizers.count < NonFiscalTotalizerTable::kSlots
                       ? set.nonFiscalTotalizers.count
                       : NonFiscalTotalizerTable::kSlots;
  if (totalizers > 0) {
    out.Section("[OPERAÇÃO NÃO-FISCAL]");
    for (int i = 0; i < totalizers; ++i) {
      const NonFiscalTotalizerEntry& entry = set.nonFiscalTotalizers.entries[i];
      // The sign stands outside the quotes. Anything but '-' is written as '+', which is also what
      // the reader assumes for a line without a sign.
      out.Line(std::string(kIndent) + (entry.sign == '-' ? "-" : "+") +
               FileText::Quote(Field(entry.name), 26));
    }
    out.EndSection();
  }
  int reports = set.managementReports.count < ManagementReportTable::kSlots ? set.managementReports.count
                                                                            : ManagementReportTable::kSlots;
  if (reports > 0) {
    out.Section("[RELATÓRIO GERENCIAL]");
    for (int i = 0; i < reports; ++i) {
      out.Line(std::string(kIndent) + FileText::Quote(Field(set.managementReports.entries[i].name), 26));
    }
    out.EndSection();
  }
}

void WriteGtCoding(FileText& out, const ParameterSet& set) {
  std::string coding = Field(set.gtEncoding);
  // Without a coding the section is left out, and a reader of such a file then falls back on
  // kDefaultCoding.
  if (coding.empty()) return;
  out.Section("[CODIFICAÇÃO DO GT]");
  // Ten lines are written whatever the length of the coding. With PERNAMBUCO the first is 0 = 'P';
  // a position beyond the end of a shorter coding gets an empty pair of quotes, and the reader
  // stores no letter for it.
  for (size_t d = 0; d < 10; ++d) {
    std::string letter = d < coding.size() ? coding.substr(d, 1) : std::string();
    out.Line(std::string(kIndent) + static_cast<char>('0' + d) + " = '" + letter + "'");
  }
  out.EndSection();
}

void WriteOptions(FileText& out, const ParameterSet& set) {
  out.Section("[OPÇÕES]");
  out.Quoted("MOEDA/SINGULAR:", Field(set.currencySingular), 25);
  out.Quoted("MOEDA/PLURAL:", Field(set.currencyPlural), 25);
  out.Key("DESCONTO ISSQN:", Flag((set.issDiscountFlag & 1) != 0, "O"));
  out.Key("CASA DECIMAL EXTRA:", Flag((set.extraDecimalFlag & 1) != 0, "A"));
  // The number is written as it stands in the set; the range of 0 to 3 is applied on reading, in
  // ReadOptionKey.
  out.Key("LIMITE CASAS DECIMAIS QUANTIDADE:", std::to_string(set.quantityDecimals));
  // These two switches are written as SIM or NÃO, the others as HABILITADO or DESABILITADO; the
  // reader sends both forms through ParseBooleanWord.
  out.Key("HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DA QUANTIDADE COMERCIALIZADA:",
          (set.printQuantityDecimals & 1) != 0 ? "SIM" : "NÃO");
  out.Key("HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DO VALOR UNITÁRIO:",
          (set.printUnitPriceDecimals & 1) != 0 ? "SIM" : "NÃO");
  out.Quoted("LOJA:", Field(set.shopNumber), 10);
  out.Quoted("LEGENDA C.N.P.J.:", Field(set.cnpjLegend), 20);
  out.Quoted("LEGENDA I.E.:", Field(set.ieLegend), 20);
  out.Quoted("LEGENDA I.M.:", Field(set.imLegend), 20);
  // Written without quotes, since ReadOptionKey checks this value for hexadecimal pairs from its
  // first character on.
  out.Key("LOGOTIPO DE AUTENTICAÇÃO:", Field(set.authenticationLogo).substr(0, 210));
  out.Key("IDENTIFICAÇÃO DO APLICATIVO EXTERNO:",
          FileText::Converted(Field(set.applicationId)).substr(0, 200));
  out.EndSection();
}

void WriteNonTaxed(FileText& out, const ParameterSet& set) {
  // Same order as kNonTaxedLabels, because label and value are paired by position.
  const int16_t values[6] = {set.taxSubstitutionIcms, set.exemptIcms, set.notLeviedIcms,
                             set.taxSubstitutionIss,  set.exemptIss,  set.notLeviedIss};
  out.Section("[NÃO-TRIBUTADOS/TOTALIZADORES HABILITADOS]");
  for (int i = 0; i < 6; ++i) {
    // The trailing "(1 A 3)" tells whoever edits the file which values are allowed. It has to
    // agree with the limits given to ParseNumberInRange in ReadKeyLine.
    out.Line(PadRight(std::string(kIndent) + kNonTaxedLabels[i], 35) + " " + std::to_string(values[i]) +
             "    (1 A 3)");
  }
  out.EndSection();
}

void WriteCliche(FileText& out, const ParameterSet& set) {
  const std::string lines[3] = {Field(set.companyName), Field(set.tradeName), Field(set.address)};
  const char* const keys[3] = {"RAZÃO SOCIAL:", "NOME FATASIA:", "ENDEREÇO:"};
  // The section appears only when at least one of the three texts is filled, and an empty text
  // then gets no key of its own.
  if (lines[0].empty() && lines[1].empty() && lines[2].empty()) return;
  out.Section("[CLICHÊ]");
  for (int i = 0; i < 3; ++i) {
    // The key must be spelt exactly as in kKeywords, "FATASIA" included. A key the reader does not
    // know would be taken for a further line of the text before it.
    if (!lines[i].empty()) out.Key(keys[i], CleanText(FileText::Converted(lines[i])));
  }
  out.EndSection();
}

void WriteSintegra(FileText& out, const ParameterSet& set) {
  // Several keys here also occur in [USUÁRIO] or [CLICHÊ]; it is the section header above them
  // that lets the reader tell them apart. Empty fields are written as two quotes, which read back
  // as an empty value.
  out.Section("[SINTEGRA]");
  out.Quoted("CNPJ:", Field(set.sintegraCnpj), 20);
  out.Quoted("IE:", Field(set.sintegraIe), 20);
  out.Quoted("IM:", Field(set.sintegraIm), 20);
  out.Quoted("RAZÃO SOCIAL:", Field(set.sintegraCompany), 50);
  out.Quoted("LOGRADOURO:", Field(set.sintegraStreet), 50);
  out.Quoted("NUMERO:", Field(set.sintegraNumber), 10);
  out.Quoted("COMPLEMENTO:", Field(set.sintegraComplement), 30);
  out.Quoted("BAIRRO:", Field(set.sintegraDistrict), 40);
  out.Quoted("CIDADE:", Field(set.sintegraTown), 40);
  out.Quoted("UF:", Field(set.sintegraState), 2);
  out.Quoted("CEP:", Field(set.sintegraPostalCode), 15);
  // Files have always held the telephone without its closing quote; the reader copes with it.
  out.Key("TELEFONE:", "\"" + FileText::Converted(Field(set.sintegraPhone)).substr(0, 20));
  out.Quoted("FAX:", Field(set.sintegraFax), 20);
  out.Quoted("CONTATO:", Field(set.sintegraContact), 40);
  out.EndSection();
}

void WriteSupplementary(FileText& out, const char* title, const std::string& text) {
  // There is no key in these sections: the header alone names the target, and the reader appends
  // the lines that follow to that text. An empty text therefore needs no section.
  if (text.empty()) return;
  out.Section(title);
  out.Line(CleanText(FileText::Converted(text)));
  out.EndSection();
}

void WriteCheque(FileText& out, const ParameterSet& set) {
  out.Section("[CHEQUE]");
  out.Quoted("FAVORECIDO:", Field(set.chequePayee), 80);
  out.Quoted("MUNICÍPIO:", Field(set.chequeTown), 50);
  out.Empty();
  for (int i = 0; i < ChequeLayoutTable::kCapacity; ++i) {
    const ChequeLayoutRecord& record = set.chequeLayouts.records[i];
    // Bank number 0 marks an unused slot of the table.
    if (record.bank == 0) continue;
    // One layout is a line of 17 fields separated by commas: the bank, 14 values padded to a width
    // of four, the fifteenth value and the quoted name. The scan format in ReadChequeLayout lists
    // the same fields in the same order.
    std::string line = std::string(kIndent) + PadRight(std::to_string(record.bank), 3);
    for (int k = 0; k < 14; ++k) line += ", " + PadLeft(std::to_string(record.values[k]), 4);
    line += ", " + std::to_string(record.values[14]) + ", " + FileText::Quote(Field(record.name), 26);
    out.Line(line);
  }
  out.EndSection();
}

void WriteUserLogo(FileText& out, const ParameterSet& set) {
  const UserLogoArea& area = set.userLogo;
  // An empty logo has nothing to keep.
  if (area.width == 0 || area.rowCount == 0 || ClicheLogo::Checksum(area) != area.checksum) return;
  out.Section("[LOGOTIPO DO USUÁRIO]");
  // Width, row count and checksum go out low byte first, independent of the machine's byte order,
  // and make 12 hexadecimal digits. A width of 200 is 0x00C8 and begins the line with C800.
  const uint8_t header[6] = {static_cast<uint8_t>(area.width),    static_cast<uint8_t>(area.width >> 8),
                             static_cast<uint8_t>(area.rowCount), static_cast<uint8_t>(area.rowCount >> 8),
                             static_cast<uint8_t>(area.checksum), static_cast<uint8_t>(area.checksum >> 8)};
  out.Line(std::string(kIndent) + Hex(header, 6));
  // Bytes a row needs, rounded up: 200 dots take 25 bytes, 201 take 26. Only these are written,
  // and the reader refuses a row of any other length.
  size_t used = (area.width + 7u) / 8;
  for (int row = 0; row < area.rowCount; ++row) out.Line(std::string(kIndent) + Hex(area.rows[row], used));
  out.EndSection();
}

std::string BuildFileText(const ParameterSet& set) {
  FileText out;
  // The title lines stand before the first header, while the reader is still in kNoSection, so
  // they are passed over when the file is read.
  out.Empty();
  out.Line("D U V R A");
  out.Line("CONFIGURAÇÃO DE PARÂMETROS DO ECF");
  out.Empty();
  out.Empty();
  WriteUser(out, set);
  WriteTables(out, set);
  WriteGtCoding(out, set);
  WriteOptions(out, set);
  WriteNonTaxed(out, set);
  WriteCliche(out, set);
  WriteSintegra(out, set);
  WriteSupplementary(out, "[INFORMAÇÃO SUPLEMENTAR/CUPOM FISCAL]", Field(set.receiptText));
  WriteSupplementary(out, "[INFORMAÇÃO SUPLEMENTAR/COMPROVANTE NÃO-FISCAL]", Field(set.voucherText));
  WriteCheque(out, set);
  WriteUserLogo(out, set);
  // The text is returned as a copy, because Text() refers to a member of the local object.
  return out.Text();
}

// ---- reader

enum Section : uint8_t {
  // State before the first header and after a line beginning with "[]". Value lines met here are
  // ignored.
  kNoSection,
  kUser,
  kTaxRates,
  kReports,
  kPayments,
  kNonFiscal,
  kGtCoding,
  kOptions,
  kCliche,
  kReceiptText,
  kVoucherText,
  kCheque,
  kUserLogo,
  kNonTaxed,
  kSintegra,
};

// Names the meaning of a key, not its place: kCnpj, kIe, kIm and kCompanyName each serve two
// sections, so a key says where to store a value only together with its section.
enum Key : uint8_t {
  // Marks the entries that are accepted in any section and that change the current one.
  kSectionHeader,
  kCnpj,
  kIe,
  kIm,
  kCurrencySymbol,
  kCents,
  kDigit,  // 0=' to 9=': the digit is the keyword's first character
  kSingular,
  kPlural,
  kIssDiscount,
  kExtraDecimal,
  kShop,
  kCnpjLegend,
  kIeLegend,
  kImLegend,
  kAuthenticationLogo,
  kApplicationId,
  kQuantityLimit,
  kPrintUnitPriceDecimals,
  kPrintQuantityDecimals,
  kCompanyName,
  kTradeName,
  kAddress,
  kPayee,
  kTown,
  kNonTaxedValue,  // the six in the writer's order, by the keyword's position
  kStreet,
  kNumber,
  kComplement,
  kDistrict,
  kCity,
  kState,
  kPostalCode,
  kPhone,
  kFax,
  kContact,
};

// The same text may occur in several entries with different sections. "CNPJ:" stands once for
// kUser and once for kSintegra, and the current section picks between them.
struct Keyword {
  const char* text;
  Section section;  // the section a header opens, or the section a key belongs to
  Key key;
};

// In matching order: the first keyword that the line begins with and that is a header or a key
// of the current section is taken.
const Keyword kKeywords[] = {
    {"[]", kNoSection, kSectionHeader},
    {"[USUÁRIO]", kUser, kSectionHeader},
    {"CNPJ:", kUser, kCnpj},
    {"IE:", kUser, kIe},
    {"IM:", kUser, kIm},
    {"SÍMBOLO DA MOEDA:", kUser, kCurrencySymbol},
    {"CENTAVOS:", kUser, kCents},
    {"[ALÍQÜOTAS]", kTaxRates, kSectionHeader},
    {"[RELATÓRIO GERENCIAL]", kReports, kSectionHeader},
    {"[MEIOS DE PAGAMENTO]", kPayments, kSectionHeader},
    {"[OPERAÇÃO NÃO-FISCAL]", kNonFiscal, kSectionHeader},
    {"[CODIFICAÇÃO DO GT]", kGtCoding, kSectionHeader},
    {"0='", kGtCoding, kDigit},
    {"1='", kGtCoding, kDigit},
    {"2='", kGtCoding, kDigit},
    {"3='", kGtCoding, kDigit},
    {"4='", kGtCoding, kDigit},
    {"5='", kGtCoding, kDigit},
    {"6='", kGtCoding, kDigit},
    {"7='", kGtCoding, kDigit},
    {"8='", kGtCoding, kDigit},
    {"9='", kGtCoding, kDigit},
    {"[OPÇÕES]", kOptions, kSectionHeader},
    {"MOEDA/SINGULAR:", kOptions, kSingular},
    {"MOEDA/PLURAL:", kOptions, kPlural},
    {"DESCONTO ISSQN:", kOptions, kIssDiscount},
    {"CASA DECIMAL EXTRA:", kOptions, kExtraDecimal},
    {"LOJA:", kOptions, kShop},
    {"LEGENDA C.N.P.J.:", kOptions, kCnpjLegend},
    {"LEGENDA I.E.:", kOptions, kIeLegend},
    {"LEGENDA I.M.:", kOptions, kImLegend},
    {"LOGOTIPO DE AUTENTICAÇÃO:", kOptions, kAuthenticationLogo},
    {"IDENTIFICAÇÃO DO APLICATIVO EXTERNO:", kOptions, kApplicationId},
    {"LIMITE CASAS DECIMAIS QUANTIDADE:", kOptions, kQuantityLimit},
    {"HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DO VALOR UNITÁRIO:", kOptions,
     kPrintUnitPriceDecimals},
    {"HABILITAR IMPRESSÃO DE CASAS DECIMAIS NÃO SIGNIFICATIVAS DA QUANTIDADE COMERCIALIZADA:", kOptions,
     kPrintQuantityDecimals},
    {"[CLICHÊ]", kCliche, kSectionHeader},
    {"RAZÃO SOCIAL:", kCliche, kCompanyName},
    {"NOME FATASIA:", kCliche, kTradeName},
    {"ENDEREÇO:", kCliche, kAddress},
    {"[INFORMAÇÃO SUPLEMENTAR/CUPOM FISCAL]", kReceiptText, kSectionHeader},
    {"[INFORMAÇÃO SUPLEMENTAR/COMPROVANTE NÃO-FISCAL]", kVoucherText, kSectionHeader},
    {"[CHEQUE]", kCheque, kSectionHeader},
    {"FAVORECIDO:", kCheque, kPayee},
    {"MUNICÍPIO:", kCheque, kTown},
    {"[LOGOTIPO DO USUÁRIO]", kUserLogo, kSectionHeader},
    {"[NÃO-TRIBUTADOS/TOTALIZADORES HABILITADOS]", kNonTaxed, kSectionHeader},
    {"SUBSTITUIÇÃO TRIBUTÁRIA/ICMS:", kNonTaxed, kNonTaxedValue},
    {"ISENTO/ICMS:", kNonTaxed, kNonTaxedValue},
    {"NÃO-INCIDÊNCIA/ICMS:", kNonTaxed, kNonTaxedValue},
    {"SUBSTITUIÇÃO TRIBUTÁRIA/ISSQN:", kNonTaxed, kNonTaxedValue},
    {"ISENTO/ISSQN:", kNonTaxed, kNonTaxedValue},
    {"NÃO-INCIDÊNCIA/ISSQN:", kNonTaxed, kNonTaxedValue},
    {"[SINTEGRA]", kSintegra, kSectionHeader},
    {"RAZÃO SOCIAL:", kSintegra, kCompanyName},
    {"LOGRADOURO:", kSintegra, kStreet},
    {"NUMERO:", kSintegra, kNumber},
    {"COMPLEMENTO:", kSintegra, kComplement},
    {"BAIRRO:", kSintegra, kDistrict},
    {"CIDADE:", kSintegra, kCity},
    {"UF:", kSintegra, kState},
    {"CEP:", kSintegra, kPostalCode},
    {"TELEFONE:", kSintegra, kPhone},
    {"FAX:", kSintegra, kFax},
    {"CONTATO:", kSintegra, kContact},
    {"CNPJ:", kSintegra, kCnpj},
    {"IE:", kSintegra, kIe},
    {"IM:", kSintegra, kIm},
};
// The list's positions are used as values by the reader, so a new keyword means changing this
// number too. The six non-taxed entries have to stay together and in their order, since
// ReadKeyLine works with their distance from the first.
static_assert(sizeof kKeywords / sizeof kKeywords[0] == 68, "the reader's keyword list");

// Position of the first keyword taken for the line in the current section, or -1.
int MatchKeyword(const char* line, Section current) {
  // Headers match everywhere, keys only in their own section. In [SINTEGRA] a "CNPJ:" line passes
  // over position 2, which belongs to the user section, and ends at 65.
  int index = 0;
  for (const Keyword& keyword : kKeywords) {
    size_t length = std::strlen(keyword.text);
    // The comparison is exact, case included, and starts at the line's first character, so a line
    // has to arrive here without its indentation. What follows the keyword plays no part in the
    // match.
    if (std::strncmp(line, keyword.text, length) == 0 &&
        (keyword.key == kSectionHeader || keyword.section == current)) {
      return index;
    }
    ++index;
  }
  return -1;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Expects a character that IsHexDigit has accepted; for any other the result has no meaning. Lower
// case is accepted as well, although the writer uses capitals.
uint8_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return static_cast<uint8_t>(c - 'A' + 10);
}

// The bytes of a text made only of hexadecimal pairs; false for any other text.
bool ParseHexPairs(const char* text, uint8_t* bytes, size_t capacity, size_t* count) {
  size_t length = std::strlen(text);
  // An empty text or an odd number of digits is refused. The digits are all checked before the
  // first byte is stored, so a refused text leaves the output as it was.
  if (length == 0 || length % 2 != 0) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!IsHexDigit(text[i])) return false;
  }
  *count = length / 2;
  // The count is that of the whole text, even when only the first capacity bytes are stored.
  // Callers have to compare it with the length they expect before they use the bytes.
  for (size_t i = 0; i < *count && i < capacity; ++i) {
    // The first digit is the high half: "3C" gives 3 * 16 + 12 = 60.
    bytes[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  }
  return true;
}

const char* const kPaymentWordsFirst[] = {"", "MOEDA", "CARTÃO", "TICKET", "CHEQUE", nullptr};
const char* const kPaymentWordsSecond[] = {"", "DINHEIROCARTAO", "CONTRA-VALE", "CHEQUE", nullptr};
// Further words for kind 2, the one the writer calls TEF.
const char* const kTefWords[] = {"CCD", "CDC", "TEF", "COMPROVANTE"};

uint8_t PaymentKind(const char* word) {
  // These words are tried before the two lists and need an exact match. This is how the writer's
  // TEF comes back as kind 2.
  for (const char* tef : kTefWords) {
    if (std::strcmp(word, tef) == 0) return 2;
  }
  int32_t kind = LookupKeyword(word, kPaymentWordsFirst, -1);
  if (kind < 0) kind = LookupKeyword(word, kPaymentWordsSecond, -1);
  // A word found nowhere gives kind 0, the same as no word at all.
  return static_cast<uint8_t>(kind < 0 ? 0 : kind);
}

// What the reader keeps between lines.
struct ReaderState {
  // Borrowed from the caller and without an initial value, so ReadLines has to set it before the
  // first line is handled.
  ParameterSet* set;
  Section section = kNoSection;
  int lastKey = -1;  // keyword position of the last key seen in the section (multi-line texts)
  // Separates a file without any coding line, which gets the default coding, from one whose coding
  // is incomplete, which ends up with none.
  bool codingRead = false;
  // Rows accepted so far; also the position at which the next one is stored.
  int logoRows = 0;
  // Becomes true once the announced number of rows is in and the checksum agrees. If it is still
  // false at the end, FinishReading clears the logo.
  bool logoValid = false;
  // Taken from the connect options once per file and passed along with each cheque layout to the
  // table.
  bool fineChequeUnits = false;
};

// Appends one piece of a multi-line text with CR LF before it, when the field still holds it.
void AppendPiece(char* field, size_t fieldSize, const char* piece) {
  char converted[kLineSize];
  // The replacement comes before the length is measured, so the test below works with the text
  // that will really be stored.
  ReplaceMarkupWords(piece, converted, kLineSize - 1, true);
  size_t length = std::strlen(field);
  size_t add = std::strlen(converted);
  // The first piece starts the field directly; the CR LF goes between pieces, not after the last
  // one.
  size_t separator = length > 0 ? 2 : 0;
  // A piece that does not fit is left out whole instead of being cut. In a field of 100 bytes
  // holding 50, a piece of 47 just fits with its CR LF and terminator (50 + 2 + 47 + 1), and one
  // of 48 is dropped. A shorter piece after it may still be added.
  if (length + add + 2 >= fieldSize) return;
  if (separator != 0) std::memcpy(field + length, "\r\n", 2);
  std::memcpy(field + length + separator, converted, add);
  field[length + separator + add] = '\0';
}

// The size includes the terminator. The result of ExtractQuotedValue can be ignored here because
// the default has already been stored when there was no value.
void QuotedInto(char* field, int32_t size, const char* value, const char* defaultValue = "") {
  ExtractQuotedValue(value, field, size, defaultValue);
}

void ReadUserLogoLine(ReaderState& state, const char* line) {
  UserLogoArea& logo = state.set->userLogo;
  uint8_t bytes[ClicheLogo::kMaxWidth / 8];
  size_t count = 0;
  // A width of 0 means that the header is still to come, so the width serves as the state between
  // lines. Lines that are not exactly six bytes are passed over until a header is found.
  if (logo.width == 0) {
    uint8_t header[6];
    if (!ParseHexPairs(line, header, sizeof header, &count) || count != 6) return;
    // Low byte first, as WriteUserLogo puts them: C8 00 gives 200.
    logo.width = static_cast<uint16_t>(header[0] | header[1] << 8);
    logo.rowCount = static_cast<uint16_t>(header[2] | header[3] << 8);
    logo.checksum = static_cast<uint16_t>(header[4] | header[5] << 8);
    state.logoRows = 0;
  } else {
    size_t used = (logo.width + 7u) / 8;
    // The row must have exactly the bytes its width calls for. The two limits protect the row
    // buffer and the rows array, and since ParseHexPairs may report more bytes than it stored,
    // they have to be tested before the copy.
    if (state.logoValid || !ParseHexPairs(line, bytes, sizeof bytes, &count) || count != used ||
        count > sizeof bytes || state.logoRows >= ClicheLogo::kMaxHeight) {
      // A refused row is not counted. Unless another row makes up for it, the announced number is
      // not reached and the logo is cleared at the end.
      return;
    }
    std::memcpy(logo.rows[state.logoRows], bytes, count);
    ++state.logoRows;
  }
  // The checksum is computed only when the row count is exactly the announced one. Once valid, the
  // logo takes no more rows; after a failed check a further row moves the count past the target,
  // and the logo stays invalid.
  if (state.logoRows == logo.rowCount && ClicheLogo::Checksum(logo) == logo.checksum) state.logoValid = true;
}

void ReadChequeLayout(ReaderState& state, const char* line) {
  char scan[kLineSize];
  size_t n = 0;
  // Rewrites the line for the scanner: quotes are dropped and commas become the '|' that the
  // format uses. The limit keeps one byte for the terminator.
  for (const char* p = line; *p != '\0' && n + 1 < sizeof scan; ++p) {
    if (*p == '"') continue;
    scan[n++] = *p == ',' ? '|' : *p;
  }
  scan[n] = '\0';
  ChequeLayoutRecord record;
  // Cleared first, so that a member the scan does not fill is zero and not left undefined.
  std::memset(&record, 0, sizeof record);
  // The scanner gets nothing but the record's address, so this format, the order of fields in
  // WriteCheque and the layout of ChequeLayoutRecord have to change together. A line that does not
  // scan is dropped without stopping the reading.
  if (ScanFields(scan, "{4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|1d|26s}", &record) == kScanOk) {
    record.rank = 0;
    state.set->chequeLayouts.Store(record, ChequeLayoutTable::kParameterFileRank, state.fineChequeUnits);
  }
}

// A value line: a line that matched no keyword of the current section.
void ReadValueLine(ReaderState& state, const char* line) {
  ParameterSet& set = *state.set;
  switch (state.section) {
    case kTaxRates:
      // Any line that does not begin with T counts as an ISS rate, the writer's S lines among
      // them. The letter is passed on as part of the text.
      if (line[0] == 'T') {
        set.icmsRates.Add(line, 0);
      } else {
        set.issRates.Add(line, 0);
      }
      break;
    case kReports: {
      char name[26];
      // A line without a quoted name, or with an empty one, adds no report.
      if (ExtractQuotedValue(line, name, sizeof name, "")) set.managementReports.Add(name);
      break;
    }
    case kPayments: {
      char name[21];
      if (!ExtractQuotedValue(line, name, sizeof name, "")) break;
      // A name was extracted, so the line begins with a quote, and the search from the second
      // character finds the closing one. What follows it is the kind word; when the quote was
      // never closed the kind is 0.
      const char* closing = std::strchr(line + 1, '"');
      set.paymentMethods.Add(name, closing != nullptr ? PaymentKind(closing + 1) : 0);
      break;
    }
    case kNonFiscal: {
      char sign = '+';
      // The sign is stepped over because ExtractQuotedValue expects the quote as the first
      // character.
      if (line[0] == '+' || line[0] == '-') sign = *line++;
      char name[21];
      if (ExtractQuotedValue(line, name, sizeof name, "")) set.nonFiscalTotalizers.Add(name, sign);
      break;
    }
    case kCheque:
      ReadChequeLayout(state, line);
      break;
    case kUserLogo:
      ReadUserLogoLine(state, line);
      break;
    case kCliche:
      // Before the first key of the section there is no field to append to, so such lines are
      // dropped. The test also keeps -1 from being used as an index.
      if (state.lastKey >= 0) {
        switch (kKeywords[state.lastKey].key) {
          case kCompanyName:
            AppendPiece(set.companyName, sizeof set.companyName, line);
            break;
          case kTradeName:
            AppendPiece(set.tradeName, sizeof set.tradeName, line);
            break;
          case kAddress:
            AppendPiece(set.address, sizeof set.address, line);
            break;
          default:
            break;
        }
      }
      break;
    case kReceiptText:
      AppendPiece(set.receiptText, sizeof set.receiptText, line);
      break;
    case kVoucherText:
      AppendPiece(set.voucherText, sizeof set.voucherText, line);
      break;
    // Unknown lines in the remaining sections are ignored, as is everything ahead of the first
    // header.
    default:
      break;
  }
}

void ReadOptionKey(ParameterSet& set, Key key, const char* value) {
  switch (key) {
    case kSingular:
      // REAL is stored when the value is not quoted or the quotes are empty, so the name of the
      // currency does not end up blank.
      QuotedInto(set.currencySingular, 26, value, "REAL");
      break;
    case kPlural:
      QuotedInto(set.currencyPlural, 26, value, "REAIS");
      break;
    case kIssDiscount:
      set.issDiscountFlag = static_cast<uint8_t>(ParseBooleanWord(value, 1));
      break;
    case kExtraDecimal:
      set.extraDecimalFlag = static_cast<uint8_t>(ParseBooleanWord(value, 1));
      break;
    case kShop:
      QuotedInto(set.shopNumber, sizeof set.shopNumber, value);
      break;
    case kCnpjLegend:
      QuotedInto(set.cnpjLegend, sizeof set.cnpjLegend, value);
      break;
    case kIeLegend:
      QuotedInto(set.ieLegend, sizeof set.ieLegend, value);
      break;
    case kImLegend:
      QuotedInto(set.imLegend, sizeof set.imLegend, value);
      break;
    // The value is taken only when its pairs are hexadecimal digits; otherwise the field keeps
    // what SetDefaults left in it.
    case kAuthenticationLogo: {
      size_t length = std::strlen(value);
      bool hex = length >= 2;
      for (size_t i = 0; hex && i + 1 < length; i += 2)
        hex = IsHexDigit(value[i]) && IsHexDigit(value[i + 1]);
      if (hex) CopyBounded(set.authenticationLogo, value, sizeof set.authenticationLogo - 1);
      break;
    }
    case kApplicationId:
      QuotedInto(set.applicationId, 199, value);
      break;
    case kQuantityLimit:
      set.quantityDecimals = static_cast<int16_t>(ParseNumberInRange(value, 0, 3, 3));
      break;
    // The writer puts the first flag under QUANTIDADE COMERCIALIZADA: the reader takes it back
    // from there, so that a file read back gives the set it was written from.
    case kPrintQuantityDecimals:
      set.printQuantityDecimals = static_cast<uint8_t>(ParseBooleanWord(value, 1));
      break;
    case kPrintUnitPriceDecimals:
      set.printUnitPriceDecimals = static_cast<uint8_t>(ParseBooleanWord(value, 1));
      break;
    default:
      break;
  }
}

// Each size is one more than the width WriteSintegra uses for the same field, for instance 51
// against 50 for the company. A change of width has to be made in both places.
void ReadSintegraKey(ParameterSet& set, Key key, const char* value) {
  switch (key) {
    case kCompanyName:
      QuotedInto(set.sintegraCompany, 51, value);
      break;
    case kStreet:
      QuotedInto(set.sintegraStreet, 51, value);
      break;
    case kNumber:
      QuotedInto(set.sintegraNumber, 11, value);
      break;
    case kComplement:
      QuotedInto(set.sintegraComplement, 31, value);
      break;
    case kDistrict:
      QuotedInto(set.sintegraDistrict, 41, value);
      break;
    case kCity:
      QuotedInto(set.sintegraTown, 41, value);
      break;
    case kState:
      QuotedInto(set.sintegraState, 3, value);
      break;
    case kPostalCode:
      QuotedInto(set.sintegraPostalCode, 16, value);
      break;
    case kPhone:
      // This value arrives without a closing quote. ExtractQuotedValue then stops at the end of
      // the line, which is why ReadLines has to remove the CR first.
      QuotedInto(set.sintegraPhone, 21, value);
      break;
    case kFax:
      QuotedInto(set.sintegraFax, 21, value);
      break;
    case kContact:
      QuotedInto(set.sintegraContact, 41, value);
      break;
    case kCnpj:
      QuotedInto(set.sintegraCnpj, 21, value);
      break;
    case kIe:
      QuotedInto(set.sintegraIe, 21, value);
      break;
    case kIm:
      QuotedInto(set.sintegraIm, 21, value);
      break;
    default:
      break;
  }
}

// The index is a position in kKeywords and the value is the rest of the line after the keyword.
// The section is looked at before the key because some keys belong to two sections.
void ReadKeyLine(ReaderState& state, int index, const char* value) {
  ParameterSet& set = *state.set;
  const Keyword& keyword = kKeywords[index];
  switch (keyword.section) {
    case kUser:
      if (keyword.key == kCnpj) QuotedInto(set.userCnpj, 21, value);
      if (keyword.key == kIe) QuotedInto(set.userIe, 21, value);
      if (keyword.key == kIm) QuotedInto(set.userIm, 21, value);
      if (keyword.key == kCurrencySymbol) QuotedInto(set.currencySymbol, 5, value, "R$");
      if (keyword.key == kCents) set.centsFlag = static_cast<uint8_t>(ParseBooleanWord(value, 1));
      break;
    case kGtCoding: {
      // Set even when the letter is refused below, so that a damaged coding is cleared at the end
      // and not replaced by the default.
      state.codingRead = true;
      // The keyword "7='" gives 7. With the rest of the line being U' the letter U is stored at
      // position 7; a letter without its closing quote is ignored.
      int digit = keyword.text[0] - '0';
      if (value[0] != '\0' && value[1] == '\'') set.gtEncoding[digit] = value[0];
      break;
    }
    case kOptions:
      ReadOptionKey(set, keyword.key, value);
      break;
    case kNonTaxed: {
      int16_t* const values[6] = {&set.taxSubstitutionIcms, &set.exemptIcms, &set.notLeviedIcms,
                                  &set.taxSubstitutionIss,  &set.exemptIss,  &set.notLeviedIss};
      // The distance from the first of the six keywords selects the field: "NÃO-INCIDÊNCIA/ICMS:"
      // is two further on and sets notLeviedIcms.
      int first = MatchKeyword("SUBSTITUIÇÃO TRIBUTÁRIA/ICMS:", kNonTaxed);
      *values[index - first] = static_cast<int16_t>(ParseNumberInRange(value, 1, 3, 1));
      break;
    }
    case kCliche:
      // Has to be set before the call, because ReadValueLine uses it to choose the field. The text
      // on the key's own line thus becomes the first piece, and later lines without a key follow
      // it.
      state.lastKey = index;
      ReadValueLine(state, value);
      break;
    case kCheque:
      if (keyword.key == kPayee) QuotedInto(set.chequePayee, 81, value);
      if (keyword.key == kTown) QuotedInto(set.chequeTown, 51, value);
      break;
    case kSintegra:
      ReadSintegraKey(set, keyword.key, value);
      break;
    default:
      break;
  }
}

void FinishReading(ReaderState& state) {
  ParameterSet& set = *state.set;
  if (state.codingRead) {
    // A digit without a letter leaves a NUL in the middle and shortens the string, so the coding
    // is kept only when all ten positions are filled.
    if (std::strlen(set.gtEncoding) != 10) std::memset(set.gtEncoding, 0, sizeof set.gtEncoding);
  } else {
    std::memset(set.gtEncoding, 0, sizeof set.gtEncoding);
    // Copies the ten letters without a terminator; the clearing just before supplies it.
    std::memcpy(set.gtEncoding, kDefaultCoding, sizeof kDefaultCoding - 1);
  }
  // Removes whatever an incomplete or damaged logo section left behind, so the set holds either a
  // checked logo or a cleared one.
  if (!state.logoValid) ClicheLogo(set.userLogo).Clear();
  // The printable copy of the cliché: no attribute codes, line breaks as blanks.
  std::memset(set.clichePrint, 0, sizeof set.clichePrint);
  // The three texts lie one after the other, each in a part as large as its source field.
  // clichePrint therefore has to be at least as large as the three fields together.
  char* line = set.clichePrint;
  const struct {
    const char* text;
    int32_t size;
  } lines[3] = {{set.companyName, sizeof set.companyName},
                {set.tradeName, sizeof set.tradeName},
                {set.address, sizeof set.address}};
  for (const auto& source : lines) {
    CopyBounded(line, source.text, source.size - 1);
    // Each clean-up works within the part of its own text, so neither one reaches into the next.
    RemoveSynPairs(line, source.size);
    LineBreaksToBlanks(line, source.size);
    // Moves on by the full field size and not by the text's length, so each part begins at a fixed
    // offset even when the one before it is short.
    line += source.size;
  }
}

// The reader's choice of file for a given name (see ReadParameterFileText).
std::string ChooseFile(const char* fileName) {
  std::string name(fileName);
  // A name that exists as given wins. After that come the system directory, then the same
  // directory with "32" removed, both with just the file part of the name.
  if (FileExists(name.c_str())) return name;
  std::string directory = platform::SystemDirectory();
  std::string filePart = FileNamePart(name.c_str());
  std::string candidate = directory + "\\" + filePart;
  if (!directory.empty() && FileExists(candidate.c_str())) return candidate;
  std::string upper = directory;
  // The capitals serve the search alone. The length does not change, so a position found here also
  // holds in the original spelling.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t at = upper.rfind("SYSTEM32");
  if (at != std::string::npos) {
    // Cuts the two digits out: in C:\WINDOWS\SYSTEM32 the match is at 11, the first 17 characters
    // are kept and the copy resumes at 19, which gives C:\WINDOWS\SYSTEM.
    candidate = directory.substr(0, at + 6) + directory.substr(at + 8) + "\\" + filePart;
    if (FileExists(candidate.c_str())) return candidate;
  }
  // A bare name may lie beside the calling program; a name with a folder stays as given, so
  // that its backup is looked for where it was meant to be.
  if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return name;
  // The result is not tested for existence; if it cannot be opened, ReadLines goes on to its
  // backup. At most 48 characters of the name are used.
  return std::string(ApplicationDirectoryText()) + "\\" + name.substr(0, 48);
}

bool ReadLines(ParameterSet* set, const std::string& name) {
  FileStream stream;
  if (stream.Open(name.c_str(), kFileModeRead | kFileShareRead) == -1) {
    // The backup is read when the file itself cannot be opened, but the set keeps the name of the
    // file, so a later write goes to the regular name.
    std::string backup = BackupName(name);
    if (backup.empty() || stream.Open(backup.c_str(), kFileModeRead | kFileShareRead) == -1) return false;
  }
  ReaderState state;
  state.set = set;
  state.fineChequeUnits = (ConnectFlags & kConnectFineChequeUnits) != 0;
  char line[kLineSize];
  while (ReadTextLine(&stream, line, sizeof line)) {
    // The line's CR belongs to its end, also after a quote that was never closed.
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) line[--length] = '\0';
    // Empty lines separate the sections and carry no value. Blank lines inside a multi-line text
    // are therefore lost as well.
    if (length == 0) continue;
    // The match depends on the section reached so far, so the lines have to be handled strictly in
    // file order.
    int index = MatchKeyword(line, state.section);
    if (index < 0) {
      ReadValueLine(state, line);
    } else if (kKeywords[index].key == kSectionHeader) {
      state.section = kKeywords[index].section;
      // A text must not go on across a header: without this, lines before the first key of a
      // repeated [CLICHÊ] would be added to the previous key's text.
      state.lastKey = -1;
    } else {
      ReadKeyLine(state, index, line + std::strlen(kKeywords[index].text));
    }
  }
  // Runs after the last line, since the coding, the logo and the printable cliché can only be
  // settled once everything has been read.
  FinishReading(state);
  stream.Close();
  return true;
}

}  // namespace

bool ParameterFilePath(const ParameterSet* set, char* output, size_t outputSize) {
  if (set == nullptr || output == nullptr) return false;
  std::string directory = platform::SystemDirectory();
  // The 40 bytes cover what is added to the directory: three characters of prefix, up to 20
  // digits, the extension and the terminator come to 28.
  if (directory.empty() || outputSize < directory.size() + 40) return false;
  std::string digits;
  for (size_t i = 0; i < 20 && set->userCnpj[i] != '\0'; ++i) {
    // Punctuation is left out, so "12.345/67" gives DV1234567.CFG.
    if (set->userCnpj[i] >= '0' && set->userCnpj[i] <= '9') digits += set->userCnpj[i];
  }
  // Without a digit there is no default name, and reading or writing without a given name then
  // fails.
  if (digits.empty()) return false;
  std::string name = directory + "\\DV" + digits + ".CFG";
  std::memcpy(output, name.c_str(), name.size() + 1);
  return true;
}

bool WriteParameterFileText(ParameterSet* set, const char* fileName) {
  if (set == nullptr) return false;
  std::string name;
  if (fileName == nullptr || fileName[0] == '\0') {
    char path[kNameLength + 1];
    if (!ParameterFilePath(set, path, sizeof path)) return false;
    name = path;
  } else {
    name = FieldText(fileName, kNameLength);
    // A name without a folder is placed in the system directory, the first place ChooseFile looks
    // after the name as given.
    if (name.find('\\') == std::string::npos) name = platform::SystemDirectory() + "\\" + name;
  }
  std::string writeCopy = WriteCopyName(name);
  // The text goes to the write copy first, so the existing file is not touched until the new
  // content is complete.
  const std::string& target = writeCopy.empty() ? name : writeCopy;

  std::string text = BuildFileText(*set);
  FileStream stream;
  if (stream.Create(target.c_str()) == -1) return false;
  stream.Write(text.data(), static_cast<int32_t>(text.size()));
  stream.Flush();
  // Both conditions are needed: the whole text has been taken, and nothing of it is still waiting
  // in the buffer after the flush. A failing Close counts as a failed write too.
  bool written = stream.BytesWritten() == text.size() && stream.BufferedBytes() == 0;
  if (stream.Close() != 0) written = false;
  if (!written) {
    // A short write must not replace the file that was there.
    if (!writeCopy.empty()) platform::FileDelete(writeCopy.c_str());
    return false;
  }
  if (!writeCopy.empty()) {
    // The backup is made before the old file is overwritten. On the first write there is no file
    // yet and nothing to keep.
    if (FileExists(name.c_str())) platform::FileCopyTo(name.c_str(), BackupName(name).c_str(), false);
    // If this copy fails the write copy is removed and the set keeps its previous file name.
    if (!platform::FileCopyTo(writeCopy.c_str(), name.c_str(), false)) {
      platform::FileDelete(writeCopy.c_str());
      return false;
    }
    platform::FileDelete(writeCopy.c_str());
  }
  // The name is stored only after a successful write, so WriteOwnParameterFile goes on using the
  // last file that was really written.
  StoreName(set, name);
  return true;
}

// Writes to the name stored by the last read or successful write. When none is stored, the empty
// name leads WriteParameterFileText to the default path built from the CNPJ.
bool WriteOwnParameterFile(ParameterSet* set) {
  if (set == nullptr) return false;
  char name[sizeof set->fileName];
  CopyBounded(name, set->fileName, kNameLength);
  return WriteParameterFileText(set, name);
}

bool ReadParameterFileText(ParameterSet* set, const char* fileName) {
  if (set == nullptr) return false;
  std::string name;
  if (fileName == nullptr || fileName[0] == '\0') {
    char path[kNameLength + 1];
    // The default path is built from the CNPJ in the set, so this has to happen before the set is
    // cleared. When it fails, the set is left as it was.
    if (!ParameterFilePath(set, path, sizeof path)) return false;
    name = path;
  } else {
    name = ChooseFile(FieldText(fileName, kNameLength).c_str());
  }
  // From here on the previous content is gone, even when the file cannot be read: the caller then
  // gets false and a set holding the defaults and the chosen name. The name was copied beforehand,
  // so fileName may point into the set itself.
  std::memset(static_cast<void*>(set), 0, sizeof(ParameterSet));
  set->SetDefaults();
  // Comes after the clearing, which would otherwise wipe the name.
  StoreName(set, name);
  return ReadLines(set, name);
}

// Returns true only for a value found between quotes. Otherwise the output receives the default
// and the result is false, which ReadValueLine uses to skip lines without a name.
bool ExtractQuotedValue(const char* text, char* output, int32_t size, const char* defaultValue) {
  if (output == nullptr || size < 1) return false;
  // The quote must be the very first character. Two quotes in a row count as no value, so an empty
  // entry in the file yields the default.
  if (text != nullptr && text[0] == '"' && text[1] != '"') {
    // Counts up to the closing quote, the end of the line or size - 1 characters, whichever comes
    // first. For "REAL" in quotes and a size of 26 it stops at 4.
    int32_t n = 0;
    while (text[1 + n] != '\0' && text[1 + n] != '"' && n < size - 1) ++n;
    std::string value(text + 1, static_cast<size_t>(n));
    std::string converted(value.size() + 2, '\0');
    CopyText(&converted[0], static_cast<int32_t>(converted.size()), kFileEncoding, DeviceEncoding(),
             value.c_str());
    std::memset(output, 0, static_cast<size_t>(size));
    std::memcpy(output, converted.c_str(), std::strlen(converted.c_str()));
    return true;
  }
  // A null default is treated as an empty text.
  CopyBounded(output, defaultValue != nullptr ? defaultValue : "", size - 1);
  return false;
}
