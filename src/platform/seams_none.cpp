// The shipped library's and the tools' answer: the real thing, always.
#include "platform/seams.h"

const PlatformSeams* ActiveSeams() {
    return nullptr;
}
