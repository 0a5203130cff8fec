// A value as it goes into a line of a receipt or of the settlement summary: the gateway's
// texts and the settings reach a printer that takes control bytes as commands (see
// CopyLineText).
#pragma once

#include "core/gbk_text.h"
#include "core/settings.h"

class PrintText {
public:
    explicit PrintText(const char* value) { CopyLineText(text_, sizeof text_, value); }
    const char* c_str() const { return text_; }

private:
    char text_[sizeof MisSettings::MRCHNAME];  // the longest value printed
};
