#include "support/test_pki.h"

// The openssl command is the build machine's, not the Windows system's: TLS tests under
// Wine take the PKI as files made natively, or are skipped.
int RunTestProgram(const std::vector<std::string>&, const std::string&) {
    return -1;
}
