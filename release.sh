#!/bin/bash
# release.sh: the files a Windows user downloads or an administrator deploys,
# built from build/win64 and build/win32 into build/release:
#
#   notes-mail-notifier-VERSION-win64.zip   notifier.exe, mailctl.exe (stripped), README.txt
#   notes-mail-notifier-VERSION-win32.zip   the same for 32-bit Windows
#   notes-mail-notifier-VERSION-win64.msi   the installer (Program Files, Start menu, start at logon)
#   notes-mail-notifier-VERSION-winNN-debug/  the debug information of each program, beside its zip
#
# VERSION is the project's version (CMakeLists.txt). The programs in the zip
# and the MSI carry no debug information (it would be mapped into memory with
# them); each keeps a link to its .debug file, which debuggers find beside it.
#
# Environment: JOBS for the builds; RELEASE_SKIP_BUILD=1 takes the build
# folders as they are (test.sh builds them first); RELEASE_DIR (default
# build/release).
set -euo pipefail
cd "$(dirname "$0")"
REPO_DIR=$(pwd)
JOBS=${JOBS:-$(nproc)}
# The package list, install_packages, stage and build.
. "$REPO_DIR/scripts/prepare.sh"

RELEASE_DIR=${RELEASE_DIR:-$REPO_DIR/build/release}

if [ "${RELEASE_SKIP_BUILD:-0}" != 1 ]; then
    install_packages ./release.sh
    build build/win64 "notifier mailctl" -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw64.cmake"
    build build/win32 "notifier mailctl" -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw32.cmake"
fi

VERSION=$(product_version)
[ -n "$VERSION" ] || { echo "no version in build/win64/version/version.h" >&2; exit 1; }
NAME=notes-mail-notifier-$VERSION

# Copies $1 to $2 without its debug information, which goes to $3; the copy
# keeps a link to that file. $4 is the target's binutils prefix.
strip_program() {
    local program=$1 stripped=$2 debug=$3 tools=$4
    "$tools-objcopy" --only-keep-debug "$program" "$debug"
    "$tools-objcopy" --strip-all --add-gnu-debuglink="$debug" "$program" "$stripped"
}

# Writes the Windows README for this version into $1, with Windows line ends.
write_readme() {
    sed "s/@VERSION@/$VERSION/g; s/\$/\r/" "$REPO_DIR/packaging/README-Windows.txt" >"$1"
}

# Zips the files of folder $1 into $2, in a fixed order and with a fixed time,
# so that the same programs give the same zip.
make_zip() {
    python3 - "$1" "$2" <<'PYTHON'
import os, sys, zipfile
folder, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
    for name in sorted(os.listdir(folder)):
        info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(os.path.join(folder, name), "rb") as f:
            archive.writestr(info, f.read())
os.replace(target + ".part", target)
PYTHON
}

# Builds the zip (and, for win64, the MSI) of one architecture: $1 win64 or
# win32, $2 its build folder, $3 its binutils prefix, $4 wixl's arch or "".
release_one() {
    local arch=$1 build_dir=$2 tools=$3 msi_arch=$4
    local stage_dir=$RELEASE_DIR/stage-$arch debug_dir=$RELEASE_DIR/$NAME-$arch-debug
    stage "release files for $arch"
    rm -rf "$stage_dir" "$debug_dir"
    mkdir -p "$stage_dir" "$debug_dir"
    strip_program "$build_dir/notifier.exe" "$stage_dir/notifier.exe" "$debug_dir/notifier.exe.debug" "$tools"
    strip_program "$build_dir/tools/mailctl.exe" "$stage_dir/mailctl.exe" "$debug_dir/mailctl.exe.debug" "$tools"
    write_readme "$stage_dir/README.txt"
    # What each message means, with Windows line ends.
    sed 's/$/\r/' "$REPO_DIR/docs/troubleshooting.md" >"$stage_dir/MESSAGES.txt"
    make_zip "$stage_dir" "$RELEASE_DIR/$NAME-$arch.zip"
    echo "$RELEASE_DIR/$NAME-$arch.zip"
    if [ -n "$msi_arch" ]; then
        # wixl takes the files from the folder it runs in.
        local msi=$RELEASE_DIR/$NAME-$arch.msi
        (cd "$stage_dir" && wixl -a "$msi_arch" -D Version="$VERSION" -o "$msi.part" \
            "$REPO_DIR/packaging/notifier.wxs")
        # What wixl cannot write: the secure NOTESDATA, the shortcuts' conditions.
        "$REPO_DIR/packaging/finish-msi.sh" "$msi.part"
        mv -f "$msi.part" "$msi"
        echo "$RELEASE_DIR/$NAME-$arch.msi"
    fi
}

mkdir -p "$RELEASE_DIR"
release_one win64 "$REPO_DIR/build/win64" x86_64-w64-mingw32 x64
release_one win32 "$REPO_DIR/build/win32" i686-w64-mingw32 ""
stage "release $VERSION in $RELEASE_DIR"
ls -l "$RELEASE_DIR"/*.zip "$RELEASE_DIR"/*.msi
