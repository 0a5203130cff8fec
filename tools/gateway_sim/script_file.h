// A fault script read from its file for the gateway-sim program.
#pragma once

#include <string>
#include <vector>

#include "gateway_sim/gateway_sim.h"

namespace gateway_sim {

// Reads and checks the whole script. Lines written in UTF-8 are made GBK, as the till reads
// the gateway's texts; a line that is no UTF-8 is taken as GBK already and kept. False with
// the message for the user in *error ("script.txt line 3: unknown fault 'dealy'").
bool LoadFaultScript(const std::string& path, std::vector<Fault>* faults, std::string* error);

}  // namespace gateway_sim
