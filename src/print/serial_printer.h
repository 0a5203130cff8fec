// One serial port at a time, for the receipt printer: open, write, close.
#pragma once

#include <cstddef>

// Opens the port named by the settings ("COM2"); 0, or -1 when it cannot be opened.
int OpenCom(const char* portName, int baudRate, int readTimeoutSeconds);
// Writes the block; 0, or -1 (logged "Send Fail") when the write fails.
int WriteCom(const void* bytes, size_t length);
// Writes the text without its terminator; 0 or -1.
int WriteComStr(const char* text);
// Closes the port if it is open.
void CloseCom();
