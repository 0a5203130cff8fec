// Until the progress dialog exists, a dialog-mode exchange runs as in silent mode.
#include "ui/progress_dialog.h"

#include "core/log.h"
#include "gateway/exchange.h"

void RunExchangeWithProgress(const char* text) {
    WRITE_LOG("progress dialog not available, exchange runs silently [%s]", text);
    ExchangeSilent(&TransQr);
}
