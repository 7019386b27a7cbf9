#!/usr/bin/env python3
"""A second reader of the music capture companion's packets, for the desktop
benchmark (bench/desktop_bench.sh).

Usage: companion_reader.py SOCKET OUT [THRESHOLD]

Connects to the companion's socket without saying hello (so it neither keeps
the companion alive nor ends it), subscribes and writes one line per packet
to OUT until the companion hangs up:

    SECONDS.MICROS 1 FIRST    a spectrum packet (500 samples): FIRST is the
                              index of its first sample whose size reaches
                              THRESHOLD (default 64 of 2048), -1 when none does
    SECONDS.MICROS 2 -        a level packet

The time of a spectrum packet is when its last sample was due: the wall
clock when it arrived, less 500 / 48000 s for every spectrum packet that came
after it in the same burst (the companion sends the packets it made in one
wake-up together, the earlier ones complete that much sooner). So sample i
of a packet stamped t played at about t - (500 - i) / 48000 s. A level
packet's time is when it arrived.
"""

import socket
import struct
import sys
import time

MESSAGE_FRAME = 100
SUBSCRIBE = 3
SPECTRUM_FRAME = 1
LEVEL_FRAME = 2
SAMPLES = 500
RATE = 48000
# Packets closer together than this came in one burst.
BURST_GAP = 0.003


def main():
    if len(sys.argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    path, out = sys.argv[1], sys.argv[2]
    threshold = int(sys.argv[3]) if len(sys.argv) == 4 else 64
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    sock.connect(path)
    sock.send(struct.pack("=IIii", MESSAGE_FRAME, 2, SUBSCRIBE, 0))
    burst = []  # spectrum packets of the burst now arriving: (arrival, first)
    last = 0.0

    def flush(log):
        for index, (arrived, first) in enumerate(burst):
            due = arrived - (len(burst) - 1 - index) * SAMPLES / RATE
            log.write("%.6f 1 %d\n" % (due, first))
        burst.clear()

    with open(out, "w", buffering=1) as log:
        while True:
            data = sock.recv(8 + 4 * 1024)
            now = time.time()
            if not data:
                flush(log)
                return 0
            if len(data) < 8:
                continue
            if now - last > BURST_GAP:
                flush(log)
            last = now
            kind, count = struct.unpack_from("=II", data)
            if kind == SPECTRUM_FRAME and count == SAMPLES and len(data) == 8 + 4 * SAMPLES:
                samples = struct.unpack_from("=%di" % SAMPLES, data, 8)
                first = next((i for i, v in enumerate(samples) if abs(v) >= threshold), -1)
                burst.append((now, first))
            elif kind == LEVEL_FRAME:
                log.write("%.6f 2 -\n" % now)


if __name__ == "__main__":
    sys.exit(main())
