// The printer families the library drives: for each its kind, its name in the traces, the
// markers of its model names and the constructor of its driver. The device object builds its
// driver through this table, and the model name in DVC.INI chooses the family.
#pragma once
#include <cstdint>
#include <memory>

#include "protocol/protocol_driver.h"

class DriverHost;

// Builds a family's driver on its host, with the device's working path.
using DriverConstructor = std::unique_ptr<ProtocolDriver> (*)(DriverHost* host, const char* workPath);

struct DriverFamily {
  int32_t kind;  // kMfdProtocolKind or kMatrixProtocolKind
  // The family's name in the traces ("********** Carregar driver ECF MFD.").
  const char* name;
  // The markers of the family's model names, in upper case, ending with a null (a model name
  // holding one in any case is of the family); a family without markers takes every other name.
  const char* const* modelMarkers;
  // Null while the family has no driver of its own.
  DriverConstructor build;
};

// The families, the MFD printers first.
extern const DriverFamily kDriverFamilies[];
extern const int kDriverFamilyCount;

// The family of a kind; null for an unknown kind.
const DriverFamily* FindDriverFamily(int32_t kind);

// The family a model name selects: the family whose marker it holds, the family without markers
// when it holds none; an empty or missing name is the first family's.
int32_t DriverKindForModel(const char* modelName);
