#!/usr/bin/python3
"""check_imports.py: every function a built program imports from Windows is
either modelled by the Win32 test double or listed, with why, in
tests/doubles/unmodelled_imports.txt, so that a new call cannot slip in
without the double knowing Windows' rules for it.

Usage: check_imports.py PROGRAM.exe...   (the win64 and win32 notifier.exe
and mailctl.exe; or zip files, whose .exe files are read)

Modelled are the functions that platform/native/platform.h declares, which
the double defines. Both the direct and the delayed import tables are read.
Fails (exit 1) when a program imports a function that is neither modelled
nor listed, or when a listed function is imported by none of the programs.
"""
import io
import os
import re
import sys
import zipfile

import pefile

TREE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PLATFORM_H = os.path.join(TREE, "platform", "native", "platform.h")
LISTED = os.path.join(TREE, "tests", "doubles", "unmodelled_imports.txt")


def modelled_names():
    """The functions that the native platform header declares."""
    return set(re.findall(r"\bWINAPI\s+(\w+)\s*\(", open(PLATFORM_H, encoding="utf-8").read()))


def listed_entries():
    """The (dll, function) pairs of the list, each under a reason; "*" is every function."""
    entries, reason = [], None
    for number, line in enumerate(open(LISTED, encoding="utf-8"), 1):
        line = line.strip()
        if line.startswith("##"):
            reason = line
            continue
        if not line or line.startswith("#"):
            continue
        parts = line.split()
        if len(parts) != 2:
            sys.exit("%s:%d: not \"DLL FUNCTION\": %s" % (LISTED, number, line))
        if reason is None:
            sys.exit("%s:%d: %s is listed under no reason" % (LISTED, number, line))
        entries.append((parts[0].lower(), parts[1]))
    return entries


def imports_of(name, data):
    """The (dll, function) pairs that the PE image `data` imports by name."""
    pe = pefile.PE(data=data, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
    found = set()
    for table in ("DIRECTORY_ENTRY_IMPORT", "DIRECTORY_ENTRY_DELAY_IMPORT"):
        for entry in getattr(pe, table, []):
            for imported in entry.imports:
                if imported.name:
                    found.add((entry.dll.decode().lower(), imported.name.decode()))
    if not found:
        sys.exit("%s imports nothing: not a program of the build?" % name)
    return found


def programs(paths):
    """(name, bytes) of each program given, the .exe files of a zip included."""
    for path in paths:
        if path.endswith(".zip"):
            with zipfile.ZipFile(path) as archive:
                for member in archive.namelist():
                    if member.endswith(".exe"):
                        yield "%s:%s" % (os.path.basename(path), member), archive.read(member)
        else:
            yield path, open(path, "rb").read()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    modelled, listed = modelled_names(), listed_entries()
    used = set()
    failed = False
    for name, data in programs(sys.argv[1:]):
        unknown = []
        for dll, function in sorted(imports_of(name, data)):
            if function in modelled:
                continue
            match = [entry for entry in listed if entry[0] == dll and entry[1] in ("*", function)]
            if match:
                used.update(match)
            else:
                unknown.append("%s %s" % (dll, function))
        if unknown:
            failed = True
            print("FAILED: %s imports what the double does not model and the list does not name: %s"
                  % (name, ", ".join(unknown)))
        else:
            print("ok: every import of %s is modelled or listed" % name)
    stale = [entry for entry in listed if entry not in used]
    if stale:
        failed = True
        print("FAILED: listed but imported by none of the programs: %s"
              % ", ".join("%s %s" % entry for entry in stale))
    sys.exit(1 if failed else 0)


main()
