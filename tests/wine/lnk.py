#!/usr/bin/env python3
"""lnk.py: prints the target, the working folder and the arguments of a Windows shortcut (.lnk),
one per line.

Reads the parts of the Shell Link format that a shortcut made by an installer has: the
header's flags, the ID list (skipped), the link info with the target's local path, and
the string data, of which the working folder is one.
"""
import struct
import sys

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR = 0x1, 0x2, 0x4, 0x8, 0x10
HAS_ARGUMENTS = 0x20
IS_UNICODE = 0x80

data = open(sys.argv[1], "rb").read()
if struct.unpack_from("<I", data, 0)[0] != 0x4C:
    sys.exit("not a shortcut: " + sys.argv[1])
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & HAS_ID_LIST:
    at += 2 + struct.unpack_from("<H", data, at)[0]
target = ""
if flags & HAS_LINK_INFO:
    size, header_size, info_flags, _volume, base_path = struct.unpack_from("<IIIII", data, at)
    if info_flags & 1:
        end = data.index(b"\0", at + base_path)
        target = data[at + base_path:end].decode("mbcs" if sys.platform == "win32" else "latin-1")
    at += size


def read_string(at):
    count = struct.unpack_from("<H", data, at)[0]
    if flags & IS_UNICODE:
        return data[at + 2:at + 2 + 2 * count].decode("utf-16-le"), at + 2 + 2 * count
    return data[at + 2:at + 2 + count].decode("latin-1"), at + 2 + count


working = arguments = ""
for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS):
    if flags & flag:
        text, at = read_string(at)
        if flag == HAS_WORKING_DIR:
            working = text
        elif flag == HAS_ARGUMENTS:
            arguments = text
print(target)
print(working)
print(arguments)
