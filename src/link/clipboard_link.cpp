// ClipboardLink: the clipboard backend, which does not open until its exchange is written.
#include "link/clipboard_link.h"

bool ClipboardLink::Open() {
  open = 0;
  return false;
}
