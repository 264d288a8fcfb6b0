// The device's data block as a stored format: a snapshot with known field values holds them at
// their positions in the bytes, and a file of those bytes reads back into the same fields.
#include "records/device_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "testlib/temp_root.h"

// Multi-byte fields of the stored records are packed: the checks read them as values (unary
// plus), never through a reference.
namespace {

template <size_t N>
void Set(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::strncpy(field, text, N - 1);
}

// The known values, written through the record fields.
void Fill(DeviceSnapshot* s) {
  s->statusArea.StatusFlags.flag12 = 1;
  s->statusArea.PrinterCode = 0x1234;
  s->statusArea.capacity.NonFiscalTotalizerCapacity = 30;
  s->statusArea.parameterLoadResult = -1;
  Set(s->identification.modelName, "IF QM5500");
  Set(s->identification.fabricationNumber, "DV0123456789012345AB");
  s->identification.condition.code = 318;
  s->serialSettings.setting1 = 0x01020304;
  s->fiscalMemory.userCount = 3;
  s->fiscalMemory.users[2].userNumber = 7;
  s->mfd.capacityBytes = 536870912;
  s->clock.daylightSaving = 1;
  s->sale.itemCount = 2;
  Set(s->sale.items[1].total, "12,34");
  s->sale.items[998].cancelled = 1;
  s->sale.paymentSlots[20].nameSlot = 21;
  s->documentState.recordCount = 16;
  s->printing.flags[kCutNextDocumentFlag] = 1;
  Set(s->counters.slots[kCrzSlot], "0034");
  Set(s->totals.grandTotal, "1.234,56");
  Set(s->totals.change, "0,50");
  Set(s->parameterSet.userCnpj, "12345678000195");
  s->parameterSet.centsFlag = 1;
  s->linkContext.statusCode = 408;
  s->linkContext.unused[19] = 0xEE;
}

// The same values as bytes at their positions in the block.
struct Expected {
  size_t position;
  std::string bytes;
};

const Expected kExpected[] = {
    {12, std::string("\x01", 1)},                                      // status flag 12, named by its byte
    {2273, std::string("\x34\x12", 2)},                                // PrinterCode
    {2345 + 6, std::string("\x1E\x00", 2)},                            // NonFiscalTotalizerCapacity
    {2821, std::string("\xFF\xFF", 2)},                                // parameterLoadResult
    {7164 + 21, std::string("IF QM5500\0", 10)},                       // model name
    {7164 + 50, std::string("DV0123456789012345AB\0", 21)},            // fabrication number
    {7164 + 102, std::string("\x3E\x01", 2)},                          // identification condition code
    {7524 + 2, std::string("\x04\x03\x02\x01", 4)},                    // the serial settings' u32
    {7538 + 1251, std::string("\x03\x00", 2)},                         // user count
    {7538 + 1253 + 2 * 148 + 69, std::string("\x07\x00", 2)},          // third user's number
    {10825 + 174, std::string("\x00\x00\x00\x20", 4)},                 // detail-tape capacity
    {11265 + 21, std::string("\x01", 1)},                              // daylight saving
    {11545 + 946, std::string("\x02\x00", 2)},                         // item count
    {11545 + 847 + 101 * 2 + 78, std::string("12,34\0", 6)},           // item 2 total
    {11545 + 847 + 101 * 999 + 100, std::string("\x01", 1)},           // item 999 cancelled: the last byte
    {11545 + 400 + 20 * 26 + 22, std::string("\x15\x00\x00\x00", 4)},  // payment slot 21's name
    {113392 + 1007, std::string("\x10\x00", 2)},                       // payment record count
    {114407 + 317, std::string("\x01", 1)},                            // cut-next-document flag
    {114772, std::string("0034\0", 5)},                                // reduction counter
    {115276, std::string("1.234,56\0", 9)},                            // grand total
    {115276 + 3284, std::string("0,50\0", 5)},                         // change
    {118582, std::string("12345678000195\0", 15)},                     // user CNPJ
    {118582 + 68, std::string("\x01", 1)},                             // cents flag
    {135987 + 3481, std::string("\x98\x01", 2)},                       // link B's status code
    {140019, std::string("\xEE", 1)},                                  // the block's last byte
};

TEST(DeviceSnapshot, KnownFieldsLieAtTheirPositions) {
  auto snapshot = std::make_unique<DeviceSnapshot>();
  std::memset(snapshot.get(), 0, sizeof(DeviceSnapshot));
  Fill(snapshot.get());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(snapshot.get());
  size_t nonZero = 0;
  for (size_t i = 0; i < kDeviceSnapshotSize; ++i) nonZero += bytes[i] != 0;
  size_t expectedNonZero = 0;
  for (const Expected& e : kExpected) {
    ASSERT_LE(e.position + e.bytes.size(), kDeviceSnapshotSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes) + e.position, e.bytes.size()), e.bytes)
        << "at " << e.position;
    for (char c : e.bytes) expectedNonZero += c != 0;
  }
  // Nothing else was written.
  EXPECT_EQ(nonZero, expectedNonZero);
}

TEST(DeviceSnapshot, AFileOfTheBlockReadsBackIntoTheSameFields) {
  testlib::TempRoot root;
  auto snapshot = std::make_unique<DeviceSnapshot>();
  std::memset(snapshot.get(), 0, sizeof(DeviceSnapshot));
  Fill(snapshot.get());
  const std::string path = root.Path("DUVRAZ.TXT");
  ASSERT_TRUE(testlib::WriteWholeFile(
      path, std::string(reinterpret_cast<const char*>(snapshot.get()), sizeof(DeviceSnapshot))));

  const std::string stored = testlib::ReadWholeFile(path);
  ASSERT_EQ(stored.size(), 140020u);
  auto loaded = std::make_unique<DeviceSnapshot>();
  std::memcpy(loaded.get(), stored.data(), stored.size());
  EXPECT_EQ(+loaded->statusArea.PrinterCode, 0x1234);
  EXPECT_EQ(+loaded->statusArea.parameterLoadResult, -1);
  EXPECT_STREQ(loaded->identification.fabricationNumber, "DV0123456789012345AB");
  EXPECT_EQ(+loaded->serialSettings.setting1, 0x01020304u);
  EXPECT_EQ(+loaded->fiscalMemory.users[2].userNumber, 7);
  EXPECT_EQ(+loaded->mfd.capacityBytes, 536870912u);
  EXPECT_STREQ(loaded->sale.items[1].total, "12,34");
  EXPECT_EQ(+loaded->sale.Item(999)->cancelled, 1);
  EXPECT_EQ(PaymentNameIndex(loaded->sale.paymentSlots[20].nameSlot), 20);
  EXPECT_STREQ(loaded->counters.Slot(kCrzSlot), "0034");
  EXPECT_STREQ(loaded->totals.grandTotal, "1.234,56");
  EXPECT_STREQ(loaded->parameterSet.userCnpj, "12345678000195");
  EXPECT_EQ(+loaded->linkContext.statusCode, 408);
  EXPECT_EQ(std::memcmp(loaded.get(), snapshot.get(), sizeof(DeviceSnapshot)), 0);
}

}  // namespace
