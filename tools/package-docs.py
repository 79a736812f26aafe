#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""The native install's documents, written at build time from their one source.

    package-docs.py metainfo CHANGELOG.md TEMPLATE APP_ID OUT
        the AppStream metainfo: TEMPLATE with @LINEDRAW_APP_ID@ and
        @LINEDRAW_RELEASES@ filled in, the releases from CHANGELOG.md
    package-docs.py changelog CHANGELOG.md MAINTAINER OUT.gz
        the Debian package's changelog.gz: each release of CHANGELOG.md as
        an entry of Debian's changelog format
    package-docs.py copyright LICENSE MAINTAINER OUT
        the Debian package's machine-readable copyright file, with the
        licence's text from LICENSE
    package-docs.py gzip IN OUT.gz
        IN compressed as Debian wants its documents: at the highest level,
        with no name and no time in the header, so that two builds agree

CHANGELOG.md is in the Keep a Changelog form: a release is a heading
"## [VERSION] - YYYY-MM-DD", its kinds of change "### Added" and so on, and
each change a "- " item, continued on indented lines. [Unreleased] is no
release and is left out.
"""
import datetime
import gzip
import html
import re
import sys
import textwrap

RELEASE = re.compile(r"^## \[(?P<version>[^\]]+)\](?: - (?P<date>\d{4}-\d{2}-\d{2}))?\s*$")
KIND = re.compile(r"^### (?P<kind>.+?)\s*$")


class BadInput(Exception):
    pass


def plain(text):
    """Markdown's inline marks dropped: [text](link) as text, no backticks."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return text.replace("`", "")


def releases(path):
    """[(version, date, [(kind, [item, ...]), ...]), ...], newest first."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found, release, kind, item = [], None, None, None
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        if line.startswith("## "):
            match = RELEASE.match(line)
            if not match:
                raise BadInput(f"{where}: a release heading is '## [VERSION] - YYYY-MM-DD'")
            kind = item = None
            if match["version"] == "Unreleased":
                release = None
                continue
            if not match["date"]:
                raise BadInput(f"{where}: release {match['version']} has no date")
            datetime.date.fromisoformat(match["date"])
            release = (match["version"], match["date"], [])
            found.append(release)
        elif line.startswith("### "):
            item = None
            if release is None:
                continue
            kind = (KIND.match(line)["kind"], [])
            release[2].append(kind)
        elif line.startswith("- "):
            if release is None:
                continue
            if kind is None:
                raise BadInput(f"{where}: a change outside a '### Added' (or other kind) section")
            kind[1].append(line[2:].strip())
            item = kind[1]
        elif line.startswith("  ") and line.strip() and item is not None:
            item[-1] += " " + line.strip()
        elif not line.strip():
            continue
        else:
            item = None
    for version, date, kinds in found:
        if not any(items for _, items in kinds):
            raise BadInput(f"{path}: release {version} lists no change")
    return found


def metainfo(changelog, template, app_id, out):
    parts = ["<releases>"]
    for version, date, kinds in releases(changelog):
        parts.append(f'    <release version="{html.escape(version)}" date="{date}">')
        parts.append("      <description>")
        for kind, items in kinds:
            if not items:
                continue
            parts.append(f"        <p>{html.escape(plain(kind))}:</p>")
            parts.append("        <ul>")
            parts += [f"          <li>{html.escape(plain(i), quote=False)}</li>" for i in items]
            parts.append("        </ul>")
        parts.append("      </description>")
        parts.append("    </release>")
    parts.append("  </releases>")
    with open(template, encoding="utf-8") as f:
        text = f.read()
    for marker in ("@LINEDRAW_APP_ID@", "@LINEDRAW_RELEASES@"):
        if marker not in text:
            raise BadInput(f"{template}: no {marker} to fill in")
    text = text.replace("@LINEDRAW_APP_ID@", app_id).replace("@LINEDRAW_RELEASES@", "\n".join(parts))
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


def write_gzip(data, out):
    with open(out, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as z:
            z.write(data)


def changelog(source, maintainer, out):
    entries = []
    for version, date, kinds in releases(source):
        lines = [f"linedraw ({version}) unstable; urgency=medium", ""]
        for kind, items in kinds:
            for item in items:
                text = f"{kind}: {plain(item)}"
                lines += textwrap.wrap(text, 78, initial_indent="  * ", subsequent_indent="    ")
        # The release's day, at midnight UTC: the date is all the source says.
        day = datetime.datetime.fromisoformat(date).replace(tzinfo=datetime.timezone.utc)
        lines += ["", f" -- {maintainer}  {day.strftime('%a, %d %b %Y %H:%M:%S +0000')}", ""]
        entries.append("\n".join(lines))
    if not entries:
        raise BadInput(f"{source}: no release")
    write_gzip("\n".join(entries).encode("utf-8"), out)


def copyright_file(license_path, maintainer, out):
    with open(license_path, encoding="utf-8") as f:
        text = f.read().splitlines()
    holder = next((l for l in text if l.startswith("Copyright")), None)
    start = next((i for i, l in enumerate(text) if l.startswith("Permission is hereby granted")), None)
    if holder is None or start is None:
        raise BadInput(f"{license_path}: not the MIT licence with its copyright line")
    holder = re.sub(r"^Copyright (\(c\) )?", "", holder)
    body = [f" {l}" if l.strip() else " ." for l in text[start:]]
    while body and body[-1] == " .":
        body.pop()
    lines = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
             "Upstream-Name: linedraw",
             f"Upstream-Contact: {maintainer}",
             "",
             "Files: *",
             f"Copyright: {holder}",
             "License: MIT",
             "",
             "License: MIT", *body, ""]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main(argv):
    commands = {"metainfo": (metainfo, 4), "changelog": (changelog, 3),
                "copyright": (copyright_file, 3), "gzip": (None, 2)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) - 2 != commands[argv[1]][1]:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        if argv[1] == "gzip":
            with open(argv[2], "rb") as f:
                write_gzip(f.read(), argv[3])
        else:
            commands[argv[1]][0](*argv[2:])
    except (OSError, ValueError, BadInput) as e:
        print(f"package-docs: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
