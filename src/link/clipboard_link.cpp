// ClipboardLink: opening only; the clipboard exchange is still to be written.
#include "link/clipboard_link.h"

bool ClipboardLink::Open() {
  open = 1;
  return true;
}
