/* Resource ids of the library, shared by the resource script and the code. */
#ifndef TAVIN_RESOURCE_IDS_H
#define TAVIN_RESOURCE_IDS_H

/* Dialog templates. */
#define IDD_DIALOG_SHOW 1000
#define IDD_DIALOG_SCAN 1001
#define IDD_DIALOG_ORDERID 1003

/* Controls. */
#define IDC_SHOW_TEXT 1000
#define IDC_SCAN_CODE 1001
#define IDC_ORDERID_EDIT 1008
#define IDC_SHOW_PICTURE 1013
#define IDC_ORDERID_PROMPT 1020

/* The progress dialog's spinner, a resource of type "GIF". */
#define IDR_GIF_SPINNER 1005

/* "Windows 通信端口初始化失败。", shown when sockets cannot be started. */
#define IDS_SOCKETS_FAILED 101

#endif
