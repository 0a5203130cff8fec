#!/usr/bin/env python3
"""wan_bench: a silent payment's round trips over a slow link, plain TCP and TLS.

The till (bench/wan_till, natively or under Wine) pays through the library as it is shipped,
against gateway-sim, across scripts/wan_proxy.py. Each whole Abmcs call is timed twice over:
through a proxy with the link's delay and through one with none. The difference is what the
link costs the call, whatever the library does over it (connect, handshake, exchange, close,
a second exchange); divided by one round trip of the link it gives the round trips. The
till's own work, the simulator's and the proxy's are in both and drop out.

A process's first call is set apart from its later ones: what a process keeps between calls
shows only from the second on. Every process makes the same calls; processes with the delay
and without it take turns, so that whatever else the machine does weighs on both alike. The
medians stand for each.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_NAME = "gateway.test"

# The till's settings as shipped, every key set; the gateway's port and TLS come in front.
SETTINGS = """[MISINFO]
{tls}COUNTER_NO=001
MIS_SERVER_IP=127.0.0.1
MIS_SERVER_PORT={port}
TIME_OUT=5
PINPAD_COM=COM1
PINPAD_BRAD_RATE=115200
EENDBLACKNUM=5
COUNTER_FLAG=0
KORVEL=0
THREADFLAG=0
REFUNDCHK=3
SILENCERUN=1
[WAINFO]
MISMODE=0
QRSERVERPORT={port}
QUREYTIMES=30
INTERVAL=2
PRINTFILEPATH=
SERVERFLAG=0
PACKOUTFLAG=0
MRCHID=898310048990001
TERMID=10000001
[PRINTINFO]
CUTPAPER=
PRINT_EN=0
MRCHNAME=Test Shop
PRINT_MRCHNAME=1
QRPRINT_TYPE=1
PRINT_TYPE=1
PRTPRINT=Print.txt
PRTSETTLE=Settle.txt
APPEND_BILL=0
[Parameter Assign]
PRINT_COM=COM2
QRPRINT_COM=COM2
PRINT_BRAD_RATE=9600
QRPRINT_BRAD_RATE=9600
QRPRINTFLAG=0
PRINTFLAG=0
"""

# A throwaway CA and a gateway certificate signed by it; every extension named here, so the
# system's openssl.cnf adds none.
PKI_CONFIG = """[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:gateway.test
authorityKeyIdentifier = keyid
"""

CALL_LINE = re.compile(r"^call (\d+): (\d+) us, returned (-?\d+), response (\S*)$")


class BenchError(Exception):
    pass


def make_pki(folder):
    with open(os.path.join(folder, "pki.cnf"), "w") as out:
        out.write(PKI_CONFIG)
    steps = [
        "openssl req -x509 -config pki.cnf -extensions ca_ext -newkey rsa:2048 -nodes -days 2"
        " -subj /CN=WanBenchCA -keyout ca.key -out ca.pem",
        "openssl req -new -config pki.cnf -newkey rsa:2048 -nodes -subj /CN=gateway.test"
        " -keyout server.key -out server.csr",
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
        " -sha256 -extfile pki.cnf -extensions server_ext -out server.pem",
    ]
    for step in steps:
        done = subprocess.run(step.split(), cwd=folder, capture_output=True, text=True)
        if done.returncode != 0:
            raise BenchError("openssl could not make the test CA: " + done.stderr.strip())
    return tuple(os.path.join(folder, name) for name in ("ca.pem", "server.pem", "server.key"))


class Children:
    """The helper processes of the run, each ended by its own id at the end."""

    def __init__(self):
        self.processes = []

    def start(self, command, what):
        process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            text=True)
        self.processes.append(process)
        line = process.stdout.readline()
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not found:
            raise BenchError(f"{what} did not start: {line.strip()}")
        # Its lines of each exchange are not needed, but must not fill the pipe.
        threading.Thread(target=process.stdout.read, daemon=True).start()
        return int(found.group(1))

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def as_till_sees(args, path):
    """A path of this file system as the till names it (through Wine's drive, say)."""
    return args.windows_path_prefix + path.replace("/", "\\") if args.windows_path_prefix else path


def run_till(args, folder, settings):
    for name in ("mis.ini", "mis_c.ini"):
        with open(os.path.join(folder, name), "w", newline="\r\n") as out:
            out.write(settings)
    library = os.path.join(folder, os.path.basename(args.library))
    command = args.till + [as_till_sees(args, library), str(args.calls)]
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True,
                          encoding="utf-8", errors="replace", timeout=120)
    times = []
    for line in done.stdout.splitlines():
        found = CALL_LINE.match(line.strip())
        if not found:
            continue
        if found.group(3) != "0" or found.group(4) != "00":
            raise BenchError(f"a payment was not approved: {line.strip()}")
        times.append(int(found.group(2)) / 1000.0)
    if done.returncode != 0 or len(times) != args.calls:
        raise BenchError(f"the till ended with status {done.returncode} after {len(times)} of "
                         f"{args.calls} calls: {done.stderr.strip()[-500:]}")
    return times


def measure(args):
    work = tempfile.mkdtemp(prefix="tavin-wan-")
    children = Children()
    try:
        folder = os.path.join(work, "till")
        os.makedirs(folder)
        shutil.copy(args.library, folder)
        ca, cert, key = make_pki(work)
        tls_keys = f"TLS=1\nTLS_CA_FILE={as_till_sees(args, ca)}\nTLS_SERVER_NAME={SERVER_NAME}\n"
        sim = {
            "plain TCP": children.start([args.sim, "--port", "0", "--mode", "0"], "gateway-sim"),
            "TLS": children.start(
                [args.sim, "--port", "0", "--mode", "0", "--tls", cert, key], "gateway-sim"),
        }
        proxy = os.path.join(HERE, "wan_proxy.py")
        links = {}
        for kind, port in sim.items():
            for delay in (args.delay_ms, 0):
                links[(kind, delay)] = children.start(
                    [sys.executable, proxy, "--target", f"127.0.0.1:{port}",
                     "--delay-ms", str(delay), "--idle", "600"], "wan_proxy")
        first = {key: [] for key in links}
        later = {key: [] for key in links}
        for _ in range(args.processes):
            for kind in sim:
                for delay in (args.delay_ms, 0):
                    settings = SETTINGS.format(
                        port=links[(kind, delay)], tls=tls_keys if kind == "TLS" else "")
                    times = run_till(args, folder, settings)
                    first[(kind, delay)].append(times[0])
                    later[(kind, delay)].extend(times[1:])
        return sim.keys(), first, later
    finally:
        children.stop()
        shutil.rmtree(work, ignore_errors=True)


def report(args, kinds, first, later):
    round_trip = 2 * args.delay_ms
    print(f"{args.label}: {args.delay_ms:g} ms each way (a round trip of {round_trip:g} ms); "
          f"{args.processes} processes of {args.calls} calls each way, medians")
    print(f"  {'':10} {'call':6} {'link':>10} {'no delay':>10} {'round trips':>12}")
    summary = []
    for kind in kinds:
        for which, samples in (("first", first), ("later", later)):
            slow = statistics.median(samples[(kind, args.delay_ms)])
            quick = statistics.median(samples[(kind, 0)])
            trips = (slow - quick) / round_trip
            print(f"  {kind:10} {which:6} {slow:8.1f}ms {quick:8.1f}ms {trips:12.2f}")
            summary.append(f"{kind} {which} {trips:.1f}")
    print(f"{args.label} round trips: " + ", ".join(summary))


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--label", required=True, help="the target's name in the output")
    parser.add_argument("--sim", required=True, help="the gateway-sim program (native)")
    parser.add_argument("--library", required=True, help="the library file to copy")
    parser.add_argument("--windows-path-prefix", default="",
                        help="the drive that shows this file system to the till (Z:)")
    parser.add_argument("--delay-ms", type=float, default=25, help="the link's delay each way")
    parser.add_argument("--processes", type=int, default=5, help="till processes each way")
    parser.add_argument("--calls", type=int, default=11, help="payments per till process")
    parser.add_argument("till", nargs="+", help="the till's command (loader and program)")
    args = parser.parse_args(argv)
    # The till runs in its library's folder: the paths given here must not depend on ours.
    args.till = [os.path.abspath(w) if os.sep in w and os.path.exists(w) else w for w in args.till]
    args.sim, args.library = os.path.abspath(args.sim), os.path.abspath(args.library)
    if args.delay_ms <= 0 or args.processes < 1 or args.calls < 2:
        parser.error("--delay-ms must be positive, --processes at least 1, --calls at least 2")
    return args


def main(argv):
    args = parse_args(argv)
    try:
        kinds, first, later = measure(args)
    except (BenchError, subprocess.TimeoutExpired, OSError) as error:
        print(f"wan_bench ({args.label}): {error}", file=sys.stderr)
        return 1
    report(args, kinds, first, later)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
