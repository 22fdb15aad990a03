#!/usr/bin/env python3
"""A TCP proxy that holds every chunk for a fixed delay in each direction.

It stands for a slow link (an X connection over ssh, a browser far from its server): each
chunk read from one side is written to the other side DELAY ms after it arrived, in the
order it arrived, so the link's latency is added without limiting its bandwidth.

    delayproxy.py --listen PORT --to HOST:PORT --delay-ms 50 [--count-file FILE] [--trips-file FILE]

With --listen 0 the system picks the port; the proxy prints it on one line on standard
output ("listening <port>") once it accepts connections. With --count-file, each time a
connection closes the proxy writes there the number of times the client had to wait for the
server: the chunks from the server that followed a chunk from the client (a round trip).
With --trips-file, the proxy also appends there, for each round trip as it happens, the
time the server's answer reached it (CLOCK_MONOTONIC, in seconds): a reader can count the
round trips made before a moment it measured on the same clock.
"""
import argparse
import asyncio
import sys
import time


class Link:
    """One client connection and its connection to the server."""

    def __init__(self, delay, counts, trips=None):
        self.delay = delay
        self.counts = counts
        self.trips = trips
        self.last_from_client = False
        self.round_trips = 0

    async def pump(self, reader, writer, from_client):
        # Chunks leave in arrival order, each at its arrival time plus the delay.
        queue = asyncio.Queue()

        async def sender():
            while True:
                item = await queue.get()
                if item is None:
                    break
                due, data = item
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
            try:
                writer.write_eof()
            except (OSError, RuntimeError):
                pass

        task = asyncio.ensure_future(sender())
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                if from_client:
                    self.last_from_client = True
                elif self.last_from_client:
                    self.last_from_client = False
                    self.round_trips += 1
                    if self.trips:
                        with open(self.trips, "a") as f:
                            f.write(f"{time.monotonic():.6f}\n")
                queue.put_nowait((time.monotonic() + self.delay, data))
        except (ConnectionError, OSError):
            pass
        queue.put_nowait(None)
        try:
            await task
        except (ConnectionError, OSError):
            pass


async def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--listen", type=int, required=True)
    parser.add_argument("--to", required=True)
    parser.add_argument("--delay-ms", type=float, required=True)
    parser.add_argument("--count-file")
    parser.add_argument("--trips-file")
    args = parser.parse_args()
    host, _, port = args.to.rpartition(":")
    delay = args.delay_ms / 1000.0

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(host or "127.0.0.1", int(port))
        except OSError:
            client_writer.close()
            return
        link = Link(delay, args.count_file, args.trips_file)
        await asyncio.gather(
            link.pump(client_reader, server_writer, True),
            link.pump(server_reader, client_writer, False))
        for w in (client_writer, server_writer):
            w.close()
        if args.count_file:
            with open(args.count_file, "a") as f:
                f.write(f"{link.round_trips}\n")

    server = await asyncio.start_server(serve, "127.0.0.1", args.listen)
    print(f"listening {server.sockets[0].getsockname()[1]}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
