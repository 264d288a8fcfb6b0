// Modal dialogs on Win32: DialogBoxParam with the library's resources and no owner window.
#include "platform/modal_dialog.h"

#include <windows.h>

#include "platform/win32/library_module.h"

namespace platform {

namespace {

// Runs a dialog from the library's resources, centred on the screen, and passes its events to two
// caller-supplied functions. Those functions and their context travel in one record, handed over
// as the creation parameter and then kept in the dialog's DWLP_USER slot for later messages. OK,
// Cancel and the close box only reach the command function; the dialog stays up until
// EndModalDialog is called, whose result becomes the return value of RunModalResourceDialog.
struct ModalData {
  ModalDialogInit init;
  ModalDialogCommand command;
  void* context;
  int iconId;
};

HWND Hwnd(WindowHandle w) {
  return reinterpret_cast<HWND>(w);
}
WindowHandle Handle(HWND w) {
  return reinterpret_cast<WindowHandle>(w);
}

INT_PTR CALLBACK ModalDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* data = reinterpret_cast<ModalData*>(lParam);
      // Stored before the init function runs, since filling in controls can already send
      // WM_COMMAND back to this procedure.
      SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(data));
      HICON icon = LoadIconA(LibraryModule(), MAKEINTRESOURCEA(data->iconId));
      if (icon != nullptr) {
        SendMessageA(dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageA(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
      }
      RECT rect;
      GetWindowRect(dialog, &rect);
      const int width = rect.right - rect.left;
      const int height = rect.bottom - rect.top;
      // Half of what the window leaves free goes on each side: 400 wide on a 1920 screen starts at
      // 760. SWP_NOSIZE makes the two zero sizes ignored.
      SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      if (data->init != nullptr) data->init(data->context, Handle(dialog));
      return FALSE;  // the init step placed the focus
    }
    case WM_COMMAND: {
      auto* data = reinterpret_cast<ModalData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      const int command = LOWORD(wParam);
      // Edit and list controls send WM_COMMAND as well; the BN_CLICKED test keeps their
      // notifications away from the command function.
      if (data != nullptr && data->command != nullptr && HIWORD(wParam) == BN_CLICKED &&
          (command == IDOK || command == IDCANCEL)) {
        data->command(data->context, Handle(dialog), command);
      }
      return TRUE;
    }
    case WM_CLOSE: {
      auto* data = reinterpret_cast<ModalData*>(GetWindowLongPtrA(dialog, DWLP_USER));
      if (data != nullptr && data->command != nullptr) data->command(data->context, Handle(dialog), IDCANCEL);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

int RunModalResourceDialog(int dialogId, int iconId, ModalDialogInit init, ModalDialogCommand command,
                           void* context) {
  // A local is enough because DialogBoxParamA returns only after the dialog has ended.
  ModalData data{init, command, context, iconId};
  const INT_PTR result = DialogBoxParamA(LibraryModule(), MAKEINTRESOURCEA(dialogId), nullptr,
                                         &ModalDialogProc, reinterpret_cast<LPARAM>(&data));
  // This is the value given to EndDialog, or -1 when the dialog could not be created.
  return static_cast<int>(result);
}

void EndModalDialog(WindowHandle dialog, int result) {
  if (dialog != 0) EndDialog(Hwnd(dialog), result);
}

int ModalDialogItemText(WindowHandle dialog, int item, char* text, int size) {
  if (text == nullptr || size <= 0) return 0;
  // Emptied before the handle is tested, so a zero handle also leaves a terminated text.
  text[0] = '\0';
  if (dialog == 0) return 0;
  return static_cast<int>(GetDlgItemTextA(Hwnd(dialog), item, text, size));
}

void SetModalDialogItemText(WindowHandle dialog, int item, const char* text) {
  if (dialog != 0) SetDlgItemTextA(Hwnd(dialog), item, text != nullptr ? text : "");
}

void LimitModalDialogItem(WindowHandle dialog, int item, int characters) {
  // The limit applies to what the user types; text set by SetModalDialogItemText can be longer.
  if (dialog != 0) SendDlgItemMessageA(Hwnd(dialog), item, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void SetModalDialogCaption(WindowHandle dialog, const char* text) {
  if (dialog != 0) SetWindowTextA(Hwnd(dialog), text != nullptr ? text : "");
}

void FocusModalDialogItem(WindowHandle dialog, int item) {
  if (dialog != 0) SetFocus(GetDlgItem(Hwnd(dialog), item));
}

}  // namespace platform
