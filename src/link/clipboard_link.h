// ClipboardLink: the remote transport that exchanges text frames with the serving instance
// through the clipboard (transport mode 1). This library puts each command's text frame on the
// clipboard as plain text; the serving instance answers with text in the library's own
// registered format "DUVRAC". A reply is taken once: the clipboard is emptied after it is read.
#pragma once
#include <string>

#include "link/remote_link_base.h"

class ClipboardLink : public RemoteLinkBase {
 public:
  static constexpr int32_t kLongestText = 5120;

  bool Open() override;

  // Puts the text and "\r\n\r\n" on the clipboard under the format: 1, or -1 (a text over 5120
  // characters, no clipboard after 40 tries, a failed allocation), -3 (not emptied).
  int32_t PutText(const char* text, uint32_t format);
  // Whether the clipboard holds the format (a plain format only when it stands before the text
  // formats).
  bool HasFormat(uint32_t format);
  // Takes a text of the format: its length; 0 when there is none; -1 when cut to the output;
  // -2 for an empty one (the output a blank); -3 when it is not a reply (replyMode) or not a
  // command; -4 for a reply without '}'. A refused text stays on the clipboard.
  int32_t GetText(bool replyMode, uint32_t format, char* output, int32_t size);

 protected:
  int32_t SendStep(const uint8_t* frame, int32_t length) override;
  int32_t ReceiveStep(uint8_t* output, int32_t size) override;

 private:
  bool OpenWithRetries();
};
