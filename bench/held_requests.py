#!/usr/bin/env python3
"""Clients that pipeline requests and never read their answers, against the built program run
as the black-box tests run it (tests/blackbox/orvendale.py), on 127.0.0.1 only.

- drip: CLIENTS connections (95) each send kept-alive requests for a resource until the
  server takes no more or FILL bytes (5.2 MB) have gone, then one byte goes to each of them
  every 0.5 ms (as far as the script keeps up) for DRIP seconds, while another client asks for a small file again and
  again: how long it waits (before the flood, and during the drip), and the processor time
  the server spends during the drip.
- pipeline: 200 such connections, kept open and silent for HOLD seconds: the server's peak
  resident size over what it held idle.
- reconnect: one address that keeps 60 such connections open for RECONNECT seconds, opening
  a new one whenever the server closes one (its idle timer, its connection limit): the peak
  over idle.

  bench/held_requests.py --program build/release/app/orvendale --source . [--scenario all]

Every count and every wait is bounded; the program is stopped at the end."""

import argparse
import os
import multiprocessing
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
import orvendale  # noqa: E402
from page_stall import reset_peak, start_with_small_file, status_kib  # noqa: E402

FILL = 5_200_000
DRIP = 3.0
HOLD = 3.0
RECONNECT = 20.0
SMALL_FETCHES = 40


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def pipelined(server, count=1000):
    one = orvendale.request_bytes("/?res=classic-full.xsl", (("Connection", "Keep-Alive"),), port=server.port)
    return one * count


def sources(count, per_address=48):
    return [f"127.0.0.{2 + number // per_address}" for number in range(count)]


def open_silent(server, addresses):
    clients = []
    for address in addresses:
        client = server.connect(address)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        client.setblocking(False)
        clients.append(client)
    return clients


def fill(server, clients, limit=FILL, patience=1.0):
    """Sends pipelined requests on every connection until the server takes no more (for
    patience seconds) or limit bytes have gone on each; the bytes each sent."""
    chunk = pipelined(server)
    sent = {client: 0 for client in clients}
    last_progress = time.monotonic()
    while time.monotonic() - last_progress < patience:
        progress = False
        for client in clients:
            if sent[client] >= limit:
                continue
            try:
                sent[client] += client.send(chunk[:min(len(chunk), limit - sent[client])])
                progress = True
            except BlockingIOError:
                pass
            except OSError:
                sent[client] = limit  # closed by the server (its limits)
        if progress:
            last_progress = time.monotonic()
        if all(count >= limit for count in sent.values()):
            break
    return sent


def small_file_ms(server, count, until=None):
    waits = []
    for _ in range(count):
        if until is not None and time.monotonic() > until:
            break
        started = time.monotonic()
        answer = server.get("/small/a.txt")
        waits.append((time.monotonic() - started) * 1000)
        if answer.status != 200:
            raise AssertionError(f"small file answered {answer.status}")
    return waits


def settle(pid, most=30.0):
    """Waits until the server spends less than a fifth of a processor for half a second (at
    most `most` seconds): what the clients sent before has been dealt with. The seconds it took."""
    started = time.monotonic()
    while time.monotonic() - started < most:
        cpu = cpu_seconds(pid)
        time.sleep(0.5)
        if cpu_seconds(pid) - cpu < 0.1:
            break
    return time.monotonic() - started


def drip(server, pid):
    quiet = small_file_ms(server, SMALL_FETCHES)
    clients = open_silent(server, sources(95))
    filling = time.monotonic()
    sent = fill(server, clients)
    filled = time.monotonic() - filling
    # Bounded, so that the drip ends well before the idle timer (15 s) closes the connections.
    settled = settle(pid, most=5.0)
    cpu = cpu_seconds(pid)
    started = time.monotonic()

    # In a process of its own, so that the dripping script does not delay it.
    def fetch(results):
        waits = []
        while len(waits) < SMALL_FETCHES and time.monotonic() - started < DRIP:
            waits.extend(small_file_ms(server, 1))
            time.sleep(DRIP / SMALL_FETCHES)
        results.put(waits)

    results = multiprocessing.get_context("fork").Queue()
    fetcher = multiprocessing.get_context("fork").Process(target=fetch, args=(results,))
    fetcher.start()
    rounds = 0
    next_round = started
    while time.monotonic() - started < DRIP or fetcher.is_alive():
        for client in clients:
            try:
                client.send(b"x")
            except OSError:
                pass
        rounds += 1
        next_round += 0.0005
        time.sleep(max(0.0, next_round - time.monotonic()))
    elapsed = time.monotonic() - started
    busy = (cpu_seconds(pid) - cpu) / elapsed
    waits = results.get(timeout=60)
    fetcher.join()
    for client in clients:
        client.close()
    print(f"drip_filled_mb_per_connection {statistics.median(sent.values()) / 1e6:.2f} "
          f"(in {filled:.1f} s, then {settled:.1f} s until the server was quiet, 5 at most)")
    print(f"small_file_quiet_ms median {statistics.median(quiet):.2f} max {max(quiet):.2f}")
    print(f"small_file_during_drip_ms median {statistics.median(waits):.2f} max {max(waits):.2f} "
          f"({len(waits)} fetches, {rounds} drip rounds of 95 bytes in {elapsed:.1f} s)")
    print(f"server_cpu_during_drip {busy * 100:.0f}%")


def pipeline(server, pid, idle):
    reset_peak(pid)
    clients = open_silent(server, sources(200))
    fill(server, clients)
    deadline = time.monotonic() + HOLD
    while time.monotonic() < deadline:
        time.sleep(0.1)
    peak = status_kib(pid, "VmHWM") - idle
    for client in clients:
        client.close()
    print(f"pipeliners_200_peak_over_idle_mb {peak / 1024:.1f}")


def reconnect(server, pid, idle):
    reset_peak(pid)
    clients = []
    opened = 0
    started = time.monotonic()
    while time.monotonic() - started < RECONNECT:
        while len(clients) < 60:
            new = open_silent(server, ["127.0.0.200"])
            fill(server, new, patience=0.2)
            clients.extend(new)
            opened += 1
        for client in list(clients):
            try:
                if client.recv(1, socket.MSG_PEEK) == b"":
                    clients.remove(client)
                    client.close()
            except BlockingIOError:
                pass
            except OSError:
                clients.remove(client)
                client.close()
        time.sleep(0.05)
    peak = status_kib(pid, "VmHWM") - idle
    for client in clients:
        client.close()
    print(f"reconnecting_client_peak_over_idle_mb {peak / 1024:.1f} ({opened} connections opened)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--scenario", default="all", choices=("all", "drip", "pipeline", "reconnect"))
    arguments = parser.parse_args()
    orvendale._arguments.program = os.path.abspath(arguments.program)
    orvendale._arguments.source = os.path.abspath(arguments.source)
    for scenario in ("drip", "pipeline", "reconnect"):
        if arguments.scenario not in ("all", scenario):
            continue
        # A server of its own for each: what one leaves open does not weigh on the next.
        server, pid, idle = start_with_small_file([])
        try:
            print(f"{scenario}: idle_rss_mb {idle / 1024:.1f}")
            if scenario == "drip":
                drip(server, pid)
            elif scenario == "pipeline":
                pipeline(server, pid, idle)
            else:
                reconnect(server, pid, idle)
        finally:
            server.stop()
            server.clean()


if __name__ == "__main__":
    main()
