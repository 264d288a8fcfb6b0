// A host with real amount formatting and payment-record parsing, the reply-owned driver fields
// bound to plain test fields, and a builder of 128-character replies whose fields are placed at
// the positions the printer sends them.
#pragma once
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "protocol/matrix_reply_fields.h"
#include "protocol/matrix_sale_state.h"
#include "protocol/test_driver_host.h"
#include "records/device_record_helpers.h"
#include "records/device_snapshot.h"
#include "support/decimal_text.h"

namespace matrixreplies {

// The value of a field of a packed record (GoogleTest would bind a misaligned reference).
template <typename T>
T V(T value) {
  return value;
}

class RecordsHost : public testlib::TestDriverHost {
 public:
  void FormatAmount18(const char* digits, char* output, int outputSize, int16_t length) override {
    FormatDecimal18(digits, output, outputSize, length, 2, 1, 0);
  }
  // The 33-character records as the device reads them: method, amount, counts, digit, flag,
  // letter and the six characters.
  int16_t ParsePaymentRecords(const char* source, PaymentRecord* records, int16_t maximum) override {
    std::memset(records, 0, sizeof(PaymentRecord) * static_cast<size_t>(maximum));
    int16_t n = 0;
    while (n < maximum && strnlen(source + 33 * n, 33) == 33) {
      const char* p = source + 33 * n;
      PaymentRecord& r = records[n];
      r.method = DigitsToWord(p, 2);
      FormatAmount18(p + 2, r.amount, sizeof r.amount, 13);
      r.firstCount = DigitsToWord(p + 15, 2);
      r.secondCount = DigitsToWord(p + 17, 2);
      r.digit = static_cast<uint16_t>(p[23] - '0');
      r.flag = static_cast<uint8_t>(p[24] & 1);
      r.letterValue = static_cast<uint16_t>(p[26] - 'A');
      std::memcpy(r.sixChars, p + 27, 6);
      ++n;
    }
    return n;
  }
  void ResetPrinterData(uint8_t all) override { resets += 1 + all; }
  int resets = 0;
};

// Fixed "today" for the date check of register '1'.
inline void FixedToday(char* ddmmyy) {
  std::memcpy(ddmmyy, "281226", 7);
}

struct Driver {
  char statusChar = 'N';
  uint8_t isModel6400 = 0;
  uint16_t firmwareCode = 0;
  uint8_t statusUpdate = 1;
  char modeChar = 'N';
  uint8_t identified = 1;
  uint8_t driverReady = 1;
};

class RepliesTest {
 public:
  RepliesTest() : sale(host) {
    fields.sale = &sale;
    fields.localDate = FixedToday;
  }
  DeviceSnapshot& Block() { return *host.Snapshot(); }
  DeviceStatusArea& Area() { return host.StatusArea(); }
  ParameterBlock& Params() { return *host.Parameters(); }

  RecordsHost host;
  Driver driver;
  MatrixSaleState sale;
  MatrixReplyFields fields{driver.statusChar, driver.isModel6400, driver.firmwareCode, driver.statusUpdate,
                           driver.modeChar,   driver.identified,  driver.driverReady};
};

// A 128-character reply: '.' at 0, the head from 1 on (from 0 when it starts with '.'), fill elsewhere, '}'
// at 127, and each field text at its position.
inline std::string Reply(const char* head, std::initializer_list<std::pair<int, const char*>> placed,
                         char fill = '0') {
  std::string r(128, fill);
  r[0] = '.';
  r.replace(head[0] == '.' ? 0 : 1, std::strlen(head), head);
  r[127] = '}';
  for (const auto& field : placed)
    r.replace(static_cast<size_t>(field.first), std::strlen(field.second), field.second);
  return r;
}

}  // namespace matrixreplies
