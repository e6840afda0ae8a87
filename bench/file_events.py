#!/usr/bin/env python3
"""file_events.py FOLDER: prints one line per file opened in FOLDER, as
"MS NAME" where MS is the wall-clock time in milliseconds since 1970 and NAME
the file's name, until ended. A poll of the notifier that finds its mail file
written opens it by name (it checks that the file is still the one it has
open), so a line of the mail file after a delivery marks the poll that finds
the mail.

Linux only (inotify, through ctypes: no package needed)."""
import ctypes
import os
import struct
import sys
import time

IN_OPEN = 0x00000020


def main():
    folder = sys.argv[1]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init()
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_OPEN) < 0:
        print("file_events: cannot watch %s: %s" % (folder, os.strerror(ctypes.get_errno())),
              file=sys.stderr)
        return 1
    header = struct.Struct("iIII")
    while True:
        data = os.read(fd, 65536)
        now = int(time.time() * 1000)
        at = 0
        while at + header.size <= len(data):
            _, mask, _, length = header.unpack_from(data, at)
            name = data[at + header.size:at + header.size + length].rstrip(b"\0").decode(
                "utf-8", "replace")
            at += header.size + length
            if mask & IN_OPEN and name:
                print("%d %s" % (now, name), flush=True)


if __name__ == "__main__":
    sys.exit(main())
