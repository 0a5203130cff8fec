// The local time as text: dates and times of the fields, the log and the files, and the
// serial number of a request.
#pragma once

#include <cstddef>

// Current local time by a strftime format ("%Y%m%d", "%H%M%S", "%j").
void GetTimeString(char* buffer, size_t size, const char* format);

// 20 characters: day of year, date, time, and the last three digits of the system time
// counted in milliseconds since 1601.
void MakeSerialNo(char (&buffer)[21]);
