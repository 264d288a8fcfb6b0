// FileLink: the remote transport that exchanges text frames with the serving instance through
// files in the shared directory (transport mode 2). Its exchange is not built yet: it is the
// selector's shared-file backend, and it does not open.
#pragma once
#include "link/remote_link_base.h"

class FileLink : public RemoteLinkBase {
 public:
  // False, the transport left closed: it touches no file and there is no exchange yet.
  bool Open() override;
};
