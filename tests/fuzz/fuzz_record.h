// A finished transaction made from fuzz input the way the library makes one: the request's
// fields in the record, then an approved gateway reply read into it (and into the print
// list) by the reply reader.
#pragma once

#include <string>
#include <vector>

// The input's parts (see SplitAtNul), in this order; a part that the input does not reach
// leaves its field as the request left it, or its reply member out:
//   0      knobs: byte 0 the request's transaction type (modulo 13), byte 1 the channel
//          (modulo 6), further bytes for the target itself
//   1..4   request: operator, counter, terminal serial number, merchant name (setting)
//   5..    reply members, in kFuzzReplyMembers order
extern const char* const kFuzzReplyMembers[];

// Knob byte `index` of part 0, or 0 when the input is shorter.
unsigned char FuzzKnob(const std::vector<std::string>& parts, size_t index);

// Fills TransQr, the merchant name setting and the print list; false when the reply left
// nothing to print (an approved payment on channel 4 is answered "RB").
bool BuildFinishedTransaction(const std::vector<std::string>& parts);
