// Fuzz target: the profile (INI) parser and writer on a file of any content: the section and
// key lists, every value with buffers of every size, the numbers, and a write that rewrites
// the file (a key set, a key and a section deleted), read back after it.
//
// Input: byte 0 picks the buffer sizes, the rest is the file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile.h"

namespace {

const char kFile[] = "C:\\fuzz\\PERFIL.INI";

// The NUL-separated names of a list.
std::vector<std::string> Names(const char* list, uint32_t length) {
  std::vector<std::string> names;
  for (uint32_t at = 0; at < length && list[at] != '\0';) {
    names.emplace_back(list + at);
    at += static_cast<uint32_t>(names.back().size()) + 1;
  }
  return names;
}

// Each value of the section with a buffer of exactly size bytes; the section's keys listed.
void ReadSection(const char* section, uint32_t size) {
  std::unique_ptr<char[]> list(new char[1024]);
  uint32_t n = platform::ProfileGetString(section, nullptr, "", list.get(), 1024, kFile);
  if (n > 1022) __builtin_trap();
  std::unique_ptr<char[]> value(new char[size]);
  int keys = 0;
  for (const std::string& key : Names(list.get(), n)) {
    if (++keys > 8) break;
    uint32_t got = platform::ProfileGetString(section, key.c_str(), " \"padrao\" ", value.get(), size, kFile);
    if (got >= size) __builtin_trap();
    platform::ProfileGetInt(section, key.c_str(), -1, kFile);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size < 1) return 0;
  const uint32_t valueSize = 1 + (data[0] & 0x3F);
  const uint32_t listSize = 1 + (data[0] >> 2);
  fuzz::WriteInput(kFile, data + 1, size - 1);

  std::unique_ptr<char[]> sections(new char[listSize]);
  uint32_t n = platform::ProfileGetString(nullptr, nullptr, "", sections.get(), listSize, kFile);
  if (n >= listSize && listSize > 1) __builtin_trap();
  std::unique_ptr<char[]> all(new char[4096]);
  n = platform::ProfileGetString(nullptr, nullptr, "", all.get(), 4096, kFile);
  std::vector<std::string> names = Names(all.get(), n);
  names.emplace_back("");  // the text before the first header
  names.resize(names.size() > 6 ? 6 : names.size());
  for (const std::string& section : names) ReadSection(section.c_str(), valueSize);

  const char* first = names.front().c_str();
  platform::ProfileWriteString(first, "Chave", "valor novo", kFile);
  platform::ProfileWriteString("Sistema", "Log", "S", kFile);
  if (names.size() > 1) platform::ProfileWriteString(names[1].c_str(), nullptr, nullptr, kFile);
  platform::ProfileWriteString(first, "Chave", nullptr, kFile);
  ReadSection(first, valueSize);
  ReadSection("Sistema", valueSize);
  return 0;
}
