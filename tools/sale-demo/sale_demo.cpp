// A sale as the library runs it today: the device object with the MFD driver connects to the
// printer on COM1 (the emulated printer, in the demo), identifies it, and sells a receipt of
// three items with a discount and a surcharge, two payments and a closing message; then it
// shows what the library's records hold. The exported ECF_ functions will drive the same path.
//
//   sale-demo ROOT     ROOT stands for drive C: (COM1 is the device ROOT/dosdevices/com1 links to)
//
// What it prints and the logs it writes are Windows-1252, as every text of the library.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "device/connection_ini.h"
#include "device/device_facade.h"
#include "platform/files.h"
#include "platform/module.h"
#include "protocol/protocol_driver.h"
#include "records/cached_records.h"
#include "records/device_snapshot.h"
#include "settings/settings.h"
#include "support/file_wrappers.h"

namespace {

// The point-of-sale program's folder: DVC.INI, which tells the library where the printer is.
constexpr const char* kProgram = "C:\\PDV\\PDV.EXE";
constexpr const char* kConnectionIni = "C:\\PDV\\DVC.INI";

bool WriteText(const char* path, const char* text) {
  CreatePathDirectories(path);
  int32_t h = FileCreate(path);
  if (h == -1) return false;
  bool ok = FileWriteText(h, text) == 0;
  return FileClose(h) == 0 && ok;
}

std::string Trimmed(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

bool Step(const char* what, int32_t result) {
  std::printf("  %-44s %s\n", what,
              result == 0 ? "ok" : ("recusado, codigo " + std::to_string(result)).c_str());
  return result == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sale-demo ROOT\n");
    return 2;
  }
  platform::SetFileRoot(argv[1]);
  // The settings the start-up loader will read from VELTRANOX.INI: logs on, in C:\DUVRA\.
  Settings().logs.logMode = 1;
  std::strcpy(Settings().paths.dataPath, "C:\\DUVRA\\");
  Settings().logs.spyLogFlag = kSpyLogSizeLimit;
  Settings().windows.silentMode = 1;
  Settings().windows.windowSwitch1 = Settings().windows.windowSwitch2 = 0;

  if (!WriteText(kConnectionIni, "[COMUNICAÇÃO]\r\nPORTA= COM1\r\nVELOCIDADE= 9600\r\n")) {
    std::fprintf(stderr, "sale-demo: cannot write %s\n", kConnectionIni);
    return 1;
  }
  platform::SetProgramPathForTests(kProgram);
  SetApplicationDirectory();

  auto device = std::make_unique<DeviceFacade>(nullptr, 0, 0, kDeviceSkipSiblingLibrary, 0, 0, "C:\\DUVRA");
  if (!device->IsUsable() || device->Connect(0) != 1) {
    std::fprintf(stderr, "sale-demo: no printer on COM1\n");
    return 1;
  }
  const DeviceSnapshot& block = *device->block;
  std::printf("== Impressora: %s %s, fabricação %s\n", Trimmed(block.identification.brand, 21).c_str(),
              Trimmed(block.identification.modelName, 21).c_str(),
              Trimmed(block.identification.fabricationNumber, 22).c_str());

  std::printf("== Cupom fiscal\n");
  ProtocolDriver& d = *device->driver;
  bool ok = Step("abre o cupom", d.OpenReceipt()) &&
            Step("CAFÉ TORRADO 500G   2 x 15,90",
                 d.SellItem("2", "7891234567895", "15,90", "UN", "T18,00", "CAFÉ TORRADO 500G", 0)) &&
            Step("PÃO FRANCÊS       0,75 x 12,99",
                 d.SellItem("0,75", "2000000000017", "12,99", "KG", "T07,00", "PÃO FRANCÊS", 0)) &&
            Step("AÇÚCAR CRISTAL 1KG  1 x 4,79",
                 d.SellItem("1", "7896000000019", "4,79", "UN", "T12,00", "AÇÚCAR CRISTAL 1KG", 0)) &&
            Step("desconto de 1,00 no item 1", d.ApplyItemDiscount("1,00", "1")) &&
            Step("acréscimo de 0,10 no item 3", d.ApplyItemSurcharge("0,10", "3")) &&
            Step("subtotal", d.TotalizeDocument()) &&
            Step("pagamento 1: 20,00", d.RegisterPayment(1, "20,00", "")) &&
            Step("pagamento 2: 30,00 CARTAO", d.RegisterPayment(2, "30,00", "CARTAO 1234")) &&
            Step("fecha com a mensagem", d.EndDocument("OBRIGADO, VOLTE SEMPRE", 0));

  std::printf("== O que a biblioteca leu da impressora depois da venda\n");
  std::printf("  COO %s  CCF %s  CRZ %s\n", block.counters.Slot(kCooSlot), block.counters.Slot(kCcfSlot),
              block.counters.Slot(kCrzSlot));
  std::printf("  itens vendidos: %u\n", static_cast<unsigned>(block.sale.itemCount));
  for (uint16_t i = 1; i <= block.sale.itemCount; ++i) {
    if (const SaleItem* item = block.sale.Item(i))
      std::printf("    %3u  %-13s %s\n", static_cast<unsigned>(item->number), Trimmed(item->code, 21).c_str(),
                  Trimmed(item->total, sizeof item->total).c_str());
  }
  std::printf("  venda bruta %s   troco %s   grande total %s\n",
              Trimmed(block.totals.grossSales, sizeof block.totals.grossSales).c_str(),
              Trimmed(block.totals.change, sizeof block.totals.change).c_str(),
              Trimmed(block.totals.grandTotal, sizeof block.totals.grandTotal).c_str());
  device.reset();
  return ok ? 0 : 1;
}
