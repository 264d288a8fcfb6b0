// The texts of the printer's and the library's error codes (ErrorText), and the recording of an
// error found by the library itself as if the printer had refused the command with it.
#pragma once
#include <cstdint>
#include <memory>

#include "support/library_codes.h"

class CommandBase;

// Codes 0 to 317: printer conditions and library states; an entry may be replaced at run time.
constexpr int kConditionCodeCount = 318;
// A custom text keeps at most 398 characters.
constexpr int kCustomTextSize = 399;
// Room of the technical-assistance message.
constexpr int kErrorTextBufferSize = 128;

struct ConditionText {
  int16_t code;
  const char* text;
};
// The codes of 0..317 that have a text, in ascending order; the others have the empty text.
extern const ConditionText kConditionTexts[];
extern const int kConditionTextCount;

// What recording a library error needs of the device object; the device object implements it.
class ErrorReplyHost {
 public:
  virtual ~ErrorReplyHost() = default;
  virtual bool IsPrinterConnected() const = 0;
  // The calling application's text-encoding name (charCode; may be empty, never null).
  virtual const char* TextEncodingName() const = 0;
  virtual CommandBase* LinkA() const = 0;
  virtual CommandBase* LinkB() const = 0;
  // The context the driver uses for the next command.
  virtual CommandBase* CurrentLink() const = 0;
  // True when the first user hook (replyHook) is set.
  virtual bool HasReplyHook() const = 0;
  // Stores the fields of a refusal in the device's reply area: ReplySign '-', ReplyCommand and
  // the command's short name behind it, ReplyData the empty text, PrinterCode.
  virtual void StoreRefusalReply(uint16_t command, const char* shortName, uint16_t code) = 0;
  virtual void CallUserHook(const char* reply, int32_t length) = 0;
};

class ErrorTexts {
 public:
  ErrorTexts();
  ErrorTexts(const ErrorTexts&) = delete;
  ErrorTexts& operator=(const ErrorTexts&) = delete;

  // The text of a code: the fixed text of a library code (LibraryCodeText); the empty text for
  // negative codes and codes from 318 up; the (possibly replaced) text of 0..317; else, for a code
  // of the printer error table, the technical-assistance message in errorTextBuffer (valid until
  // the next such call).
  const char* ErrorText(int16_t code);
  // Gives code 0..317 a text of its own (a copy, at most 398 characters) for every later
  // ErrorText; an empty text or another code changes nothing.
  void ReplaceText(int16_t code, const char* text);

  // Records a library error in the context as if the printer had refused the command with the
  // code: status code and text, the context no longer awaiting a reply, a synthetic reply in
  // its reply area, the device's reply fields and user hooks. Code 0 changes nothing. A text
  // given with a code 0..317 replaces that code's text. Returns the code.
  int16_t SetCommandError(ErrorReplyHost& device, CommandBase* context, int16_t code, const char* text);
  // SetCommandError on the device's current link.
  int16_t SetError(ErrorReplyHost& device, int16_t code, const char* text);

  char errorTextBuffer[kErrorTextBufferSize];

 private:
  struct CustomText {
    char text[kCustomTextSize];
  };
  const char* texts_[kConditionCodeCount];
  std::unique_ptr<CustomText[]> custom_;
};
