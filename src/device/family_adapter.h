// The family adapters: the extra handling that an open fiscal receipt (family 2) and an open
// non-fiscal receipt (family 3) get from the device: the automatic opening and adapter closing
// options, the closing message, and the additional-receipt option of the fiscal receipt.
#pragma once
#include <cstdint>

// Longest closing message, in characters.
constexpr int kFamilyMessageLength = 800;
// The closing flag that an adapter passes to EncerraDocumento.
constexpr int32_t kFamilyCloseFlag = 2;

// What an adapter asks of the device object it belongs to: the kind of document open now and
// the device operations it drives. The device object implements it.
class FamilyAdapterHost {
 public:
  virtual ~FamilyAdapterHost() = default;
  // OpenDocumentKind of the reply header: 0 none, 2 fiscal receipt, 3 non-fiscal receipt ...
  virtual uint16_t CurrentDocumentKind() const = 0;
  virtual int16_t CancelaCupom() = 0;
  virtual int16_t EncerraDocumento(const char* message, int32_t flag) = 0;
  virtual int16_t AbreCupom() = 0;
  virtual int16_t AbreRecebimentoNaoFiscal(int32_t value) = 0;
};

// Base adapter: family 0, so it never acts. The operations return the device operation's
// result, and 0 when the adapter is not active (nothing was sent).
class FamilyAdapter {
 public:
  explicit FamilyAdapter(FamilyAdapterHost* owner) : FamilyAdapter(owner, 0) {}
  virtual ~FamilyAdapter() = default;
  FamilyAdapter(const FamilyAdapter&) = delete;
  FamilyAdapter& operator=(const FamilyAdapter&) = delete;

  // When active: cancels the open document.
  virtual int16_t CancelFamilyDocument();
  // When active: closes the open document with an empty closing message.
  virtual int16_t CloseFamilyDocument();
  // Opens a document of the family without the activity test; the base opens nothing.
  virtual int16_t OpenFamilyDocument();

  // True when family is not 0 and the device's open document is of this family.
  bool IsActive() const;

  FamilyAdapterHost* device;
  uint16_t family;  // the open-document kind served

 protected:
  FamilyAdapter(FamilyAdapterHost* owner, uint16_t familyNumber) : device(owner), family(familyNumber) {}
};

// An adapter with options and a closing message (kept in the printer's parameter file).
class MessageFamilyAdapter : public FamilyAdapter {
 public:
  explicit MessageFamilyAdapter(FamilyAdapterHost* owner) : MessageFamilyAdapter(owner, 0) {}

  // When active: closes the open document with message.
  int16_t CloseFamilyDocument() override;

  // 1: the item or entry operation opens a document first when none is open.
  uint8_t autoOpen = 1;
  // 1: the pending-report step may close a document through this adapter.
  uint8_t closeEnabled = 1;
  char message[kFamilyMessageLength + 1] = {};

 protected:
  MessageFamilyAdapter(FamilyAdapterHost* owner, uint16_t familyNumber)
      : FamilyAdapter(owner, familyNumber) {}
};

// The fiscal receipt ("Cupom Fiscal").
class Family2Adapter : public MessageFamilyAdapter {
 public:
  explicit Family2Adapter(FamilyAdapterHost* owner) : MessageFamilyAdapter(owner, 2) {}
  // Opens a fiscal receipt.
  int16_t OpenFamilyDocument() override;

  // 1: an additional receipt is due after the sale.
  uint8_t additionalReceipt = 0;
};

// The non-fiscal receipt ("Comprovante de Operação Não-Fiscal").
class Family3Adapter : public MessageFamilyAdapter {
 public:
  explicit Family3Adapter(FamilyAdapterHost* owner) : MessageFamilyAdapter(owner, 3) {}
  // Opens a non-fiscal receipt (operation 0).
  int16_t OpenFamilyDocument() override;
};
