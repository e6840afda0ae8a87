#!/usr/bin/python3
"""check_release.py: checks the release files that release.sh wrote.

Usage: check_release.py RELEASE_DIR VERSION MAILCTL

For each zip (win64, win32): it holds exactly notifier.exe, mailctl.exe,
README.txt and MESSAGES.txt, and everything README.txt names is in it; the programs carry no debug sections, keep a link to their debug
file (which exists beside the zip), and read back the version, the product
name and their own file name from the version resource, and the UTF-8 code
page, common controls 6 and per-monitor DPI awareness from the manifest. The
MSI names the version and holds both programs. mailctl --version prints the
version. Every function the programs import is modelled by the Win32 test
double or listed as needing no rule of it (check_imports.py). Prints one
line per check; exits 1 at the first failure.
"""
import os
import subprocess
import sys
import tempfile
import re
import zipfile

import pefile

release_dir, version, mailctl = sys.argv[1:4]
name = "notes-mail-notifier-" + version
ZIP_FILES = ["MESSAGES.txt", "README.txt", "mailctl.exe", "notifier.exe"]
OBJDUMP = {"win64": "x86_64-w64-mingw32-objdump", "win32": "i686-w64-mingw32-objdump"}


def fail(text):
    print("FAILED: " + text)
    sys.exit(1)


def ok(text):
    print("ok: " + text)


def section_names(objdump, data):
    """The section names of a PE image, long ones resolved (objdump reads the string table)."""
    with tempfile.NamedTemporaryFile(suffix=".exe", delete=False) as f:
        f.write(data)
    try:
        out = subprocess.run([objdump, "-h", f.name], capture_output=True, text=True,
                             check=True).stdout
    finally:
        os.unlink(f.name)
    names = []
    for line in out.splitlines():
        parts = line.split()
        if len(parts) > 2 and parts[0].isdigit():
            names.append(parts[1])
    return names


def version_strings(pe):
    """The StringFileInfo values of the version resource."""
    values = {}
    for info in getattr(pe, "FileInfo", []) or []:
        for entry in info:
            if getattr(entry, "Key", b"") == b"StringFileInfo":
                for table in entry.StringTable:
                    for key, value in table.entries.items():
                        values[key.decode()] = value.decode()
    return values


def manifest_text(pe):
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == 24:
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    data = language.data.struct
                    return pe.get_data(data.OffsetToData, data.Size).decode("utf-8")
    return ""


for arch in ("win64", "win32"):
    zip_path = "%s/%s-%s.zip" % (release_dir, name, arch)
    with zipfile.ZipFile(zip_path) as archive:
        names = sorted(archive.namelist())
        if names != ZIP_FILES:
            fail("%s holds %s, expected %s" % (zip_path, names, ZIP_FILES))
        ok("%s holds %s" % (zip_path, ", ".join(names)))
        readme = archive.read("README.txt").decode("utf-8")
        if version not in readme or "\r\n" not in readme:
            fail("README.txt of %s does not name %s in Windows lines" % (arch, version))
        for named in re.findall(r"\b[A-Za-z]+\.(?:txt|exe)\b", readme):
            if named not in names:
                fail("README.txt of %s names %s, which is not in the zip" % (arch, named))
        if "%LOCALAPPDATA%\\Notes\\Data" not in readme:
            fail("README.txt of %s does not name the user's own data folder" % arch)
        messages = archive.read("MESSAGES.txt").decode("utf-8")
        if "Start-up boxes" not in messages or "\r\n" not in messages:
            fail("MESSAGES.txt of %s is not the messages' page in Windows lines" % arch)
        for program in ("notifier.exe", "mailctl.exe"):
            data = archive.read(program)
            sections = section_names(OBJDUMP[arch], data)
            debug = [s for s in sections if s.startswith(".debug")]
            if debug:
                fail("%s %s has debug sections %s" % (arch, program, debug))
            if ".gnu_debuglink" not in sections:
                fail("%s %s has no link to its debug file" % (arch, program))
            debug_file = "%s/%s-%s-debug/%s.debug" % (release_dir, name, arch, program)
            open(debug_file, "rb").close()
            pe = pefile.PE(data=data)
            strings = version_strings(pe)
            want = {"ProductName": "Notes mail notifier", "ProductVersion": version,
                    "FileVersion": version, "OriginalFilename": program}
            for key, value in want.items():
                if strings.get(key) != value:
                    fail("%s %s: %s is %r, expected %r" % (arch, program, key, strings.get(key), value))
            fixed = pe.VS_FIXEDFILEINFO[0]
            numbers = "%d.%d.%d" % (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                                    fixed.FileVersionLS >> 16)
            if numbers != version:
                fail("%s %s: the fixed file version is %s, expected %s" % (arch, program, numbers, version))
            manifest = manifest_text(pe)
            for needle in ("<activeCodePage", ">UTF-8<", "Microsoft.Windows.Common-Controls",
                           'version="6.0.0.0"', "PerMonitorV2"):
                if needle not in manifest:
                    fail("%s %s: the manifest lacks %s" % (arch, program, needle))
            ok("%s %s: %d KB, no debug sections, version %s, manifest" %
               (arch, program, len(data) // 1024, version))

msi = "%s/%s-win64.msi" % (release_dir, name)
properties = subprocess.run(["msiinfo", "export", msi, "Property"], capture_output=True, text=True,
                            check=True).stdout
if "ProductVersion\t%s" % version not in properties:
    fail("%s does not carry version %s" % (msi, version))
files = subprocess.run(["msiinfo", "export", msi, "File"], capture_output=True, text=True,
                       check=True).stdout
for program in ("notifier.exe", "mailctl.exe", "README.txt"):
    if program not in files:
        fail("%s does not install %s" % (msi, program))
ok("%s: version %s with notifier.exe, mailctl.exe and README.txt" % (msi, version))

printed = subprocess.run([mailctl, "--version"], capture_output=True, text=True).stdout.strip()
if version not in printed.split():
    fail("mailctl --version prints %r" % printed)
ok("mailctl --version: " + printed)

# Every function the shipped programs import is modelled by the Win32 test
# double or listed, with why, as needing no rule of it.
zips = [os.path.join(release_dir, "%s-%s.zip" % (name, arch)) for arch in ("win64", "win32")]
checked = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                       "check_imports.py")] + zips)
if checked.returncode != 0:
    fail("the programs import functions that the Win32 double does not know")
ok("every import of the programs is modelled by the Win32 double or listed")
