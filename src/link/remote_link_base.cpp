// RemoteLinkBase: the shared directory of the remote transports.
#include "link/remote_link_base.h"

#include <cstring>

#include "support/text_helpers.h"

void RemoteLinkBase::SetWorkPath(const char* path) {
  CopySized(workPath, sizeof workPath, path);
  const size_t n = std::strlen(workPath);
  if (n > 0 && (workPath[n - 1] == '\\' || workPath[n - 1] == '/')) workPath[n - 1] = '\0';
}
