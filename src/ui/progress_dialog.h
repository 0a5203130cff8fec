// The progress dialog: shows `text` while one gateway exchange runs behind it, and returns
// after the exchange has ended.
#pragma once

void RunExchangeWithProgress(const char* text);
