// ClipboardLink: the remote transport that exchanges text frames with the serving instance
// through the clipboard (transport mode 1). Its exchange is not built yet: it is the selector's
// clipboard backend, and it does not open.
#pragma once
#include "link/remote_link_base.h"

class ClipboardLink : public RemoteLinkBase {
 public:
  // False, the transport left closed: there is no clipboard exchange yet.
  bool Open() override;
};
