// The device's file operations: the printer parameter file read, written and loaded into the
// device, the logo files, the text file printed in pieces, and the sibling library's operations.
#include <cstring>
#include <memory>

#include "device/device_facade.h"
#include "device/facade_internal.h"
#include "device/logo_bitmap.h"
#include "device/parameter_file.h"
#include "device/parameter_programming.h"
#include "device/sibling_bridge.h"
#include "support/file_wrappers.h"
#include "support/format_engine.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

// Longest application id copied between the status area and a parameter set, in either direction.
// It leaves out the terminator, which is how the lengths given to CopyBounded are counted
// throughout this code.
constexpr int32_t kApplicationIdLength = 199;

// A name that means the default parameter file.
bool MeansDefaultFile(const char* name) {
  // The null test has to come first, because strcmp must not receive a null pointer. The
  // comparison is byte by byte, so "padrao" in lower case is taken as an ordinary file name.
  return name == nullptr || *name == '\0' || std::strcmp(name, "PADRAO") == 0 ||
         std::strcmp(name, "PADRÃO") == 0;
}

// The parameter set that a read starts from: the defaults and the user CNPJ, which names the
// default file.
std::unique_ptr<ParameterSet> FreshSet(const char* userCnpj) {
  // The set lives on the heap and belongs to the caller through the unique_ptr. The length sizeof
  // - 1 keeps the last byte for the terminator.
  std::unique_ptr<ParameterSet> set(new ParameterSet());
  CopyBounded(set->userCnpj, userCnpj, sizeof(set->userCnpj) - 1);
  return set;
}

// Taking the arrays by reference lets the compiler deduce both sizes, so a field whose size
// changes in only one of the two structures stops the build. The whole field is copied, including
// the bytes behind its terminator.
template <size_t N, size_t M>
void CopyField(char (&target)[N], const char (&source)[M]) {
  static_assert(N == M, "fields of the same size");
  std::memcpy(target, source, N);
}

// Stores the layout under its bank as it stands: the table's own store would rescale positions
// that were rescaled when the file was read. A record of a higher rank is kept.
void StoreReadLayout(ChequeLayoutTable* table, const ChequeLayoutRecord& layout) {
  // Bank 0 marks a record without a bank and never enters the table.
  if (layout.bank == 0) return;
  int target = -1;
  // Both bounds are needed: count alone could run past the array if it were larger than the
  // capacity. There is no break, so with duplicate banks the last matching record is the one
  // replaced.
  for (int i = 0; i < table->count && i < ChequeLayoutTable::kCapacity; ++i) {
    if (table->records[i].bank == layout.bank) target = i;
  }
  // Only a strictly higher rank protects the stored record. A stored rank 2 survives a read rank
  // 1, but gives way to a read rank 2 or 3.
  if (target >= 0 && table->records[target].rank > layout.rank) return;
  if (target < 0) {
    // A full table drops a new bank without a report, while a bank already present was found above
    // and can still be replaced.
    if (table->count >= ChequeLayoutTable::kCapacity) return;
    // The record takes the old count as its index and the count grows by one: with 3 records the
    // new one goes to index 3 and the count becomes 4.
    target = table->count++;
  }
  table->records[target] = layout;
}

}  // namespace

// ---- the parameter file

bool DeviceFacade::ReadParameterFile(ParameterSet* set, char* fileName, int32_t nameSize) {
  if (set == nullptr) return false;
  // The set's own CNPJ comes first and the device's is used only when that one is empty. Without
  // device parameters the set's text is used even when empty.
  const char* cnpj = set->userCnpj[0] != '\0' || parameters == nullptr ? set->userCnpj : parameters->userCnpj;
  // The file is read into a separate set and assigned to the caller's only after success, so a
  // failed read leaves the caller's set as it was.
  std::unique_ptr<ParameterSet> read = FreshSet(cnpj);
  const bool nameGiven = fileName != nullptr && *fileName != '\0';
  if (!ReadParameterFileText(read.get(), nameGiven ? fileName : connection.cfgName)) return false;
  *set = *read;
  // The name is returned only into a buffer that came in empty and has room. nameSize counts the
  // terminator, so a size of 100 returns at most 99 characters.
  if (fileName != nullptr && !nameGiven && nameSize > 0) CopyBounded(fileName, read->fileName, nameSize - 1);
  return true;
}

// Convenience form for a constant name. The other overload takes a writable buffer, so the name
// goes into a local one, and the size 0 keeps the name that was found from being handed back.
bool DeviceFacade::ReadParameterFile(ParameterSet* set, const char* fileName) {
  if (set == nullptr) return false;
  // With no room given nothing is written into the name.
  char name[sizeof(ParameterSet::fileName)] = {};
  CopyBounded(name, fileName, sizeof(name) - 1);
  return ReadParameterFile(set, name, 0);
}

// Writes a completed copy, so the caller's set stays unchanged. Missing logos are looked for
// first, then the device's current messages and application id take the place of those in the set.
bool DeviceFacade::WriteParameterFile(const ParameterSet* set, const char* fileName) {
  if (set == nullptr) return false;
  std::unique_ptr<ParameterSet> copy(new ParameterSet(*set));
  // A width of 0 means that the set holds no logo. The result of the load is not checked, so the
  // file is written whether or not a logo was found.
  if (copy->userLogo.width == 0) ClicheLogo(copy->userLogo).LoadFile(nullptr);
  if (copy->authenticationLogo[0] == '\0') AuthenticationLogo(*copy).LoadFile(nullptr);
  // The device's message wins over the text in the set whenever its family object exists; without
  // that object the set's own text is written.
  if (family2 != nullptr) CopyBounded(copy->receiptText, family2->message, kFamilyMessageLength);
  if (family3 != nullptr) CopyBounded(copy->voucherText, family3->message, kFamilyMessageLength);
  CopyBounded(copy->applicationId, statusArea.ApplicationIdText, kApplicationIdLength);
  return WriteParameterFileText(copy.get(), fileName);
}

bool DeviceFacade::WriteParameterFileAlias(const ParameterSet* set, const char* fileName) {
  return WriteParameterFile(set, fileName);
}

// Reads the file into a fresh set, takes some of its fields into the device's parameters, and then
// either copies the messages alone or applies the whole set. Returns 1 on success and 0 without
// parameters, on a failed read or on a failed application.
int32_t DeviceFacade::LoadParameterFile(const char* fileName, uint32_t options) {
  if (parameters == nullptr) return 0;
  const bool defaultFile = MeansDefaultFile(fileName);
  std::unique_ptr<ParameterSet> file = FreshSet(parameters->userCnpj);
  // Cleared before the read, so after a failure the flag does not say that the default file is
  // loaded. StoreParameterFile and LoadConfiguredParameterFile both depend on it.
  defaultParameterFile = 0;
  if (!ReadParameterFileText(file.get(), defaultFile ? "" : fileName)) return 0;
  defaultParameterFile = defaultFile ? 1 : 0;
  CopyBounded(parameterFileName, file->fileName, sizeof(parameterFileName) - 1);

  ParameterBlock& own = *parameters;
  // Off line the file's cheque data replaces the device's completely. With a printer connected the
  // payee and town stay, and the layouts are merged bank by bank so that records of a higher rank
  // survive.
  if (printerConnected == 0) {
    CopyField(own.chequePayee, file->chequePayee);
    CopyField(own.chequeTown, file->chequeTown);
    own.chequeLayouts = file->chequeLayouts;
  } else {
    for (int i = 0; i < file->chequeLayouts.count && i < ChequeLayoutTable::kCapacity; ++i)
      StoreReadLayout(&own.chequeLayouts, file->chequeLayouts.records[i]);
  }
  // The SINTEGRA identification runs from its CNPJ to its contact.
  const size_t sintegraStart = offsetof(ParameterBlock, sintegraCnpj);
  // The end is exclusive, so cnpjLegend itself is not copied. A field inserted between the two
  // markers would be copied along with the rest.
  const size_t sintegraEnd = offsetof(ParameterBlock, cnpjLegend);
  // Offsets measured in ParameterBlock are applied to the ParameterSet as well, so these fields
  // must lie at the same place in both. The bytes are copied raw.
  std::memcpy(reinterpret_cast<char*>(&own) + sintegraStart,
              reinterpret_cast<const char*>(file.get()) + sintegraStart, sintegraEnd - sintegraStart);
  own.userLogo = file->userLogo;
  std::memcpy(own.reserved, file->reserved, sizeof(own.reserved));
  CopyField(own.authenticationLogo, file->authenticationLogo);
  CopyField(own.currencySingular, file->currencySingular);
  CopyField(own.currencyPlural, file->currencyPlural);

  // With this option the call ends here without ApplyParameters. The fields copied above have been
  // taken over in either case.
  if ((options & kLoadMessagesOnly) != 0) {
    if (family2 != nullptr) CopyBounded(family2->message, file->receiptText, kFamilyMessageLength);
    if (family3 != nullptr) CopyBounded(family3->message, file->voucherText, kFamilyMessageLength);
    CopyBounded(statusArea.ApplicationIdText, file->applicationId, kApplicationIdLength);
    return 1;
  }
  return ApplyParameters(file.get(), options) ? 1 : 0;
}

// Tries the configured name first, then the default file if it was the one loaded before. The
// reserved name and the absence of any file both count as success, so 0 only ever comes from a
// load that failed.
int32_t DeviceFacade::LoadConfiguredParameterFile(uint32_t options) {
  if (std::strcmp(connection.cfgName, kNoParameterFileName) == 0) return 1;
  if (connection.cfgName[0] != '\0') return LoadParameterFile(connection.cfgName, options);
  if (defaultParameterFile != 0) return LoadParameterFile("", options);
  return 1;
}

// Writes back under the name that LoadParameterFile left behind: the flag selects the default
// file, otherwise the recorded file name is used.
bool DeviceFacade::StoreParameterFile() {
  return StoreParameterFileFromDevice(*this, defaultParameterFile != 0 ? "" : parameterFileName);
}

bool DeviceFacade::ApplyParameters(const ParameterSet* set, uint32_t options) {
  return ApplyParameterSet(*this, set, options);
}

bool DeviceFacade::ApplyParametersAlias(const ParameterSet* set, uint32_t options) {
  return ApplyParameters(set, options);
}

// ---- logo files

bool DeviceFacade::LoadAuthenticationLogoAlias(const char* fileName, AuthenticationLogoRecord* logo) {
  return LoadAuthenticationLogo(fileName, logo);
}

bool DeviceFacade::LoadAuthenticationLogo(const char* fileName, AuthenticationLogoRecord* logo) {
  // The null test short-circuits, so the record is dereferenced only when there is one; a null
  // record simply yields false.
  return logo != nullptr && AuthenticationLogo(*logo).LoadFile(fileName);
}

bool DeviceFacade::LoadClicheLogoAlias(const char* fileName, UserLogoArea* logo) {
  return LoadClicheLogo(fileName, logo);
}

bool DeviceFacade::LoadClicheLogo(const char* fileName, UserLogoArea* logo) {
  return logo != nullptr && ClicheLogo(*logo).LoadFile(fileName);
}

// ---- text files

int16_t DeviceFacade::ImprimeArquivoTexto(const std::string& fileName) {
  return ImprimeArquivoTexto(fileName.c_str());
}

// Sends the file as a series of non-fiscal texts and stops at the first one that fails, returning
// that result. Pieces are cut by byte count, so a line may be spread over two of them. An empty
// file prints nothing and returns 0.
int16_t DeviceFacade::ImprimeArquivoTexto(const char* fileName) {
  if (fileName == nullptr) return kMissingArgument;
  char text[kMessageSize];
  // A missing file gets the same -1 as a failed opening, so both share one error path. The
  // precision .350 in the message keeps a long path within the buffer.
  int32_t file = FileExists(fileName) ? FileOpenRead(fileName) : -1;
  if (file < 0) {
    FormatText(text, sizeof(text), "Arquivo não encontrado: %.350s", fileName);
    return SetError(kCodeFileNotFound, text);
  }
  // The size is taken once, before the loop, so text appended to the file while it prints is not
  // read.
  uint32_t remaining = FileSizeOf(fileName);
  int16_t result = 0;
  char piece[kTextFilePiece + 1];
  while (remaining > 0) {
    // Full pieces are read until less than one remains: a file of two pieces and 10 bytes takes
    // reads of one piece, one piece and 10 bytes.
    uint32_t wanted = remaining < static_cast<uint32_t>(kTextFilePiece) ? remaining : kTextFilePiece;
    int32_t got = FileRead(file, piece, wanted);
    // Zero bytes are a failure too, because remaining says that more must come. Without this test
    // a file that shrank meanwhile would keep the loop running forever.
    if (got <= 0) {
      FormatText(text, sizeof(text), "Falha de leitura no arquivo: %.350s", fileName);
      SetError(kCodeFileReadFailure, text);
      result = kCodeFileReadFailure;
      break;
    }
    // The buffer has one byte more than the largest read, which leaves room for this terminator. A
    // zero byte within the file ends the text of its piece early.
    piece[got] = '\0';
    // Counts what was read, not what was asked for, so a short read is continued in the next
    // round.
    remaining -= static_cast<uint32_t>(got);
    result = ImprimeTextoNaoFiscal(piece);
    // Leaves the loop instead of the method, so that the file is still closed below.
    if (result != 0) break;
  }
  FileClose(file);
  return result;
}

// ---- the sibling library

int16_t DeviceFacade::DVMFDVersao() {
  // This and the following operations pass their arguments on unchanged, with the device in front.
  // No pointer is checked here, so a null reaches the bridge as it came.
  return SiblingDVMFDVersao(*this);
}

int16_t DeviceFacade::ArquivoSINTEGRA(const char* output, const char* periodStart, const char* periodEnd,
                                      const void* identification, int32_t selection, int32_t mode,
                                      const char* listFile, const char* text, int32_t reserved1,
                                      int32_t reserved2, int32_t reserved3) {
  return SiblingArquivoSINTEGRA(*this, output, periodStart, periodEnd, identification, selection, mode,
                                listFile, text, reserved1, reserved2, reserved3);
}

int16_t DeviceFacade::InterromperGeracaoArquivoSINTEGRA() {
  return SiblingInterromperGeracaoArquivoSINTEGRA(*this);
}

int16_t DeviceFacade::CapturarDispositivo(int32_t kind, int32_t options, char* nameBuffer, int32_t bufferSize,
                                          int32_t timeoutMs, int32_t reserved1, int32_t reserved2) {
  return SiblingCapturarDispositivo(*this, kind, options, nameBuffer, bufferSize, timeoutMs, reserved1,
                                    reserved2);
}

int16_t DeviceFacade::ReproduzirFitaDetalhe(const char* image, const char* output, const char* start,
                                            const char* end, int32_t flags, int32_t reserved1,
                                            int32_t reserved2) {
  return SiblingReproduzirFitaDetalhe(*this, image, output, start, end, flags, reserved1, reserved2);
}

int16_t DeviceFacade::ExtrairInformacoesECF(const char* fileName, char* buffer, int32_t bufferSize) {
  return SiblingExtrairInformacoesECF(*this, fileName, buffer, bufferSize);
}

int16_t DeviceFacade::ReproduzirLeituraMemoriaFiscal(const char* image, const char* output, const char* first,
                                                     const char* last, int32_t kind, int32_t flags,
                                                     int32_t reserved1, int32_t reserved2) {
  return SiblingReproduzirLeituraMemoriaFiscal(*this, image, output, first, last, kind, flags, reserved1,
                                               reserved2);
}

int16_t DeviceFacade::TabelaMercadoriasServicos(const char* destination, const char* rangeStart,
                                                const char* rangeEnd, int32_t options, int32_t reserved1,
                                                int32_t reserved2) {
  return SiblingTabelaMercadoriasServicos(*this, destination, rangeStart, rangeEnd, options, reserved1,
                                          reserved2);
}

int16_t DeviceFacade::ArquivoEletronicoCOTEPE(const char* input1, const char* input2, const char* output,
                                              const char* rangeStart, const char* rangeEnd, int32_t options) {
  return SiblingArquivoEletronicoCOTEPE(*this, input1, input2, output, rangeStart, rangeEnd, options);
}

int16_t DeviceFacade::ArquivoSPED(const char* detailImage, const char* output, const char* rangeStart,
                                  const char* rangeEnd, const void* spedParameters, int32_t parameterSize,
                                  int32_t options, int32_t reserved1, int32_t reserved2) {
  return SiblingArquivoSPED(*this, detailImage, output, rangeStart, rangeEnd, spedParameters, parameterSize,
                            options, reserved1, reserved2);
}
