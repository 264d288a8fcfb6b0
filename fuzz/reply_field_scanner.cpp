// Fuzz target: the reply-field scanner on reply fields and parameter-file lines, under the
// formats the library scans with and formats that use every flag and letter, each field stored
// into a destination of exactly its stored size.
//
// Input: byte 0 picks the format (modulo the table), the rest is the input text.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "support/field_scanner.h"

namespace {

struct ScanCase {
  const char* format;
  std::vector<size_t> sizes;  // stored size of each destination, in the order of the arguments
};

const ScanCase kCases[] = {
    // The library's own formats: a sale command's fields, a non-fiscal operation, a parameter
    // file's cheque layout, the cheque layouts of registers O/P and the others.
    {"{#4,3i|*#@20s|#8,3i|*#@2s|#@7s|#@233s|*c}", {9 + 21 + 9 + 3 + 8 + 234 + 1}},
    {"#15s|#8,3i", {16, 9}},
    {"{4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|4d|1d|26s}", {16 * 2 + 27}},
    {"{3d3d2d2d2d2d2d2d2d3d2d3d3d2d3d1d20s}", {16 * 2 + 21}},
    {"{4d4d4d4d4d4d4d4d4d4d4d4d4d4d4d1d20s}", {16 * 2 + 21}},
    // Every letter and flag.
    {"=5l|*#@10s|D|*H|3h|#0,2i", {4, 11, 3, 3, 1, 9}},
    {"#10&s|3&d|2&s", {sizeof(char*), 2, sizeof(char*)}},
    {"40T|?", {41}},
    {"5t|c|*D|*H", {6, 1, 3, 3}},
    {"{2d3x2d}", {7}},
    {"#@5s|3d|*0,18i|*=8D", {6, 2, 9, 3}},
    {"{*#@3s|*4,3i}|*#&8s|*3c", {4 + 9, sizeof(char*), 1}},
    {"#4096s", {4097}},
    {"99999l|0h|,99i", {4, 1, 9}},
};
constexpr size_t kCaseCount = sizeof kCases / sizeof kCases[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1) return 0;
  const ScanCase& c = kCases[data[0] % kCaseCount];
  std::unique_ptr<char[]> input(new char[size]);
  std::memcpy(input.get(), data + 1, size - 1);
  input[size - 1] = '\0';
  std::vector<std::unique_ptr<uint8_t[]>> destinations;
  void* args[8] = {};
  for (size_t i = 0; i < c.sizes.size() && i < 8; ++i) {
    destinations.emplace_back(new uint8_t[c.sizes[i]]);
    args[i] = destinations.back().get();
  }
  ScanFields(input.get(), c.format, args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
  return 0;
}
