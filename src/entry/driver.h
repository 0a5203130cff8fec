// The transaction driver: one whole transaction per call of Abmcs.
#pragma once

// Runs the transaction that `request` asks for, writes the response into `response` and
// returns Abmcs's status.
int RunTransaction(const char* request, char* response);
