/* Links Abmcs through the import library and calls it once: the local acknowledgement
 * needs no gateway. Exits 0 only on the answer "00". */
#include <stdio.h>
#include <string.h>

#include "abmcs.h"

int main(void) {
    char response[ABMCS_RESPONSE_BUFFER_SIZE];
    int status = Abmcs("L|0|OP01||||||", response);
    printf("returned %d, response %s\n", status, response);
    return status == 0 && strncmp(response, "00|", 3) == 0 ? 0 : 1;
}
