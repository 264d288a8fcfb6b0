// Input splitting shared by the targets that take several records (reply frames, fields): the
// records of an input are separated by ETX (0x03), the byte that ends a frame on the line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

inline std::vector<std::string> SplitRecords(const uint8_t* data, size_t size, size_t maximum) {
  std::vector<std::string> records(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x03) {
      if (records.size() == maximum) break;
      records.emplace_back();
    } else {
      records.back() += static_cast<char>(data[i]);
    }
  }
  return records;
}

}  // namespace fuzz
