// RemoteLinkBase: the shared directory of the remote transports.
#include "link/remote_link_base.h"

void RemoteLinkBase::SetWorkPath(const char* path) {
  int n = 0;
  if (path != nullptr)
    while (n < kRemoteWorkPathSize - 1 && path[n] != '\0') {
      workPath[n] = path[n];
      ++n;
    }
  workPath[n] = '\0';
  if (n > 0 && (workPath[n - 1] == '\\' || workPath[n - 1] == '/')) workPath[n - 1] = '\0';
}
