// Printing without an output device: the successful transaction is logged as not printed.
#include "print/print.h"

#include "core/log.h"

int PrintTrans(TransQrRecord* rec) {
    WRITE_LOG("printing not available in this build, receipt of type %d not printed",
              rec->TransType);
    return 0;
}

int PrintSettle(TransQrRecord*) {
    WRITE_LOG("printing not available in this build, settlement not printed");
    return -1;
}
