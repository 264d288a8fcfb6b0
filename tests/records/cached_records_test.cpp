// The cached printer records: the fields derived from what they hold (daylight saving, capacity
// in bytes, serial number, the user count), the bounds of their lists, and the empty records
// before any register read.
#include "records/cached_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// Multi-byte fields of the stored records are packed: the checks read them as values (unary
// plus), never through a reference.
namespace {

// Checks how small accessor methods turn raw printer text and numbers into derived fields, and how
// they refuse an index outside their arrays. Each test builds its own record, so no state passes
// between tests and their order is free. Input goes in through a setter or straight into the
// fields, then one update or lookup runs, and the fields or the returned pointer are compared. The
// text helper here zeroes the whole array before it copies at most N - 1 characters, so the result
// is terminated and no earlier text remains behind it.
template <size_t N>
void Set(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

TEST(CachedRecords, BeforeAnyRegisterReadTheCapacitiesAreZero) {
  DeviceStatusArea area{};
  EXPECT_EQ(+area.capacity.PaymentMethodCapacity, 0);
  EXPECT_EQ(+area.capacity.NonFiscalTotalizerCapacity, 0);
  EXPECT_STREQ(area.ReplyData(), "");
  area.SetReplyData(kNoReplyData);
  EXPECT_STREQ(area.ReplyData(), "");
  // The reply head is 15 bytes long: ten characters and five 0x80 bytes, so offset 15 lands on
  // "dados". The literal is split because a hex escape takes every hex digit that follows; joined,
  // the last one would swallow "dad".
  std::strcpy(area.ReplyText,
              "*02+0000AA\x80\x80\x80\x80\x80"
              "dados");
  area.SetReplyData(15);
  EXPECT_STREQ(area.ReplyData(), "dados");
  // An offset equal to the buffer size is one past its last byte, so it must give an empty text,
  // not a pointer outside the buffer.
  area.SetReplyData(kReplyTextSize);
  EXPECT_STREQ(area.ReplyData(), "");
}

TEST(ClockRecord, TheMarkerSetsDaylightSaving) {
  struct Case {
    const char* text;
    uint8_t daylightSaving;
  };
  const Case cases[] = {
      {"05/03/2024 14:07:09v", 1},
      {"05/03/2024 14:07:09V", 1},
      {"05/03/2024 14:07:09 ", 0},
      {"05/03/2024 14:07:09", 0},
      {"", 0},
  };
  ClockRecord clock{};
  for (const Case& c : cases) {
    // 7 is neither outcome, so a setter that left the flag alone for an unmarked or empty text
    // would fail here.
    clock.daylightSaving = 7;
    clock.SetDateTime(c.text);
    EXPECT_EQ(clock.daylightSaving, c.daylightSaving) << c.text;
    EXPECT_STREQ(clock.dateTime, c.text);
  }
  // The marker is the twentieth character, the last one kept, so the cut text still sets the flag.
  clock.SetDateTime("05/03/2024 14:07:09V and more than the field holds");
  EXPECT_STREQ(clock.dateTime, "05/03/2024 14:07:09V");
  EXPECT_EQ(clock.daylightSaving, 1);
}

TEST(ClockRecord, PackedDateAndTimeOfTheText) {
  ClockRecord clock{};
  clock.SetDateTime("31/12/2025 23:58:07v");
  const PackedDateTime t = clock.ToPackedDateTime();
  EXPECT_EQ(t.date.day, 31);
  EXPECT_EQ(t.date.month, 12);
  EXPECT_EQ(t.date.year, 25);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 58);
  // The top bit of the seconds carries daylight saving: 0x80 | 7 is 135 for second 7 with the
  // marker. Code that reads the seconds must mask it off.
  EXPECT_EQ(t.second, 0x80 | 7);
  clock.SetDateTime("");
  const PackedDateTime empty = clock.ToPackedDateTime();
  EXPECT_EQ(empty.date.day, 0);
  EXPECT_EQ(empty.hour, 0);
  EXPECT_EQ(empty.second, 0);
}

TEST(MfdRecord, CapacityInBytesAndSerialNumber) {
  MfdRecord mfd{};
  mfd.SetCapacityMegabytes(512);
  EXPECT_EQ(+mfd.capacityBytes, 536870912u);
  mfd.SetCapacityMegabytes(4);
  EXPECT_EQ(+mfd.capacityBytes, 4194304u);
  // 4095 x 1048576 is the largest whole megabyte count that fits 32 bits. 4096 would wrap to 0, so
  // larger values stop at 0xFFFFFFFF.
  mfd.SetCapacityMegabytes(4095);
  EXPECT_EQ(+mfd.capacityBytes, 4293918720u);
  mfd.SetCapacityMegabytes(9999);
  EXPECT_EQ(+mfd.capacityBytes, 0xFFFFFFFFu);

  // Sixteen characters and the terminator. The serial starts after the four characters "MFD ", and
  // the rest of a longer text is dropped.
  char serial[17];
  Set(mfd.text1, "MFD DV12345678901234567890");
  mfd.SerialNumber(serial);
  EXPECT_STREQ(serial, "DV12345678901234");
  Set(mfd.text1, "MFD DV12");
  mfd.SerialNumber(serial);
  EXPECT_STREQ(serial, "DV12");
  // Bytes left behind a shorter text are not part of it.
  Set(mfd.text1, "MF");
  mfd.text1[5] = 'X';
  mfd.SerialNumber(serial);
  EXPECT_STREQ(serial, "");
}

TEST(FiscalMemoryRecord, UserCountIsTheNumberOfTheLastNonEmptyRecord) {
  auto memory = std::make_unique<FiscalMemoryRecord>();
  std::memset(memory.get(), 0, sizeof(FiscalMemoryRecord));
  Set(memory->users[0].identification, "PRIMEIRO USUARIO");
  memory->users[0].userNumber = 1;
  Set(memory->users[2].identification, "TERCEIRO");
  // A record of blanks only counts as empty; a stale record after the last is cleared.
  Set(memory->users[3].identification, "          ");
  memory->users[3].flag = 1;
  // The count follows the position, not userNumber or the number of filled records: record 1 is
  // empty and record 2 has number 0, yet the result is 3. A set flag alone does not keep record 3.
  memory->UpdateUserCount();
  EXPECT_EQ(+memory->userCount, 3);
  EXPECT_EQ(+memory->users[3].flag, 0);
  EXPECT_STREQ(memory->users[3].identification, "");
  EXPECT_STREQ(memory->users[2].identification, "TERCEIRO");

  // The same identification read again does not grow the count.
  memory->UpdateUserCount();
  EXPECT_EQ(+memory->userCount, 3);

  // A user number without any identification is enough to make a record non-empty, so the count
  // jumps to 12 across the empty records before it.
  memory->users[11].userNumber = 12;
  memory->UpdateUserCount();
  EXPECT_EQ(+memory->userCount, 12);

  std::memset(memory->users, 0, sizeof memory->users);
  memory->UpdateUserCount();
  EXPECT_EQ(+memory->userCount, 0);
}

TEST(SaleRecord, ItemsOutsideTheSaleAreNeverMarked) {
  auto sale = std::make_unique<SaleRecord>();
  std::memset(sale.get(), 0, sizeof(SaleRecord));
  sale->itemCount = 3;
  EXPECT_FALSE(sale->MarkItemCancelled(0));
  EXPECT_FALSE(sale->MarkItemCancelled(4));
  EXPECT_FALSE(sale->MarkItemCancelled(-1));
  EXPECT_FALSE(sale->MarkItemCancelled(1000));
  EXPECT_TRUE(sale->MarkItemCancelled(3));
  // Summing over the whole array shows that the refused calls left no mark on another item.
  int marked = 0;
  for (const SaleItem& item : sale->items) marked += item.cancelled;
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(+sale->items[2].cancelled, 1);

  // Item numbers start at 1. The lookup is bounded by the array, not by itemCount: item 999 is
  // returned although the sale holds 3.
  EXPECT_EQ(+sale->Item(0), nullptr);
  EXPECT_EQ(+sale->Item(1000), nullptr);
  EXPECT_EQ(+sale->Item(1), &sale->items[0]);
  EXPECT_EQ(+sale->Item(999), &sale->items[998]);
  // An item count beyond the record's 999 items still marks nothing outside it.
  sale->itemCount = 5000;
  EXPECT_FALSE(sale->MarkItemCancelled(1000));
}

TEST(TotalsRecord, RateTotalsBeyondTheRecordAreNotStored) {
  auto totals = std::make_unique<TotalsRecord>();
  EXPECT_EQ(totals->IcmsRateTotal(0), totals->icmsRateTotals[0]);
  EXPECT_EQ(totals->IcmsRateTotal(30), totals->icmsRateTotals[30]);
  EXPECT_EQ(totals->IssRateTotal(30), totals->issRateTotals[30]);
  // The last total is index 30, while a tax-rate table can hold 40 rates. Callers that walk the
  // rates must therefore expect null from index 31 on.
  for (int i : {31, 39, 40, -1}) {
    EXPECT_EQ(totals->IcmsRateTotal(i), nullptr) << i;
    EXPECT_EQ(totals->IssRateTotal(i), nullptr) << i;
  }
}

TEST(TotalsRecord, AShorterPaymentListEmptiesTheAmountsAfterIt) {
  auto totals = std::make_unique<TotalsRecord>();
  std::memset(totals.get(), 0, sizeof(TotalsRecord));
  for (int i = 0; i < 5; ++i) Set(totals->paymentAmounts[i], "10,00");
  Set(totals->change, "1,00");
  totals->ClearPaymentAmountsFrom(3);
  EXPECT_STREQ(totals->paymentAmounts[2], "10,00");
  EXPECT_STREQ(totals->paymentAmounts[3], "");
  EXPECT_STREQ(totals->paymentAmounts[4], "");
  EXPECT_STREQ(totals->change, "1,00");
  // A negative start clears from the first amount; the change field stays outside the cleared
  // range.
  totals->ClearPaymentAmountsFrom(-4);
  EXPECT_STREQ(totals->paymentAmounts[0], "");
  EXPECT_STREQ(totals->change, "1,00");
}

TEST(CachedRecords, CountersConditionsAndNameSlots) {
  CountersRecord counters{};
  EXPECT_EQ(counters.Slot(kCrzSlot), counters.slots[0] + 7);
  EXPECT_EQ(counters.Slot(72), counters.slots[72]);
  EXPECT_EQ(counters.Slot(73), nullptr);
  EXPECT_EQ(counters.Slot(-1), nullptr);

  ConditionField condition{};
  const std::string longText(300, 'e');
  // The text keeps 255 characters and a terminator; a null text stores an empty one.
  SetCondition(&condition, 245, longText.c_str());
  EXPECT_EQ(+condition.code, 245);
  EXPECT_EQ(std::string(condition.text), longText.substr(0, 255));
  SetCondition(&condition, 0, nullptr);
  EXPECT_STREQ(condition.text, "");

  // Stored slots are the index plus 1, so 0 can mean no name. Index 20 becomes 21 and back;
  // anything outside 1 to 21 reads as -1, even a value with its top bit set.
  EXPECT_EQ(PaymentNameSlot(0), 1u);
  EXPECT_EQ(PaymentNameSlot(20), 21u);
  EXPECT_EQ(PaymentNameSlot(21), 0u);
  EXPECT_EQ(PaymentNameSlot(-1), 0u);
  EXPECT_EQ(PaymentNameIndex(1), 0);
  EXPECT_EQ(PaymentNameIndex(21), 20);
  EXPECT_EQ(PaymentNameIndex(0), -1);
  EXPECT_EQ(PaymentNameIndex(22), -1);
  EXPECT_EQ(PaymentNameIndex(0xDEADBEEF), -1);
}

}  // namespace
