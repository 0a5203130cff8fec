// The local time as text: dates and times of the fields, the log and the files, and the
// serial number of a request.
#pragma once

#include <cstddef>

// Current local time by a strftime format ("%Y%m%d", "%H%M%S", "%j").
void GetTimeString(char* buffer, size_t size, const char* format);

// The local date "YYYYMMDD" and time "HHMMSS" of one reading of the clock, so that a call
// made across midnight never pairs one day's date with the next day's time.
void GetDateAndTime(char (&date)[8 + 1], char (&time)[6 + 1]);

// 20 characters: day of year, date, time, and the last three digits of the system time
// counted in milliseconds since 1601.
void MakeSerialNo(char (&buffer)[21]);
