// ClipboardLink: the remote transport that exchanges text frames with the serving instance
// through the clipboard (transport mode 1). The exchange itself is not built yet: the class
// exists so that the link selector can hold and open it.
#pragma once
#include "link/remote_link_base.h"

class ClipboardLink : public RemoteLinkBase {
 public:
  // Marks the transport open and answers true; it sends and receives nothing yet.
  bool Open();
};
