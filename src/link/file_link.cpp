// FileLink: the shared-file backend, which does not open until its exchange is written.
#include "link/file_link.h"

bool FileLink::Open() {
  open = 0;
  return false;
}
