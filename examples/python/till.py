#!/usr/bin/env python3
"""A till in a few lines: loads the payment library with ctypes and runs a payment, a query
of it, a partial refund, a second payment and its void, and the settlement.

    python3 till.py [LIBRARY]

LIBRARY is the path of libtavininterfaceqr.so (Linux) or tavininterfaceqr.dll (Windows,
which needs a Python of the DLL's bitness: 32-bit for the win32 DLL); without it, the
library's file name in the current folder. The library reads mis.ini from its own folder: that file names the gateway.
Exit status: 0 when every step was answered "00", 1 when one was not, 2 when the library
cannot be loaded.
"""
import ctypes
import os
import sys

RESPONSE_BUFFER_SIZE = 322  # ABMCS_RESPONSE_BUFFER_SIZE in abmcs.h: 321 characters + NUL
RESPONSE_FIELDS = ("response code", "(fixed)", "payment code", "amount (cents)", "reference",
                   "(fixed)", "date", "time", "message", "merchant", "terminal")
PAYMENT_CODE = "281234567890123456"  # the code the customer's wallet shows, as scanned


def load_abmcs(path):
    # The DLL's Abmcs is __stdcall (WinDLL); the Linux library's is a plain C function.
    library = ctypes.WinDLL(path) if os.name == "nt" else ctypes.CDLL(path)
    abmcs = library.Abmcs
    abmcs.argtypes = (ctypes.c_char_p, ctypes.c_char_p)
    abmcs.restype = ctypes.c_int
    return abmcs


def request(*fields):
    # Every field ends with '|', the last one too: a field without its '|' does not count.
    return "".join(field + "|" for field in fields)


def call(abmcs, title, text):
    """One transaction; prints the answer field by field and returns the fields."""
    response = ctypes.create_string_buffer(RESPONSE_BUFFER_SIZE)
    status = abmcs(text.encode("gbk"), response)
    fields = response.value.decode("gbk").split("|")[:-1]
    print(f"--- {title}\nrequest : {text}\nreturned: {status}")
    for name, value in zip(RESPONSE_FIELDS, fields):
        print(f"  {name:<15} {value}")
    if status != 0 or not fields or fields[0] != "00":
        raise SystemExit(f"till.py: {title}: expected 0 and response code 00")
    return fields


def main():
    # A bare file name means the current folder, never the system's library search path.
    default = "tavininterfaceqr.dll" if os.name == "nt" else "libtavininterfaceqr.so"
    path = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else default)
    try:
        abmcs = load_abmcs(path)
    except OSError as error:
        print(f"till.py: cannot load {path}: {error}", file=sys.stderr)
        return 2

    # Fields: type, amount in cents, operator, terminal serial, order number or reference,
    # counter, shop, payment code, channel.
    paid = call(abmcs, "payment of 12.50", request("1", "1250", "OP01", "", "ORDER0001", "C01",
                                                   "SHOP01", PAYMENT_CODE, "1"))
    reference = paid[4]
    call(abmcs, "query of that payment", request("9", "0", "OP01", "", reference, "C01"))
    call(abmcs, "refund of 3.00 of it", request("5", "300", "OP01", "", reference, "C01"))
    second = call(abmcs, "second payment of 8.00", request("1", "800", "OP01", "", "ORDER0002",
                                                           "C01", "SHOP01", PAYMENT_CODE, "2"))
    call(abmcs, "void of the second payment", request("V", "800", "OP01", "", second[4], "C01"))
    call(abmcs, "settlement", request("S", "0", "OP01", "", "", "C01"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
