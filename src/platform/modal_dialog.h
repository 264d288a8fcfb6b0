// Modal dialogs of the library's resources (the application registration form): shown without
// an owner window, run on the calling thread until the dialog ends. On POSIX no window exists:
// a dialog is answered from a script file placed in the file root ("\VELTECF\DIALOG<id>.TXT",
// lines "<item>=<text>" that fill the dialog's items and one "command=<n>" line that presses
// the button n); the file is consumed by the dialog it answers, and without one the dialog
// cannot be shown.
#pragma once
#include <cstdint>

#include "platform/ui.h"

namespace platform {

using ModalDialogInit = void (*)(void* context, WindowHandle dialog);
using ModalDialogCommand = void (*)(void* context, WindowHandle dialog, int command);

// Shows the dialog with the icon of the resources and runs it: init when it opens, command for
// every button (and 2 when it is closed); the result that EndModalDialog gave, -1 when the
// dialog cannot be shown.
int RunModalResourceDialog(int dialogId, int iconId, ModalDialogInit init, ModalDialogCommand command,
                           void* context);
void EndModalDialog(WindowHandle dialog, int result);
// The dialog's item texts: read with at most size - 1 characters (its length), and set.
int ModalDialogItemText(WindowHandle dialog, int item, char* text, int size);
void SetModalDialogItemText(WindowHandle dialog, int item, const char* text);
// Limits the characters an edit item accepts.
void LimitModalDialogItem(WindowHandle dialog, int item, int characters);
void SetModalDialogCaption(WindowHandle dialog, const char* text);
void FocusModalDialogItem(WindowHandle dialog, int item);

}  // namespace platform
