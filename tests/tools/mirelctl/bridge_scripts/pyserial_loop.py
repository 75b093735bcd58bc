# SPDX-License-Identifier: MIT
"""pyserial on the bridge's terminal, as its users open a serial port: bytes written and read
back through the device in loopback at several rates, every byte compared, and reads that end
on their timeout. Usage: pyserial_loop.py TERMINAL. Exits 0 when every check held."""
import os
import sys
import time

import serial

failures = []


def check(holds, what):
    if not holds:
        failures.append(what)


port = serial.Serial(sys.argv[1], 9600, timeout=2)
for rate in (9600, 19200, 57600, 115200):
    port.baudrate = rate
    data = os.urandom(3000)
    port.write(data)
    back = port.read(len(data))
    check(back == data, f"{rate} baud: {len(back)} of {len(data)} bytes came back, equal: {back == data[:len(back)]}")

# A read that wants more than comes returns what came once its timeout has passed.
port.timeout = 0.3
start = time.monotonic()
nothing = port.read(10)
waited = time.monotonic() - start
check(nothing == b"" and 0.25 <= waited < 2, f"an idle read gave {nothing!r} after {waited:.3f} s")
port.write(b"abc")
start = time.monotonic()
some = port.read(10)
waited = time.monotonic() - start
check(some == b"abc" and 0.25 <= waited < 2, f"a short read gave {some!r} after {waited:.3f} s")

# Lines, and what waits to be read.
port.timeout = 2
port.write(b"line one\nline two\n")
check(port.readline() == b"line one\n", "the first line")
check(port.read_until(b"\n") == b"line two\n", "the second line")
port.write(bytes(100))
deadline = time.monotonic() + 2
while port.in_waiting < 100 and time.monotonic() < deadline:
    time.sleep(0.01)
check(port.in_waiting == 100, f"{port.in_waiting} bytes waiting, not 100")
port.reset_input_buffer()
port.timeout = 0.2
check(port.read(100) == b"", "bytes came after reset_input_buffer")
port.close()

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
