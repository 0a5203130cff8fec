#!/usr/bin/env python3
"""wan_proxy: a slow link on the loopback, between a till and its gateway.

Listens on 127.0.0.1, forwards every connection to a target and delays each direction by a
fixed time. Each chunk is stamped when it is read and written out at its stamp plus the
delay, so chunks in flight do not add up their delays; the bytes of each direction stay in
order, and an end of stream is passed on after the bytes before it.

A user-space proxy answers the till's connect at once, where a real link takes a round trip
before the till may send. So the till's bytes are held back by two delays more for as long
as the till has heard nothing from the far side: until then its whole timeline would be one
round trip later on a real link. A till that speaks first, as ours does, then pays for the
connect exactly as on the real link.

The first line on standard output is "wan-proxy listening on 127.0.0.1:PORT". It ends by
itself once no connection has been open for --idle seconds, or when the process that
started it has gone.
"""

import argparse
import asyncio
import os
import socket
import sys

CHUNK = 65536


class Link:
    """One connection's state that both directions need."""

    def __init__(self):
        self.heard_far_side = False


async def pump(reader, writer, delay, link, from_till, watch):
    """Copies one direction, each chunk written at its arrival plus the delay."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def read():
        try:
            while True:
                data = await reader.read(CHUNK)
                now = loop.time()
                held = delay
                if from_till and not link.heard_far_side:
                    held += 2 * delay
                await queue.put((now + held, data))
                watch.touch()
                if not data:
                    return
        except (ConnectionError, OSError):
            await queue.put((loop.time() + delay, b""))

    async def write():
        due_last = 0.0
        try:
            while True:
                due, data = await queue.get()
                # The held-back first flight may be due after a chunk read later: order first.
                due = max(due, due_last)
                due_last = due
                wait = due - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    return
                writer.write(data)
                await writer.drain()
                if not from_till:
                    link.heard_far_side = True
                watch.touch()
        except (ConnectionError, OSError):
            return

    reading = asyncio.ensure_future(read())
    await write()
    reading.cancel()


class Watch:
    """Open connections and the time of the last traffic, for ending when idle."""

    def __init__(self):
        self.open = 0
        self.last = asyncio.get_running_loop().time()

    def touch(self):
        self.last = asyncio.get_running_loop().time()


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        # The proxy adds the link's delay and nothing of its own.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def serve_connection(till_reader, till_writer, target, delay, watch):
    watch.open += 1
    watch.touch()
    try:
        try:
            far_reader, far_writer = await asyncio.open_connection(*target)
        except OSError:
            till_writer.close()
            return
        no_delay(till_writer)
        no_delay(far_writer)
        link = Link()
        await asyncio.gather(
            pump(till_reader, far_writer, delay, link, True, watch),
            pump(far_reader, till_writer, delay, link, False, watch),
        )
        for writer in (far_writer, till_writer):
            writer.close()
    finally:
        watch.open -= 1
        watch.touch()


async def main(args):
    host, _, port = args.target.rpartition(":")
    target = (host or "127.0.0.1", int(port))
    delay = args.delay_ms / 1000.0
    watch = Watch()
    parent = os.getppid()
    server = await asyncio.start_server(
        lambda r, w: serve_connection(r, w, target, delay, watch), "127.0.0.1", args.port
    )
    bound = server.sockets[0].getsockname()[1]
    print(f"wan-proxy listening on 127.0.0.1:{bound}, {args.delay_ms:g} ms each way", flush=True)
    loop = asyncio.get_running_loop()
    while True:
        await asyncio.sleep(0.2)
        if os.getppid() != parent:
            break
        if watch.open == 0 and loop.time() - watch.last > args.idle:
            break
    server.close()


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", required=True, help="HOST:PORT to forward to")
    parser.add_argument("--delay-ms", type=float, required=True, help="delay each way")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (0: a free one)")
    parser.add_argument("--idle", type=float, default=60, help="seconds idle before it ends")
    args = parser.parse_args(argv)
    if args.delay_ms < 0 or args.idle <= 0:
        parser.error("--delay-ms must not be negative, --idle must be positive")
    return args


if __name__ == "__main__":
    try:
        asyncio.run(main(parse_args(sys.argv[1:])))
    except KeyboardInterrupt:
        pass
