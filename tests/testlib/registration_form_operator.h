// The operator of the RFD registration form (dialog 105) under Windows, for the tests that let
// the library show it: the visible dialogs of this process are looked at from a thread of its
// own; each notice shown before the form (the registration missing) is acknowledged with its
// OK, then the form's fields are typed and its OK button pressed. Without a form in the time
// given, whatever waits is closed, so that the test ends.
#pragma once
#include <vector>

namespace testlib {

// A field of the form (its dialog item) and the text typed into it.
struct FormField {
  int item;
  const char* text;
};

}  // namespace testlib

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

namespace testlib {

class RegistrationFormOperator {
 public:
  // The fields typed into the form; the form looked for during waitMs.
  explicit RegistrationFormOperator(std::vector<FormField> fields, int waitMs = 10000)
      : fields_(std::move(fields)), waitMs_(waitMs) {}

  std::atomic<bool> typed{false};
  std::string caption;  // the form's caption
  std::string notice;   // the captions of the notices acknowledged, each followed by ';'

  void Run() {
    HWND form = nullptr;
    HWND acknowledged = nullptr;
    for (int waited = 0; waited < waitMs_ && form == nullptr; waited += 20) {
      Found found;
      EnumWindows(&Look, reinterpret_cast<LPARAM>(&found));
      // The notices shown before the form, each acknowledged with its OK.
      if (found.notice != nullptr && found.notice != acknowledged) {
        notice += found.noticeCaption + ";";
        acknowledged = found.notice;
        PostMessageA(found.notice, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
      form = found.form;
      if (form == nullptr) Sleep(20);
    }
    if (form == nullptr) {
      for (int i = 0; i < 20; ++i) {
        Found found;
        EnumWindows(&Look, reinterpret_cast<LPARAM>(&found));
        if (found.notice != nullptr) PostMessageA(found.notice, WM_CLOSE, 0, 0);
        Sleep(50);
      }
      return;
    }
    Sleep(100);
    char text[160] = "";
    GetWindowTextA(form, text, sizeof text);
    caption = text;
    for (const FormField& f : fields_) SetDlgItemTextA(form, f.item, f.text);
    typed = true;
    PostMessageA(form, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(form, IDOK)));
  }

 private:
  struct Found {
    HWND form = nullptr;
    HWND notice = nullptr;
    std::string noticeCaption;
  };

  static BOOL CALLBACK Look(HWND window, LPARAM context) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    if (process != GetCurrentProcessId() || std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window))
      return TRUE;
    char text[32] = "";
    GetWindowTextA(window, text, sizeof text);
    auto* found = reinterpret_cast<Found*>(context);
    // The form once its caption is set (the last step before it waits for the operator).
    if (std::strncmp(text, "IDENTIFICA", 10) == 0) {
      found->form = window;
    } else {
      found->notice = window;
      found->noticeCaption = text;
    }
    return TRUE;
  }

  std::vector<FormField> fields_;
  int waitMs_;
};

}  // namespace testlib
#endif
