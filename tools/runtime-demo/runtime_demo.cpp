// A tour of what the library's runtime core does today: the printers' base-100 money arithmetic,
// the packed dates, a command text built by the formatting engine and a call written to the API
// log. Everything it prints is Windows-1252, as the library's files are; scripts/demo converts
// it for the terminal. Usage: runtime-demo ROOT (a folder that stands for drive C:).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/base100.h"
#include "support/format_engine.h"
#include "support/packed_date_time.h"

namespace {

struct Item {
  const char* description;
  const char* quantity;   // three decimals
  const char* unitPrice;  // two decimals
};

const Item kItems[] = {
    {"CAFÉ TORRADO 500G", "2000", "1590"},
    {"PÃO FRANCÊS KG", "0750", "1299"},
    {"AÇÚCAR CRISTAL 1KG", "1000", "479"},
};

void PrintFile(const char* windowsPath) {
  std::string host = platform::HostPath(windowsPath);
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (f == nullptr) return;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stdout);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) platform::SetFileRoot(argv[1]);

  std::printf("== A receipt's arithmetic in base 100 (14-digit printer numbers)\n");
  uint8_t total[9] = {0};
  for (const Item& item : kItems) {
    uint8_t quantity[9], price[9];
    DigitsToBase100(quantity, item.quantity);
    DigitsToBase100(price, item.unitPrice);
    MultiplyBase100(quantity, price);  // five decimals
    uint8_t thousand[9], amount[9];
    DigitsToBase100(thousand, "1000");
    DivideBase100(amount, quantity, thousand, 9);  // back to two decimals
    AddBase100(total, total, amount, 9);
    char line[128];
    FormatText(line, sizeof line, "%-24s %,3s x %,2s = %,2s", item.description, item.quantity,
               item.unitPrice, Base100ToText9(amount));
    std::printf("%s\n", line);
  }
  char totalLine[96];
  FormatText(totalLine, sizeof totalLine, "%-24s %,2s", "TOTAL R$", Base100ToText9(total));
  std::printf("%s\n\n", totalLine);

  std::printf("== Packed dates (seconds since 01/01/2004)\n");
  PackedDateTime now{};
  uint32_t seconds = now.SetNow();
  char dateLine[96];
  FormatText(dateLine, sizeof dateLine, "agora: %&d %&h = segundo %lu", &now.date, &now, seconds);
  std::printf("%s\n", dateLine);
  PackedDate leap{29, 2, 24};
  PackedDate back{};
  SecondsToPackedDate(&back, DateToSeconds(&leap), 0);
  FormatText(dateLine, sizeof dateLine, "29/02/2024 -> %lu s -> %&d", DateToSeconds(&leap), &back);
  std::printf("%s\n\n", dateLine);

  std::printf("== A printer command text (numbered, '|'-separated fields)\n");
  char command[160];
  FormatText(command, sizeof command, "%c%02d|%s|%-.29s|%07d|%,3s", '!', 2, "7891234567895", kItems[0].description,
             1590, kItems[0].quantity);
  std::printf("%s\n\n", command);

  std::printf("== The API log (C:\\DUVRA\\ in the demo root)\n");
  Settings().logs.logMode = 1;
  std::strcpy(Settings().paths.dataPath, "C:\\DUVRA\\");
  FormatText(LogLine, kLogLineSize, "função:  ECF_VendeItem(\"%s\", \"%s\", \"%s\")", "7891234567895",
             kItems[0].description, kItems[0].unitPrice);
  WriteLogLine(LogLine);
  FormatText(LogLine, kLogLineSize, "retorno: %ld", 1);
  WriteLogLine(LogLine);
  for (const platform::FoundFile& f : platform::FindFiles("C:\\DUVRA\\*.log")) {
    std::string path = "C:\\DUVRA\\" + f.name;
    std::printf("-- %s\n", path.c_str());
    PrintFile(path.c_str());
    std::printf("\n");
  }
  return 0;
}
