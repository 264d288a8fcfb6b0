// The table of the printer families and the choice of a family by its model name.
#include "protocol/driver_families.h"

#include <cctype>
#include <string>

#include "protocol/matrix_protocol.h"
#include "protocol/mfd_protocol.h"

namespace {

// Chooses a printer family by model name and supplies the function that builds its driver. Markers
// are looked for in an upper-cased copy of the name, so they must be in upper case themselves, and
// each list needs its closing null because the search runs until it. The order of the family table
// matters: its first row serves an empty name, and the first marker found wins.
const char* const kMfdModelMarkers[] = {"IF QM", "IF QB", "TERMICA", "LINHA QM", nullptr};
const char* const kNoMarkers[] = {nullptr};

std::unique_ptr<ProtocolDriver> BuildMfdDriver(DriverHost* host, const char*) {
  return std::make_unique<MfdProtocol>(host, 0);
}

std::unique_ptr<ProtocolDriver> BuildMatrixDriver(DriverHost* host, const char* workPath) {
  return std::make_unique<MatrixProtocol>(host, workPath);
}

bool ContainsNoCase(const char* text, const char* marker) {
  std::string upper(text);
  // toupper is undefined for negative values other than EOF, which accented characters can give
  // where char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find(marker) != std::string::npos;
}

}  // namespace

const DriverFamily kDriverFamilies[] = {
    {kMfdProtocolKind, "MFD", kMfdModelMarkers, &BuildMfdDriver},
    {kMatrixProtocolKind, "MATRICIAL", kNoMarkers, &BuildMatrixDriver},
};
const int kDriverFamilyCount = static_cast<int>(sizeof(kDriverFamilies) / sizeof(kDriverFamilies[0]));

const DriverFamily* FindDriverFamily(int32_t kind) {
  for (const DriverFamily& family : kDriverFamilies)
    if (family.kind == kind) return &family;
  return nullptr;
}

int32_t DriverKindForModel(const char* modelName) {
  if (modelName == nullptr || *modelName == '\0') return kDriverFamilies[0].kind;
  const DriverFamily* unmarked = nullptr;
  for (const DriverFamily& family : kDriverFamilies) {
    // Only remembered here, so that markers of families further down still win; "if qb 20" matches
    // "IF QB", whereas a name without a marker ends at MATRICIAL.
    if (family.modelMarkers[0] == nullptr && unmarked == nullptr) unmarked = &family;
    for (const char* const* marker = family.modelMarkers; *marker != nullptr; ++marker)
      if (ContainsNoCase(modelName, *marker)) return family.kind;
  }
  return unmarked != nullptr ? unmarked->kind : kDriverFamilies[0].kind;
}
