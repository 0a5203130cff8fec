#!/usr/bin/env python3
"""The delaying proxy: bytes kept whole and in order both ways, the delay each way paid once
per chunk and never summed, the connect paid as on a real link, and the proxy ending by
itself. Lower bounds are the link's physics; the upper bounds only tell a delay paid once
from one paid over and over, with room to spare on a busy machine."""

import os
import random
import socket
import subprocess
import sys
import threading
import time
import unittest

PROXY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wan_proxy.py")


class EchoServer:
    """Sends back every byte it reads, and ends its side when the other ends its own."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.echo, args=(connection,), daemon=True).start()

    @staticmethod
    def echo(connection):
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with connection:
            while data := connection.recv(65536):
                connection.sendall(data)
            connection.shutdown(socket.SHUT_WR)


def start_proxy(target_port, delay_ms, idle=30):
    process = subprocess.Popen(
        [sys.executable, PROXY, "--target", f"127.0.0.1:{target_port}", "--delay-ms",
         str(delay_ms), "--idle", str(idle)], stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    return process, int(line.split("127.0.0.1:")[1].split(",")[0])


def receive_exactly(connection, size):
    data = b""
    while len(data) < size:
        piece = connection.recv(size - len(data))
        if not piece:
            break
        data += piece
    return data


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1][0] == "Z"
    except FileNotFoundError:
        return True


class WanProxyTest(unittest.TestCase):
    def setUp(self):
        self.echo = EchoServer()
        self.proxies = []

    def tearDown(self):
        self.echo.listener.close()
        for process in self.proxies:
            process.terminate()
            process.wait(timeout=5)
            process.stdout.close()

    def proxy(self, delay_ms):
        process, port = start_proxy(self.echo.port, delay_ms)
        self.proxies.append(process)
        return port

    def test_bytes_arrive_whole_and_in_order_both_ways_then_the_end(self):
        port = self.proxy(5)
        sent = random.Random(7).randbytes(3 * 1024 * 1024)
        echoed = bytearray()
        with socket.create_connection(("127.0.0.1", port)) as connection:
            def read_back():
                while data := connection.recv(65536):
                    echoed.extend(data)

            reader = threading.Thread(target=read_back)
            reader.start()
            sizes = random.Random(8)
            at = 0
            while at < len(sent):
                step = sizes.choice((1, 7, 1000, 65536, 300000))
                connection.sendall(sent[at:at + step])
                at += step
            connection.shutdown(socket.SHUT_WR)
            reader.join(timeout=60)
            self.assertFalse(reader.is_alive(), "the end of the stream was not passed back")
        self.assertEqual(len(echoed), len(sent))
        self.assertTrue(echoed == sent, "bytes were changed or reordered")

    def test_each_way_is_delayed_once_and_the_connect_costs_a_round_trip(self):
        delay = 0.2
        port = self.proxy(delay * 1000)
        start = time.monotonic()
        with socket.create_connection(("127.0.0.1", port)) as connection:
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            connection.sendall(b"a")
            self.assertEqual(receive_exactly(connection, 1), b"a")
            first = time.monotonic() - start
            # The connect's round trip and the exchange's.
            self.assertGreaterEqual(first, 4 * delay)

            start = time.monotonic()
            connection.sendall(b"b")
            self.assertEqual(receive_exactly(connection, 1), b"b")
            second = time.monotonic() - start
            # Once the far side has spoken, the connect is paid: one round trip.
            self.assertGreaterEqual(second, 2 * delay)
            self.assertLess(second, 3.5 * delay)

            # Ten chunks in flight at once: each takes the delay, none waits for the others'.
            start = time.monotonic()
            for i in range(10):
                connection.sendall(bytes([48 + i]))
                time.sleep(0.02)
            self.assertEqual(receive_exactly(connection, 10), b"0123456789")
            burst = time.monotonic() - start
            self.assertGreaterEqual(burst, 0.18 + 2 * delay)
            self.assertLess(burst, 0.18 + 2 * delay + 0.8)

    def test_it_ends_when_idle_and_when_its_parent_has_gone(self):
        idle, _ = start_proxy(self.echo.port, 1, idle=0.5)
        self.assertEqual(idle.wait(timeout=15), 0)
        idle.stdout.close()

        # A parent that starts it and ends at once; the proxy would otherwise wait 600 s.
        parent = subprocess.run(
            ["sh", "-c", f'"{sys.executable}" "{PROXY}" --target 127.0.0.1:{self.echo.port} '
                         '--delay-ms 1 --idle 600 >/dev/null 2>&1 & echo $!; sleep 0.5'],
            capture_output=True, text=True, timeout=15)
        pid = int(parent.stdout.strip())
        deadline = time.monotonic() + 15
        while not gone(pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        if not gone(pid):
            os.kill(pid, 9)
            self.fail("the proxy outlived the process that started it")


if __name__ == "__main__":
    unittest.main()
