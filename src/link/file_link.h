// FileLink: the remote transport that exchanges text frames with the serving instance through
// files in the shared directory (transport mode 2). The exchange itself is not built yet: the
// class exists so that the link selector can hold and open it.
#pragma once
#include "link/remote_link_base.h"

class FileLink : public RemoteLinkBase {
 public:
  // Marks the transport open and answers true; it touches no file yet.
  bool Open();
};
