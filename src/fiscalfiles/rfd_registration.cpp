// The registration of the application for the RFD file, its file and its form.
#include "fiscalfiles/rfd_registration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/files.h"
#include "platform/modal_dialog.h"
#include "platform/version_info.h"
#include "settings/settings.h"
#include "support/api_log.h"
#include "support/file_wrappers.h"
#include "support/message_box.h"
#include "support/text_helpers.h"

namespace {

// The stored record's scrambling and the seed of its check value are a format that stored files
// rely on, not a protection: anyone can undo them. They stay as they are so that files written
// before are read back.
constexpr uint32_t kRegistrationCheckSeed = 0x0E00;
constexpr uint8_t kScrambleStart = 0x5A;
constexpr uint8_t kScrambleStep = 0x1D;

constexpr int kDialogId = 105;
constexpr int kIconId = 102;
constexpr const char* kCaption = "ERRO CADASTRO";

// The form's edit items, their widths and whether the field keeps only its leading digits.
struct FormField {
  int item;
  // Reached by byte offset, so one loop serves the whole form. Each target array must hold width +
  // 1 characters, because the form read asks for that many bytes.
  size_t offset;  // of the field in RfdRegistration
  int width;
  bool digits;
};

const FormField kFormFields[] = {
    {1000, offsetof(RfdRegistration, orderNumber), 2, true},
    {1001, offsetof(RfdRegistration, appVersion), 10, false},
    {1002, offsetof(RfdRegistration, appName), 40, false},
    {1004, offsetof(RfdRegistration, appData), 84, false},
    {1006, offsetof(RfdRegistration, developerId), 14, true},
    {1007, offsetof(RfdRegistration, developerIe), 14, true},
    {1008, offsetof(RfdRegistration, developerIm), 14, true},
    {1009, offsetof(RfdRegistration, softwareHouse), 40, false},
    {1010, offsetof(RfdRegistration, changeCoo), 6, true},
    {1011, offsetof(RfdRegistration, fabricationNumber), 9, false},
};
constexpr int kFabricationItem = 1011;

// Pure pointer arithmetic on the record: the offset must come from offsetof on a char array of
// RfdRegistration, since nothing here checks it.
char* FieldOf(RfdRegistration* r, const FormField& f) {
  return reinterpret_cast<char*>(r) + f.offset;
}

// The target needs width + 1 bytes. The source may lack a NUL as long as width characters can be
// read, which is how fields are cut out of the middle of the plain record.
void CopyField(char* target, const char* source, size_t width) {
  size_t n = 0;
  while (n < width && source[n] != '\0') {
    target[n] = source[n];
    ++n;
  }
  target[n] = '\0';
}

void Box(const char* text, const char* caption) {
  ShowMessageBox(0, text, caption, platform::kMbIconStop);
}

// The five fields a registration must have, each tested blank when formatted to its width.
bool RequiredFieldEmpty(const RfdRegistration& r) {
  // An empty string counts as blank too, because the inner loop then never runs. The other fields,
  // such as appData or changeCoo, may stay empty without stopping a registration.
  const char* required[] = {r.appVersion, r.appName, r.developerId, r.developerIe, r.softwareHouse};
  for (const char* field : required) {
    bool blank = true;
    for (const char* p = field; *p != '\0'; ++p) {
      if (*p != ' ') blank = false;
    }
    if (blank) return true;
  }
  return false;
}

bool DialogSilenced() {
  const WindowSwitches& w = Settings().windows;
  return w.windowSwitch1 == 0 && w.windowSwitch2 == 0 && w.silentMode == 1;
}

void InitForm(void* context, platform::WindowHandle dialog) {
  auto* r = static_cast<RfdRegistration*>(context);
  std::string name, version;
  platform::ReadProductVersion("", &name, &version);
  char caption[160];
  std::snprintf(caption, sizeof caption, "IDENTIFICAÇÃO DO APLICATIVO - %s %s", name.c_str(),
                version.c_str());
  platform::SetModalDialogCaption(dialog, caption);
  for (const FormField& f : kFormFields) {
    // The limit keeps typed text within the width that FormCommand later reads back into the same
    // field.
    platform::LimitModalDialogItem(dialog, f.item, f.width);
    platform::SetModalDialogItemText(dialog, f.item, FieldOf(r, f));
  }
  platform::FocusModalDialogItem(dialog, kFabricationItem);
}

// OK overwrites the caller's record in place and ends with 1; Cancel ends with 0 and leaves the
// record as it was.
void FormCommand(void* context, platform::WindowHandle dialog, int command) {
  auto* r = static_cast<RfdRegistration*>(context);
  if (command == platform::kIdOk) {
    for (const FormField& f : kFormFields) {
      char* field = FieldOf(r, f);
      // Emptied first, so the field is still a valid empty string if the read puts nothing in it.
      field[0] = '\0';
      platform::ModalDialogItemText(dialog, f.item, field, f.width + 1);
      if (f.digits) KeepDigits(field);
    }
    // The order number is kept as the E00 record writes it, whichever way it came in.
    char order[3];
    // Goes through a separate buffer because RightAlignZeroFill writes its zeros before it copies
    // the text; working in place would overwrite the digits. "7" becomes "07".
    RightAlignZeroFill(order, r->orderNumber, 2);
    std::memcpy(r->orderNumber, order, sizeof order);
    // Eight characters: a fabrication number without the identification letter.
    if (std::strlen(r->fabricationNumber) == 8) std::strcat(r->fabricationNumber, " ");
    platform::EndModalDialog(dialog, 1);
  } else if (command == platform::kIdCancel) {
    platform::EndModalDialog(dialog, 0);
  }
}

}  // namespace

// With width 6, "123" gives n = 3, so three zeros are set and the text follows: "000123". A null
// text is handled as an empty one. Output and text must not overlap.
void RightAlignZeroFill(char* output, const char* text, int width) {
  const char* t = text != nullptr ? text : "";
  const int n = static_cast<int>(strnlen(t, static_cast<size_t>(width)));
  std::memset(output, '0', static_cast<size_t>(width - n));
  std::memcpy(output + (width - n), t, static_cast<size_t>(n));
  output[width] = '\0';
}

// Works in place and keeps only the leading run: "12A4" becomes "12", and a text starting with a
// non-digit becomes empty.
void KeepDigits(char* text) {
  if (text == nullptr) return;
  char* p = text;
  while (*p >= '0' && *p <= '9') ++p;
  *p = '\0';
}

// Every text has equal width and precision, so it is both padded and cut, and the columns stay
// fixed: 2+10+40+84+3*14+40+6+9+1+1 = 235. The class letter and flag come from the arguments, not
// from the ones held in r. A changed width must also be changed in ParseRegistrationRecord.
void FormatRegistrationRecord(const RfdRegistration& r, uint8_t classLetter, bool olderModel, char* plain) {
  char order[3], developer[15], ie[15], im[15], coo[7];
  RightAlignZeroFill(order, r.orderNumber, 2);
  RightAlignZeroFill(developer, r.developerId, 14);
  RightAlignZeroFill(ie, r.developerIe, 14);
  RightAlignZeroFill(im, r.developerIm, 14);
  RightAlignZeroFill(coo, r.changeCoo, 6);
  std::snprintf(plain, kRegistrationPlainLength + 1,
                "%-2.2s%-10.10s%-40.40s%-84.84s%14.14s%14.14s%14.14s%-40.40s%6.6s%-9.9s%c%c", order,
                r.appVersion, r.appName, r.appData, developer, ie, im, r.softwareHouse, coo,
                r.fabricationNumber, static_cast<char>(classLetter), olderModel ? '1' : '0');
}

// The offsets are the running sums of the widths in FormatRegistrationRecord, for example 136 +
// 3*14 = 178 for softwareHouse. Padding blanks are kept in the fields, which is why
// RequiredFieldEmpty looks for blanks and not just for an empty string.
void ParseRegistrationRecord(const char* plain, RfdRegistration* r) {
  std::memset(r, 0, sizeof *r);
  CopyField(r->orderNumber, plain, 2);
  CopyField(r->appVersion, plain + 2, 10);
  CopyField(r->appName, plain + 12, 40);
  CopyField(r->appData, plain + 52, 84);
  CopyField(r->developerId, plain + 136, 14);
  CopyField(r->developerIe, plain + 150, 14);
  CopyField(r->developerIm, plain + 164, 14);
  CopyField(r->softwareHouse, plain + 178, 40);
  CopyField(r->changeCoo, plain + 218, 6);
  CopyField(r->fabricationNumber, plain + 224, 9);
  r->classLetter = static_cast<uint8_t>(plain[233]);
  // Anything but '0' reads as an older model; the formatter writes only '0' or '1'.
  r->olderModel = plain[234] != '0';
}

void ScrambleRegistration(int mode, uint8_t* output, const uint8_t* input, size_t length) {
  if (output == nullptr || input == nullptr || length < 10) return;
  // Each byte is mixed with a running key and its neighbour before it, so that one changed
  // byte changes the rest of the record.
  uint8_t key = kScrambleStart;
  uint8_t previous = 0;
  for (size_t i = 0; i < length; ++i) {
    if (mode == 1) {
      // Traced for "01": 0x30 ^ 0x5A = 0x6A is stored, then the key is 0x77 and (0x31 ^ 0x77) +
      // 0x6A = 0xB0. Restoring gives (0xB0 - 0x6A) ^ 0x77 = 0x31.
      output[i] = static_cast<uint8_t>((input[i] ^ key) + previous);
      previous = output[i];
    } else {
      output[i] = static_cast<uint8_t>((input[i] - previous) ^ key);
      // Both modes chain on the scrambled byte, here the input. It is read after output[i] was
      // written, so restoring needs separate buffers.
      previous = input[i];
    }
    // The key depends on the position alone, never on the data, so both modes run through the same
    // sequence: 0x5A, 0x77, 0x95 and so on, wrapping at 8 bits.
    key = static_cast<uint8_t>(key + kScrambleStep + (i & 7));
  }
}

// Computed over the plain text, so a reader has to restore the record before it can compare. No
// length is passed; both callers hand over a NUL-terminated record.
uint16_t RegistrationCheckValue(const char* plain) {
  return RecordCheckValue(plain, kRegistrationCheckSeed);
}

bool SaveRegistrationFile(const char* path, const RfdRegistration& r, uint8_t classLetter, bool olderModel) {
  char plain[kRegistrationPlainLength + 1];
  FormatRegistrationRecord(r, classLetter, olderModel, plain);
  uint8_t image[kRegistrationFileLength];
  ScrambleRegistration(1, image, reinterpret_cast<const uint8_t*>(plain), kRegistrationPlainLength);
  const uint16_t check = RegistrationCheckValue(plain);
  // Low byte first, as ReadRegistrationFile puts it together again: 0x1234 is stored as 0x34,
  // 0x12.
  image[235] = static_cast<uint8_t>(check & 0xFF);
  image[236] = static_cast<uint8_t>(check >> 8);
  // The whole image is ready before the old file is replaced.
  const int32_t h = FileReplace(path);
  if (h < 0) return false;
  const bool written = FileWriteBytes(h, image, sizeof image) == static_cast<int32_t>(sizeof image);
  // Closed even after a short write, so the handle is released on either outcome.
  const bool closed = FileClose(h) == 0;
  return written && closed;
}

int32_t ReadRegistrationFile(const char* path, RfdRegistration* r) {
  const int32_t h = FileOpenRead(path);
  if (h < 0) return 0;
  // Zeroed so that a short read still leaves defined bytes to restore; the length test below then
  // rejects it.
  uint8_t image[kRegistrationFileLength] = {};
  const int32_t got = FileRead(h, image, sizeof image);
  FileClose(h);
  char plain[kRegistrationPlainLength + 1];
  ScrambleRegistration(0, reinterpret_cast<uint8_t*>(plain), image, kRegistrationPlainLength);
  plain[kRegistrationPlainLength] = '\0';
  const uint16_t stored = static_cast<uint16_t>(image[235] | (image[236] << 8));
  if (got != static_cast<int32_t>(sizeof image) || RegistrationCheckValue(plain) != stored) return -1;
  ParseRegistrationRecord(plain, r);
  // Only the first 237 bytes were read, so a longer file with a good record still fills r and is
  // reported as -2.
  return FileSizeOf(path) != kRegistrationFileLength ? -2 : 1;
}

int32_t RunRegistrationDialog(RfdRegistration* r) {
  // The form is suppressed only when both window switches are 0 and silent mode is 1.
  // LoadRegistration takes the -1 as a refusal.
  if (DialogSilenced()) {
    WriteLogLine("IDENTIFICAÇÃO DO APLICATIVO: janela desabilitada");
    return -1;
  }
  return platform::RunModalResourceDialog(kDialogId, kIconId, &InitForm, &FormCommand, r);
}

// Here -1 is a success (entered and saved) and 0 the failure, so callers must not treat negative
// results as errors.
int32_t LoadRegistration(bool ask) {
  RfdState& state = TheRfdState();
  RfdRegistration& r = state.registration;
  std::memset(&r, 0, sizeof r);
  r.classLetter = kNoModelClass;
  const RfdPathSet& paths = RfdPaths();
  MakeRfdDirectory(paths.directory);

  int32_t read = 0;
  if (FileExists(paths.registrationPresetFile)) {
    // A preset file takes precedence over the stored registration and always goes past the
    // operator, even when it reads correctly.
    ask = true;
    read = ReadRegistrationFile(paths.registrationPresetFile, &r);
  } else {
    read = ReadRegistrationFile(paths.registrationFile, &r);
  }
  if (read == 0) {
    Box("Campos do cadastro nao preenchidos!", kCaption);
    ask = true;
  } else if (read == -1) {
    std::memset(&r, 0, sizeof r);
    r.classLetter = kNoModelClass;
    Box("ARQUIVO DE CADASTRO E00 INVALIDO", kCaption);
    ask = true;
  } else if (read == -2) {
    // The fields read are kept in this case, so the form opens already filled with them.
    Box("EXTENSAO DO ARQUIVO E00 INVALIDO", kCaption);
    ask = true;
  }
  if (ask) Box("Se nao tiver RFD, informe \r\n \"RFD=N\" no arquivo VELTRANOX.INI", "FALTA CADASTRO");

  for (;;) {
    // The first pass skips the form when nothing asked for it. An empty required field turns ask
    // on, so the form then returns until the fields are filled or the operator cancels; a
    // suppressed form ends the loop with 0.
    if (ask && RunRegistrationDialog(&r) < 1) return 0;
    if (RequiredFieldEmpty(r)) {
      Box("Ha'  campos do cadastro vazios", kCaption);
      ask = true;
      continue;
    }
    if (!ask) return 1;
    break;
  }
  // The model class and flag saved are those of the RFD state, not those read from the file; r
  // takes them over only once the save has succeeded.
  if (!SaveRegistrationFile(paths.registrationFile, r, state.modelClass, state.olderModel)) return 0;
  r.classLetter = state.modelClass;
  r.olderModel = state.olderModel;
  // Deleted only after a successful save: a failed one leaves the preset for the next attempt, and
  // a preset left behind would bring the form up again at each load.
  platform::FileDelete(paths.registrationPresetFile);
  return -1;
}

void MakeRfdDirectory(const char* path) {
  if (path == nullptr) return;
  // One byte more than kRfdPathSize: up to kRfdPathSize - 1 characters, the added backslash and
  // the NUL.
  char copy[kRfdPathSize + 1];
  CopyField(copy, path, kRfdPathSize - 1);
  const size_t n = std::strlen(copy);
  // "C:\" has 3 characters and is left alone, while "C:\RFD" becomes "C:\RFD\". The length test
  // also keeps copy[n - 1] from being read for an empty path.
  if (n > 3 && copy[n - 1] != '\\') {
    copy[n] = '\\';
    copy[n + 1] = '\0';
  }
  CreatePathDirectories(copy);
}
