#!/usr/bin/env python3
"""Rewrites a ZIP archive so that its bytes depend on its contents alone.

    reproducible_zip.py ZIP [--source-dir DIR]

Every entry gets the same time, the source's commit time (SOURCE_DATE_EPOCH
if it is set, else the time of the last commit of DIR when DIR is a git
checkout, else 1980-01-01 00:00, the earliest time a ZIP can hold), written
in UTC so that the builder's time zone does not matter. Entries are sorted by
name, carry fixed Unix attributes (0755 for files and folders, so that the
executable stays executable where that matters) and no extra fields: no
owner, no access or change time. Contents are deflated at level 9.

The time rules live in source_date_epoch() so that the reproducibility check
uses the same ones.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest DOS date
ZIP_LAST = 4354819198  # 2107-12-31 23:59:58 UTC, the latest one
FILE_MODE = 0o100755
DIR_MODE = 0o040755
UNIX = 3


class EpochError(Exception):
    pass


def source_date_epoch(source_dir=None, environ=None):
    """The time to stamp on packaged files, and where it came from."""
    environ = os.environ if environ is None else environ
    value = environ.get("SOURCE_DATE_EPOCH")
    if value is not None and value != "":
        value = value.strip()
        if not value.isdigit():
            raise EpochError(f"SOURCE_DATE_EPOCH is not a whole number of seconds: {value!r}")
        return int(value), "SOURCE_DATE_EPOCH"
    git = shutil.which("git")
    if source_dir and git:
        result = subprocess.run(
            [git, "-C", source_dir, "log", "-1", "--format=%ct"],
            capture_output=True, text=True, check=False)
        stamp = result.stdout.strip()
        if result.returncode == 0 and stamp.isdigit():
            return int(stamp), "the last commit"
    return ZIP_EPOCH, "no commit found, the earliest ZIP time"


def zip_date_time(epoch):
    """The entries' date and time as the ZIP holds it: in the format's range,
    and in whole two-second steps, as MS-DOS times count seconds."""
    clamped = min(max(epoch, ZIP_EPOCH), ZIP_LAST)
    return time.gmtime(clamped - clamped % 2)[:6]


def rewrite(path, epoch):
    date_time = zip_date_time(epoch)
    with zipfile.ZipFile(path) as source:
        entries = [(info.filename, source.read(info)) for info in source.infolist()]
    names = [name for name, _ in entries]
    if len(set(names)) != len(names):
        raise ValueError(f"{path} holds an entry twice")
    entries.sort(key=lambda entry: entry[0].encode("utf-8"))

    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=".reproducible-", suffix=".zip", dir=folder)
    os.close(fd)
    try:
        with zipfile.ZipFile(temp, "w") as target:
            for name, data in entries:
                info = zipfile.ZipInfo(name, date_time)
                info.create_system = UNIX
                if name.endswith("/"):
                    info.external_attr = DIR_MODE << 16
                    info.compress_type = zipfile.ZIP_STORED
                    target.writestr(info, b"")
                else:
                    info.external_attr = FILE_MODE << 16
                    info.compress_type = zipfile.ZIP_DEFLATED
                    target.writestr(info, data, compresslevel=9)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("zip")
    parser.add_argument("--source-dir", help="git checkout whose last commit gives the time")
    args = parser.parse_args(argv)
    try:
        epoch, origin = source_date_epoch(args.source_dir)
        rewrite(args.zip, epoch)
    except (EpochError, OSError, ValueError, zipfile.BadZipFile) as error:
        print(f"reproducible_zip: {error}", file=sys.stderr)
        return 1
    stamp = time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(epoch))
    print(f"reproducible_zip: {args.zip}: {len(zipfile.ZipFile(args.zip).namelist())} "
          f"entries dated {stamp} ({origin})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
