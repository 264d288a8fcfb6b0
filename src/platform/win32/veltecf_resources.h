// Ids of the library's own resources (veltecf.rc): the icon of its windows and the capture
// notice dialog with its two text lines and the Cancel button.
#pragma once

#define IDI_VELTECF 102
#define IDD_CAPTURE_NOTICE 106
#define IDC_NOTICE_MESSAGE 1005
#define IDC_NOTICE_SECOND_LINE 1006
