# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Whether a program has handled everything sent to it and its answer has
been read, seen from outside, for clients of a protocol that offers the
test no ping of its own (a Wayland compositor answers no one's ping to a
program).

A program is idle when, twice in a row, its main thread sleeps in poll or
select and every socket it holds has nothing unread in either direction:
the compositor's events are read, and its own requests read by the
compositor. What the compositor then draws comes with its next frame.
"""
import os
import subprocess
import time

WAITS = ("poll", "select", "epoll")


def socket_inodes(pid):
    inodes = set()
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            target = os.readlink(os.path.join(folder, fd))
        except OSError:
            continue  # closed meanwhile
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


def queued(inodes):
    """The Unix sockets among `inodes` with bytes in a queue (ss: unread on
    this end, or sent and unread by the other)."""
    out = subprocess.run(["ss", "-x", "-n", "-a"], stdout=subprocess.PIPE, text=True,
                         check=True, timeout=10).stdout
    busy = []
    for line in out.splitlines()[1:]:
        f = line.split()
        # Netid State Recv-Q Send-Q Local-Address Port Peer-Address Port
        if len(f) >= 8 and f[5] in inodes and f[1] != "LISTEN" and (f[2] != "0" or f[3] != "0"):
            busy.append((f[5], int(f[2]), int(f[3])))
    return busy


def waiting(pid):
    """Whether the process's main thread sleeps in poll, select or epoll."""
    try:
        with open(f"/proc/{pid}/wchan") as f:
            wchan = f.read()
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state == "S" and any(w in wchan for w in WAITS)


def idle_once(pid):
    return waiting(pid) and not queued(socket_inodes(pid))


def wait_idle(pid, timeout, interval=0.03):
    """True once the program is idle twice, `interval` apart; False when
    it was not within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if idle_once(pid):
            time.sleep(interval)
            if idle_once(pid):
                return True
        time.sleep(interval)
    return False
