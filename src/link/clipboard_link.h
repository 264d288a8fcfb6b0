// ClipboardLink: the remote transport that exchanges text frames with the serving instance
// through the clipboard (transport mode 1). Its exchange is not built yet: it is the selector's
// clipboard backend, and it does not open.
#pragma once
#include "link/remote_link_base.h"

class ClipboardLink : public RemoteLinkBase {
 public:
  // False, the transport left closed: there is no clipboard exchange yet.
  bool Open() override;

 protected:
  int32_t SendStep(const uint8_t*, int32_t) override { return -1; }
  int32_t ReceiveStep(uint8_t*, int32_t) override { return -1; }
};
