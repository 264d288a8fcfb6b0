// The family adapters' operations: each acts only while the device's open document is of its
// family, except the opening, which nothing in the library runs unasked.
#include "device/family_adapter.h"

bool FamilyAdapter::IsActive() const {
  return family != 0 && device != nullptr && device->CurrentDocumentKind() == family;
}

int16_t FamilyAdapter::CancelFamilyDocument() {
  return IsActive() ? device->CancelaCupom() : 0;
}

int16_t FamilyAdapter::CloseFamilyDocument() {
  return IsActive() ? device->EncerraDocumento("", kFamilyCloseFlag) : 0;
}

int16_t FamilyAdapter::OpenFamilyDocument() {
  return 0;
}

int16_t MessageFamilyAdapter::CloseFamilyDocument() {
  if (!IsActive()) return 0;
  // The message is filled from the parameter file: it ends within its field whatever came.
  message[kFamilyMessageLength] = '\0';
  return device->EncerraDocumento(message, kFamilyCloseFlag);
}

int16_t Family2Adapter::OpenFamilyDocument() {
  return device != nullptr ? device->AbreCupom() : 0;
}

int16_t Family3Adapter::OpenFamilyDocument() {
  return device != nullptr ? device->AbreRecebimentoNaoFiscal(0) : 0;
}
