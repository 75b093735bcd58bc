# SPDX-License-Identifier: MIT
"""A script without a serial library on the bridge's terminal: Python's termios module sets it
raw at 19200 baud, then bytes are written and read back through the device in loopback, every
byte compared. Usage: termios_loop.py TERMINAL. Exits 0 when every byte came back."""
import os
import select
import sys
import termios
import tty

fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
tty.setraw(fd)
attributes = termios.tcgetattr(fd)
attributes[4] = attributes[5] = termios.B19200
termios.tcsetattr(fd, termios.TCSANOW, attributes)
if termios.tcgetattr(fd)[5] != termios.B19200:
    sys.exit("the terminal did not keep 19200 baud")

data = bytes((i * 7 + i // 251) & 0xFF for i in range(20000))
sent = 0
back = bytearray()
while len(back) < len(data):
    wanted = [fd] if sent < len(data) else []
    readable, writable, _ = select.select([fd], wanted, [], 5)
    if not readable and not writable:
        sys.exit(f"{len(back)} of {len(data)} bytes came back, then none")
    if writable:
        sent += os.write(fd, data[sent:sent + 1000])
    if readable:
        back += os.read(fd, 65536)
if bytes(back) != data:
    sys.exit("the bytes came back changed")
os.close(fd)
print(f"{len(data)} bytes came back at 19200 baud")
