// The records of the RFD file.
#include "fiscalfiles/rfd_records.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/product_version.h"
#include "support/file_wrappers.h"
#include "support/message_box.h"

namespace {

// The list ends at the first entry whose state is 0, or at kRfdItemCapacity. Only the pointer is
// kept here, so whoever sets the table must keep it alive while it is set.
RfdItem* g_items = nullptr;

constexpr const char* kQuestionMarks = "????????????????????";
constexpr const char* kEcfType = "ECF-IF";
constexpr const char* kBrand = "DUVRA";
// The E16 document kinds, two characters each.
constexpr const char* kDocumentKinds = "MFRZLXCMRVCCCNNCRG";

// A field of a reply: n characters from at (blanks where the reply is shorter).
std::string Field(const char* reply, int at, int n) {
  std::string out;
  // The bound stops the scan after kRfdReplySize + 1 characters when a reply has no NUL. The
  // result has n characters whatever the reply holds, which keeps the columns of a record in place
  // when a reply is short or empty.
  const size_t length = strnlen(reply, kRfdReplySize + 1);
  for (int i = 0; i < n; ++i) {
    const size_t p = static_cast<size_t>(at + i);
    out += p < length ? reply[p] : ' ';
  }
  return out;
}

// A field that must be digits: its characters, '0' for any other.
std::string Digits(const char* reply, int at, int n) {
  std::string out = Field(reply, at, n);
  for (char& c : out) {
    // The blanks of a short reply become zeros too: "12" read as four characters gives "1200", and
    // an empty reply counts as an amount of 0.
    if (c < '0' || c > '9') c = '0';
  }
  return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

const RfdState& S() {
  return TheRfdState();
}

// The fabrication id's identification letter (the MF-adicional letter of every head).
char IdLetter() {
  // Index 8 follows the eight characters the records print with %-20.8s. An empty id gives a
  // blank, since a NUL passed to %c would end the record's text there.
  const char c = S().currentFabricationId[8];
  return c != '\0' ? c : ' ';
}

const char* Fab() {
  return S().currentFabricationId;
}

std::string Model() {
  return FormatModelName(S().modelClass, S().olderModel);
}

// The model of the item, receipt and payment records: question marks for an inconsistent day.
std::string DocumentModel() {
  return S().inconsistent ? std::string(kQuestionMarks) : Model();
}

// 20YYMMDD of a DDMMYY date.
std::string LongDate(const char* ddmmyy) {
  // Example: "050324" gives "20240305". Field always supplies six characters, so the substr calls
  // cannot throw on a short date.
  std::string d = Field(ddmmyy, 0, 6);
  return "20" + d.substr(4, 2) + d.substr(2, 2) + d.substr(0, 2);
}

// The day's reduction counter: that of its reduction when the day holds one, else that of the
// first header record.
std::string DayCrz() {
  return S().reductionCrz[0] != '\0' ? Field(S().reductionCrz, 0, 4) : Digits(S().header1, 40, 4);
}

// The six-digit number formed from the digits of the library's version text.
std::string VersionNumber() {
  long value = 0;
  for (const char* p = VELTECF_PRODUCT_VERSION; *p != '\0'; ++p) {
    // The limit is checked before each digit, so at most six are taken: a text "1.2.3" would give
    // 000123.
    if (*p >= '0' && *p <= '9' && value < 100000) value = value * 10 + (*p - '0');
  }
  char text[16];
  std::snprintf(text, sizeof text, "%06ld", value % 1000000);
  return text;
}

// The digits of a text, at most n.
std::string DigitsOf(const std::string& text, size_t n) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9' && out.size() < n) out += c;
  }
  return out;
}

std::string ZeroFilled(const std::string& digits, int width) {
  // A text that is too long keeps its first characters, so the column never grows.
  if (static_cast<int>(digits.size()) >= width) return digits.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - digits.size(), '0') + digits;
}

// Runs of blanks reduced to one, line ends turned into blanks, blanks trimmed at the ends.
std::string Tidy(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The programmed tax codes of the identification replies (29 "3": four from 48; 29 "4": seven
// from 7; 29 "5": four from 7), 7 characters each: letter, two-digit index, four-digit rate.
std::string TaxCode(int n) {
  const RfdReplies& r = S().replies;
  // The index runs from 0 to 14 and means the same rate here and in RateTotal, though the two
  // split it differently over their replies: 4, 7 and 4 here, 1, 7 and 7 there.
  if (n < 4) return Field(r.ident[3], 48 + 7 * n, 7);
  if (n < 11) return Field(r.ident[4], 7 + 7 * (n - 4), 7);
  return Field(r.ident[5], 7 + 7 * (n - 11), 7);
}

// The amount of the n-th tax rate in the totals replies (27 "3": one at 93; 27 "4" and "5":
// seven each from 7, 15 characters apart): 12 digits after the letter and index.
std::string RateTotal(int n) {
  const RfdReplies& r = S().replies;
  if (n == 0) return Digits(S().header2, 96, 12);
  if (n < 8) return Digits(r.read4, 10 + 15 * (n - 1), 12);
  return Digits(r.read5, 10 + 15 * (n - 8), 12);
}

}  // namespace

RfdItem* RfdItemTable() {
  return g_items;
}
void SetRfdItemTable(RfdItem* table) {
  g_items = table;
}

int64_t ParseDigits64(const char* text, int n) {
  if (text == nullptr || n <= 0 || n >= 40) return 0;
  int64_t value = 0;
  for (int i = 0; i < n; ++i) {
    // One non-digit makes the whole value 0, not the part read so far: "0012A" gives 0. The NUL of
    // a shorter text is such a character, so reading stops there.
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::string FormatModelName(uint8_t modelClass, bool olderModel) {
  const char* name = kQuestionMarks;
  // The classes and the flag must stay in step with MatrixTypeChar in rfd_names.cpp: a pair that
  // has no type character there gets question marks here.
  switch (modelClass) {
    case 'B':
      name = olderModel ? "IF R-6400I " : "IF R-4200I ";
      break;
    case 'C':
      name = olderModel ? "IF R-6400IIE" : "IF R-4200II";
      break;
    case 'D':
      name = olderModel ? "IF R-6400IE" : "IF R-4200IE";
      break;
    case 'E':
      name = olderModel ? "IF R-6400II" : kQuestionMarks;
      break;
    case 'F':
      name = olderModel ? "IF R-6400IIIE" : kQuestionMarks;
      break;
    default:
      break;
  }
  return Format("%-20.20s", name);
}

std::string FormatRfdDateTime(const char* date, const char* time) {
  // Example: date "050324" and time "1430" give "20240305143000", the seconds being fixed at 00. A
  // null time leaves four blanks.
  return LongDate(date) + Field(time != nullptr ? time : "", 0, 4) + "00";
}

std::string FormatRecordE00() {
  const RfdRegistration& g = S().registration;
  char order[3], developer[15], ie[15], im[15], coo[7];
  RightAlignZeroFill(order, g.orderNumber, 2);
  RightAlignZeroFill(developer, g.developerId, 14);
  RightAlignZeroFill(ie, g.developerIe, 14);
  RightAlignZeroFill(im, g.developerIm, 14);
  RightAlignZeroFill(coo, g.changeCoo, 6);
  // The precision in %-20.8s keeps the ninth character of the id out of the number; it goes into
  // the %c that follows. The heads of the other records do the same.
  return Format(
      "E00%-20.8s%c%02d%-7.7s%-20.20s%s%6.6s%2.2s%14.14s%14.14s%14.14s%-40.40s%-40.40s%-10.10s%-84.84s\r\n",
      Fab(), IdLetter(), S().userNumber % 100, kEcfType, kBrand, Model().c_str(), coo, order, developer, ie,
      im, g.softwareHouse, g.appName, g.appVersion, g.appData);
}

std::string FormatRecordE01() {
  const RfdState& s = S();
  const std::string version = VersionNumber();
  // Both swDate and day are DDMMYY; the pointers + 4, + 2 and + 0, cut by %2.2s, put them out as
  // YYMMDD after a literal 20.
  const std::string swDate = Field(s.softwareBasicDate, 0, 6);
  // Four counter digits behind "00" fill a column of six. The file covers a single day, so the
  // counter and the date are each printed twice, as start and end.
  const std::string crz = "00" + DayCrz();
  const std::string day = Field(s.processingDate, 0, 6);
  const std::string user = ZeroFilled(DigitsOf(Field(s.userReply, 7, 22), 14), 14);
  return Format(
      "E01%-20.8s%c%-7.7s%-20.20s%s%-10.3s20%2.2s%2.2s%2.2s%6.6s%3.3s%14.14sRFD%6.6s%6.6s20%2.2s%2.2s%2.2s20%"
      "2.2s%2.2s%2.2s%8.8s%s\r\n",
      Fab(), IdLetter(), kEcfType, kBrand, Model().c_str(), version.c_str(), swDate.c_str() + 4,
      swDate.c_str() + 2, swDate.c_str(), Field(s.softwareBasicTime, 0, 6).c_str(),
      Field(s.replies.ident[3], 3, 3).c_str(), user.c_str(), crz.c_str(), crz.c_str(), day.c_str() + 4,
      day.c_str() + 2, day.c_str(), day.c_str() + 4, day.c_str() + 2, day.c_str(),
      Format("%.2s.%.2s.%.2s", version.c_str(), version.c_str() + 2, version.c_str() + 4).c_str(),
      "PC5207 01.00.00");
}

std::string FormatRecordE02() {
  const RfdState& s = S();
  const std::string user = ZeroFilled(DigitsOf(Field(s.userReply, 7, 22), 14), 14);
  std::string ie;
  for (char c : Field(s.userReply, 29, 21)) {
    if (((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && ie.size() < 14)
      ie += c;
  }
  const std::string name = Tidy(Field(s.replies.ident[1], 11, 40));
  const char* address = s.replies.ident[2];
  const std::string registered =
      FormatRfdDateTime(Field(s.userReply, 66, 6).c_str(), Field(s.userReply, 72, 4).c_str());
  // The remainders hold the grand total to 18 digits and the user number to two; a larger value
  // would widen its field and shift what follows.
  return Format("E02%-20.8s%c%s%14.14s%-14.14s%-40.40s%-40.40s%-40.40s%-40.40s%s000001%018" PRId64 "%02d\r\n",
                Fab(), IdLetter(), Model().c_str(), user.c_str(), ie.c_str(), name.c_str(),
                Tidy(Field(address, 8, 40)).c_str(), Tidy(Field(address, 49, 40)).c_str(),
                Tidy(Field(address, 89, 38)).c_str(), registered.c_str(),
                static_cast<int64_t>(s.dayStartGrandTotal % 1000000000000000000LL), s.userNumber % 100);
}

std::string FormatRecordE12() {
  const RfdState& s = S();
  const char* h = s.header1;
  const std::string issued =
      FormatRfdDateTime(Field(s.replies.status, 46, 6).c_str(), Field(s.replies.status, 52, 4).c_str());
  return Format("E12%-20.8s%c%s%02d%6.6s%6.6s%6.6s%8.8s%s00%12.12s%c\r\n", Fab(), IdLetter(), Model().c_str(),
                s.userNumber % 100, ("00" + DayCrz()).c_str(),
                ("00" + (s.reductionCoo[0] != '\0' ? Field(s.reductionCoo, 0, 4) : Digits(h, 13, 4))).c_str(),
                ("00" + Digits(s.replies.readG, 15, 4)).c_str(), LongDate(s.processingDate).c_str(),
                issued.c_str(), Digits(h, 44, 12).c_str(), 'S');
}

std::string FormatRecordE13() {
  const RfdState& s = S();
  const char* h = s.header1;
  // One head serves all the E13 lines; each adds a seven-character totaliser code and a 13-digit
  // amount.
  const std::string head = Format("E13%-20.8s%c%s%02d%6.6s", Fab(), IdLetter(), Model().c_str(),
                                  s.userNumber % 100, ("00" + DayCrz()).c_str());
  std::string out;
  out += Format("%s%-7.7s%013" PRId64 "\r\n", head.c_str(), "OPNF",
                static_cast<int64_t>(s.dayNonFiscalTotal % 10000000000000LL));
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "DT", Digits(h, 92, 12).c_str());
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "AT", Digits(s.replies.readF, 11, 12).c_str());
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "AS", "000000000000");
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "DS", "000000000000");
  // The amount is the 12 digits at 60 less those at 76: 1500 less 200 is written as 0000000001300.
  // A negative difference becomes 0, as a minus sign would not belong in the digits.
  int64_t cancelled =
      ParseDigits64(Digits(h, 60, 12).c_str(), 12) - ParseDigits64(Digits(h, 76, 12).c_str(), 12);
  if (cancelled < 0) cancelled = 0;
  out += Format("%s%-7.7s%013" PRId64 "\r\n", head.c_str(), "Can-T", cancelled);
  out += Format("%s%-7.7s%013" PRId64 "\r\n", head.c_str(), "Can-S", static_cast<int64_t>(0));
  const char* t = s.header2;
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "F1", Digits(t, 45, 12).c_str());
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "I1", Digits(t, 21, 12).c_str());
  out += Format("%s%-7.7s0%12.12s\r\n", head.c_str(), "N1", Digits(t, 33, 12).c_str());
  for (int n = 0; n < 15; ++n) {
    const std::string code = TaxCode(n);
    // Slots that do not begin with T or S are passed over. The index moves in front of the letter:
    // "T011800" is written as 01T1800, the form TotaliserCode gives the items.
    if (code[0] != 'T' && code[0] != 'S') continue;
    out += Format("%s%-2.2s%c%-4.4s0%12.12s\r\n", head.c_str(), code.c_str() + 1, code[0], code.c_str() + 3,
                  RateTotal(n).c_str());
  }
  return out;
}

bool WriteRfdRecord(int32_t file, const std::string& text) {
  if (text.empty()) return true;
  if (FileWriteBytes(file, text.data(), static_cast<uint32_t>(text.size())) ==
      static_cast<int32_t>(text.size()))
    return true;
  char message[kRfdPathSize + 64];
  std::snprintf(message, sizeof message, "ERRO de gravacao RFD: %s", RfdPaths().workFile1);
  ShowMessageBox(0, message, "ERRO", platform::kMbIconStop);
  return false;
}

// ---- the documents of the replay

namespace {

// Unit and unit-price decimals by the first character of the description.
void UnitOf(char first, const char** unit, int* decimals) {
  *unit = (first == '!' || first == '>')   ? "Kg"
          : (first == ')' || first == '|') ? "m "
          : (first == '@' || first == ']') ? "l "
                                           : "un";
  *decimals = (first == '>' || first == ']' || first == '|' || first == '~') ? 3 : 2;
}

std::string TotaliserCode(const char* taxCode) {
  // Letter and index are looked up among the programmed codes to add the rate: T01 finds T011800
  // and gives 01T1800. A T or S code that is not programmed marks the day inconsistent and is
  // printed as it stands.
  const std::string code = Field(taxCode, 0, 3);
  if (code[0] == 'T' || code[0] == 'S') {
    for (int n = 0; n < 15; ++n) {
      const std::string programmed = TaxCode(n);
      if (programmed.compare(0, 3, code) == 0) {
        return Format("%-2.2s%c%-4.4s", programmed.c_str() + 1, programmed[0], programmed.c_str() + 3);
      }
    }
    MarkRfdInconsistent();
    return Format("%-7.7s", code.c_str());
  }
  // A code outside T and S must begin with I, N or F, or the day is marked. The second character
  // becomes 1 whatever it was, which gives the I1, N1 and F1 of the E13 lines.
  if (code[0] != 'I' && code[0] != 'N' && code[0] != 'F') MarkRfdInconsistent();
  std::string out = Format("%-7.3s", code.c_str());
  out[1] = '1';
  return out;
}

int64_t ItemNet(const RfdItem& item) {
  return ParseDigits64(item.total, 11) - ParseDigits64(item.discount, 8);
}

std::string HeadCounters(bool cooFirst) {
  const char* h = S().header1;
  const std::string coo = Digits(h, 13, 4), ccf = Digits(h, 120, 4);
  return cooFirst ? Format("00%4.4s00%4.4s", coo.c_str(), ccf.c_str())
                  : Format("00%4.4s00%4.4s", ccf.c_str(), coo.c_str());
}

}  // namespace

std::string FormatRecordsE14E15(int32_t mode) {
  const RfdState& s = S();
  const bool empty = g_items == nullptr || g_items[0].state == 0;
  // With no items there is still a record for a receipt that is open and no longer awaiting its
  // opening: the E14 line alone, with subtotal 0.
  if (empty && !(s.receiptOpen && !s.awaitingOpening)) return std::string();
  int64_t subtotal = 0;
  for (int i = 0; g_items != nullptr && i < kRfdItemCapacity && g_items[i].state != 0; ++i) {
    // Only states 2 and 3 count. State 4 is printed below with 'S' but adds nothing here, state 1
    // is not printed at all, and state 0 ends the list.
    if (g_items[i].state == 2 || g_items[i].state == 3) subtotal += ItemNet(g_items[i]);
  }
  const std::string discount = ZeroFilled(DigitsOf(s.subtotalDiscount, 12), 12);
  const std::string surcharge = ZeroFilled(DigitsOf(s.subtotalSurcharge, 12), 12);
  const int64_t net = subtotal - ParseDigits64(discount.c_str(), 12) + ParseDigits64(surcharge.c_str(), 12);
  const std::string buyer = ZeroFilled(DigitsOf(s.buyerId, 20), 14);
  // The flag before the fixed zeros is 'N' only in mode 1 with a subtotal other than 0, so a
  // receipt without counted items gets 'S' in mode 1 too. A net amount below 0 is written as 0.
  std::string out = Format(
      "E14%-20.8s%c%s%02d%s%8.8s%014" PRId64 "0%12.12sV0%12.12sV%014" PRId64 "%c%13s%c%-40.30s%14.14s\r\n",
      Fab(), IdLetter(), DocumentModel().c_str(), s.userNumber % 100, HeadCounters(false).c_str(),
      LongDate(s.processingDate).c_str(), subtotal, discount.c_str(), surcharge.c_str(), net < 0 ? 0 : net,
      subtotal != 0 && mode == 1 ? 'N' : 'S', "0000000000000", s.orderFlag == 2 ? 'A' : 'D', s.buyerName,
      buyer.c_str());
  // A receipt never holds more than 999 items (the sale operations refuse the next one), so the
  // three-digit item number never grows.
  for (int i = 0; g_items != nullptr && i < kRfdItemCapacity && g_items[i].state != 0; ++i) {
    const RfdItem& item = g_items[i];
    // The number printed is i + 1, so an entry passed over leaves a gap: with index 1 in state 1
    // the lines run 001, 003.
    if (item.state == 1) continue;
    const char* unit;
    int decimals;
    // The first character of the description settles unit and decimals: '>' is Kg with three
    // decimals, '!' Kg with two, and a character in none of the lists gives "un" with two.
    UnitOf(item.description[0], &unit, &decimals);
    const int64_t quantity = ParseDigits64(item.quantity, 7);
    const int64_t price = ParseDigits64(item.unitPrice, 8);
    const int64_t total = ParseDigits64(item.total, 11);
    // The quantity has three decimals. Quantity 1500 at price 250 gives 375000 / 1000 = 375; with
    // a three-decimal price of 2500 it is 3750000 / 10000 = 375, again in hundredths.
    const int64_t product = decimals == 3 ? quantity * price / 10000 : quantity * price / 1000;
    // The integer divisions cut off the rest. With three decimals the product may differ from the
    // recorded total by 1 either way, with two it must match exactly.
    if (decimals == 3 ? (product - total > 1 || total - product > 1) : product != total)
      MarkRfdInconsistent();
    // Called before the line is put together, because it can mark the day inconsistent and
    // DocumentModel must already see the mark for this item.
    const std::string totaliser = TotaliserCode(item.taxCode);
    out += Format("E15%-20.8s%c%-20.20s%02d%s%03d%-14.13s%-100.64s%7.7s%-3.3s%08" PRId64 "%8.8s%s%014" PRId64
                  "%-7.7s%c%7s%26sT3%c\r\n",
                  Fab(), IdLetter(), DocumentModel().c_str(), s.userNumber % 100, HeadCounters(true).c_str(),
                  (i + 1) % 1000, item.code, item.description, item.quantity, unit, price,
                  ZeroFilled(DigitsOf(item.discount, 8), 8).c_str(), "00000000", ItemNet(item),
                  totaliser.c_str(), item.state == 4 ? 'S' : 'N', "0000000", "00000000000000000000000000",
                  static_cast<char>('0' + decimals));
  }
  return out;
}

std::string FormatRecordE16(const char* frame) {
  const RfdState& s = S();
  const char* f = frame != nullptr ? frame : "";
  const size_t length = std::strlen(f);
  // The low four bits turn a digit character into its value: '1' and '4' give 14. A null frame or
  // one under four characters gives command 0, which ends as LX.
  const int command = length >= 4 ? (f[2] & 0x0F) * 10 + (f[3] & 0x0F) : 0;
  // The document's own counters: those read after its command (the first header record keeps the
  // day's, read before the reduction zeroed its totals).
  const char* counters = s.replies.counters[0] != '\0' ? s.replies.counters : s.header1;
  // The kind counts pairs in kDocumentKinds: 2 is "LX" at offset 4, 8 is "RG" at offset 16.
  // Inserting a pair in the middle would shift the numbers used below.
  int kind = 2;  // LX
  std::string crz = "0000";
  switch (command) {
    case 13:
      kind = length > 4 && (f[4] == 'S' || f[4] == 's') ? 8 : 2;
      break;
    case 14:
      kind = 1;
      crz = Digits(counters, 40, 4);
      break;
    case 15:
    case 16:
      kind = 0;
      break;
    case 18:
      kind = 8;
      break;
    case 19:
      kind = length > 5 && f[4] == '0' && f[5] == '0' ? 5 : 6;
      break;
    default:
      break;
  }
  const std::string issued =
      FormatRfdDateTime(Field(s.replies.status, 46, 6).c_str(), Field(s.replies.status, 52, 4).c_str());
  return Format("E16%-20.8s%c%s%02d00%4.4s00%4.4s00%4.4s%4.4s00%4.4s%2.2s%12.12s00\r\n", Fab(), IdLetter(),
                Model().c_str(), s.userNumber % 100, Digits(counters, 13, 4).c_str(),
                Digits(counters, 116, 4).c_str(), "0000", "0000", crz.c_str(), kDocumentKinds + 2 * kind,
                issued.c_str());
}

std::string FormatRecordsE21() {
  const RfdState& s = S();
  const char* h = s.header1;
  std::string out;
  // Older models have one more character before each name, so the step is 16 and the text begins
  // one later: the second name is at 35 + 16 + 1 = 52, otherwise at 35 + 15 = 50.
  const int stride = s.olderModel ? 16 : 15;
  const int shift = s.olderModel ? 1 : 0;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = n <= 3 ? Field(s.replies.ident[5], 35 + stride * (n - 1) + shift, 15)
                                    : Field(s.replies.ident[6], 7 + stride * (n - 4) + shift, 15);
    // A closing total of -1, as LoadPaymentTotals leaves it, means none has been taken since, so
    // that payment gives no line.
    if (name.find_first_not_of(' ') == std::string::npos || s.closingPayments[n - 1] < 0) continue;
    // Example: opening 1000 and closing 1750 give 750 with 'N'; closing 800 gives 0, 'S' and 200
    // in the last column.
    const int64_t amount = s.closingPayments[n - 1] - s.openingPayments[n - 1];
    if (amount == 0) continue;
    out += Format("E21%-20.8s%c%s%02d00%4.4s00%4.4s00%4.4s%15.15s%013" PRId64 "%c%013" PRId64 "\r\n", Fab(),
                  IdLetter(), DocumentModel().c_str(), s.userNumber % 100, Digits(h, 13, 4).c_str(),
                  Digits(h, 120, 4).c_str(), Digits(h, 116, 4).c_str(), name.c_str(), amount > 0 ? amount : 0,
                  amount > 0 ? 'N' : 'S', amount < 0 ? -amount : 0);
  }
  return out;
}

void WriteRecordE14E15(int32_t file, int32_t mode) {
  WriteRfdRecord(file, FormatRecordsE14E15(mode));
}

void WriteRecordE16(int32_t file, const char* frame) {
  WriteRfdRecord(file, FormatRecordE16(frame));
}

void WriteRecordE21(int32_t file) {
  const std::string records = FormatRecordsE21();
  WriteRfdRecord(file, records);
  // Loading must follow the formatting, since it overwrites the opening totals and resets the
  // closing ones. When no line resulted, the old opening totals stay as the base of the next
  // difference.
  if (!records.empty()) LoadPaymentTotals();
}

void LoadPaymentTotals() {
  RfdState& s = TheRfdState();
  for (int i = 0; i < 7; ++i)
    s.openingPayments[i] = ParseDigits64(Digits(s.replies.payments1, 11 + 16 * i, 12).c_str(), 12);
  for (int i = 0; i < 3; ++i)
    s.openingPayments[7 + i] = ParseDigits64(Digits(s.replies.payments2, 11 + 16 * i, 12).c_str(), 12);
  // The mark is -1 because 0 is a possible total; FormatRecordsE21 skips each payment that still
  // has it.
  for (int64_t& total : s.closingPayments) total = -1;
}

int64_t SumTotalizers() {
  const RfdState& s = S();
  int64_t sum = 0;
  // Thirty totals of 12 digits, 16 characters apart, are added: two from the second payments reply
  // and seven from each of four further ones. Through Digits a missing reply adds 0.
  for (int i = 0; i < 2; ++i) sum += ParseDigits64(Digits(s.replies.payments2, 91 + 16 * i, 12).c_str(), 12);
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < 7; ++j)
      sum += ParseDigits64(Digits(s.replies.reads8toE[r], 11 + 16 * j, 12).c_str(), 12);
  }
  return sum;
}

void MarkRfdInconsistent() {
  RfdState& s = TheRfdState();
  // While an opening is awaited and the table still holds items, the call changes nothing.
  // Otherwise the flag is raised, and from then on DocumentModel gives question marks in the E14,
  // E15 and E21 lines.
  if (s.awaitingOpening && g_items != nullptr && g_items[0].state != 0) return;
  s.inconsistent = true;
}
