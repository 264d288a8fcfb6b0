// FileLink: opening only; the shared-file exchange is still to be written.
#include "link/file_link.h"

bool FileLink::Open() {
  open = 1;
  return true;
}
