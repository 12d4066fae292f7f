#!/usr/bin/env python3
"""Five pages of a large folder asked for at once, and a sixth client that asks for a small
file meanwhile: how long the small file waits, how long the five pages take, and the server's
peak resident size over what it held idle (the peak is reset before each round). The built program runs as the black-box tests
run it (tests/blackbox/orvendale.py), one thread serving everyone.

  bench/page_stall.py --program build/debug/app/orvendale --source . --folder <folder of entries>
                      [--method client|server] [--query sortby_other=date] [--rounds 3] [--clients 5]

The folder is one that bounded_memory_bench made (<work folder>/entries-100000)."""

import argparse
import os
import selectors
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
import orvendale  # noqa: E402


def status_kib(pid, field):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w", encoding="ascii") as refs:
        refs.write("5")


def start_with_small_file(shares, **options):
    """The program started with the shares and the 11-byte file /small/a.txt, asked for once;
    with its process id and its resident size then (KiB)."""
    server = orvendale.Server(shares + [orvendale.Share("/small/", "small")], **options)
    server.write("small/a.txt", b"small file\n")
    server.start()
    try:
        server.get("/small/a.txt")
    except Exception:
        server.stop()
        server.clean()
        raise
    return server, server.process.pid, status_kib(server.process.pid, "VmRSS")


def request(server, url):
    return orvendale.request_bytes(url, [("Connection", "close")], port=server.port)


def one_round(server, clients, page_url):
    """Seconds the small file waited, seconds until the last page was whole, the pages' sizes."""
    selector = selectors.DefaultSelector()
    pages = {}
    started = time.monotonic()
    # From addresses of their own: one address may have only a few pages in the making.
    for number in range(clients):
        client = server.connect(f"127.0.0.{2 + number}")
        client.sendall(request(server, page_url))
        client.setblocking(False)
        pages[client] = 0
        selector.register(client, selectors.EVENT_READ)
    small = server.connect()
    small_sent = time.monotonic()
    small.sendall(request(server, "/small/a.txt"))
    small.setblocking(False)
    selector.register(small, selectors.EVENT_READ)
    small_wait = None
    sizes = []
    while selector.get_map():
        for key, _ in selector.select(timeout=120):
            client = key.fileobj
            chunk = client.recv(1 << 20)
            if chunk:
                if client is not small:
                    pages[client] += len(chunk)
                continue
            selector.unregister(client)
            client.close()
            if client is small:
                small_wait = time.monotonic() - small_sent
            else:
                sizes.append(pages[client])
    return small_wait, time.monotonic() - started, sizes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--method", default="client")
    parser.add_argument("--query", default="")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--clients", type=int, default=5)
    arguments = parser.parse_args()
    orvendale._arguments.program = os.path.abspath(arguments.program)
    orvendale._arguments.source = os.path.abspath(arguments.source)
    server, pid, idle = start_with_small_file([orvendale.Share("/big/", os.path.abspath(arguments.folder))],
                                              html={"PAGE_BUILD_METHOD": arguments.method})
    try:
        alone = time.monotonic()
        page_url = "/big/" + ("?" + arguments.query if arguments.query else "")
        page = server.get(page_url)
        alone = time.monotonic() - alone
        print(f"page_alone_ms {alone * 1000:.0f}")
        print(f"page_bytes {len(page.body)}")
        waits, totals, peaks = [], [], []
        for _ in range(arguments.rounds):
            reset_peak(pid)
            wait, total, sizes = one_round(server, arguments.clients, page_url)
            if sorted(sizes) != [len(page.raw)] * arguments.clients:
                print(f"pages of unexpected sizes: {sizes}", file=sys.stderr)
            waits.append(wait)
            totals.append(total)
            peaks.append(status_kib(pid, "VmHWM") - idle)
        print(f"small_file_wait_ms {' '.join(f'{w * 1000:.0f}' for w in waits)} "
              f"(median {statistics.median(waits) * 1000:.0f})")
        print(f"five_pages_ms {' '.join(f'{t * 1000:.0f}' for t in totals)}")
        print(f"five_pages_peak_kib {' '.join(str(p) for p in peaks)}")
    finally:
        server.stop()
        server.clean()


if __name__ == "__main__":
    main()
