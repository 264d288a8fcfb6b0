// Ids of the library's own resources (veltecf.rc): the icon of its windows, the capture notice
// dialog with its two text lines and the Cancel button, and the two document-capture dialogs.
#pragma once

#define IDI_VELTECF 102
#define IDD_CAPTURE_NOTICE 106
#define IDC_NOTICE_MESSAGE 1005
#define IDC_NOTICE_SECOND_LINE 1006
#define IDD_CAPTURE_PROGRESS 101
#define IDC_CAPTURE_TITLE 1005
#define IDC_CAPTURE_PROGRESS 1006
#define IDC_CAPTURE_BLANK 1007
#define IDD_CAPTURE_REPORT 104
#define IDC_CAPTURE_STATE 1023
#define IDC_CAPTURE_FILE 1024
#define IDC_CAPTURE_TEXT 1008
#define IDD_REGISTRATION 105
#define IDC_REG_ORDER 1000
#define IDC_REG_VERSION 1001
#define IDC_REG_NAME 1002
#define IDC_REG_DATA 1004
#define IDC_REG_DEVELOPER 1006
#define IDC_REG_IE 1007
#define IDC_REG_IM 1008
#define IDC_REG_SOFTWARE_HOUSE 1009
#define IDC_REG_CHANGE_COO 1010
#define IDC_REG_FABRICATION 1011
