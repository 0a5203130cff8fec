#include "entry/startup.h"

#include "core/log.h"
#include "core/operator_message.h"
#include "core/trans_record.h"
#include "platform/libraries.h"
#include "platform/message_box.h"
#include "platform/socket.h"
#include "resource_ids.h"

bool EnsureStartedUp() {
    const int error = PlatformSocketsStartup();
    if (error == 0) return true;
    WRITE_LOG("WSAStartup() Failed:%d", error);
    char text[256];
    if (!PlatformLoadString(IDS_SOCKETS_FAILED, text, sizeof text)) {
        CopyField(text, "Windows 通信端口初始化失败。");
    }
    ShowMessageBox(text, kMessageBoxCaption, kMbOk);
    return false;
}
