#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""A compiler and linker launcher for the web benchmark's other builds of the
module (bench/run-web-toolchains.sh): runs the command CMake gives it with
some of the build's own flags taken out and others put in, so that a build
folder of its own prices one feature (C++ exceptions, say) without a
change to the program's build files.

    web_variant_cc.py [--drop FLAG]... [--add FLAG]... [--env NAME=VALUE]... COMMAND ARGS...

--drop takes out every argument equal to FLAG; --add appends FLAG; --env
runs the command with NAME set to VALUE in its environment. A FLAG
given to --drop that the command does not have is no error: the compiler's
commands have -fexceptions, the linker's -fexceptions."""
import os
import sys


def main(argv):
    drop, add, env = set(), [], dict(os.environ)
    while argv and argv[0] in ("--drop", "--add", "--env"):
        if len(argv) < 2:
            sys.exit(f"web_variant_cc: {argv[0]} without its argument")
        if argv[0] == "--env":
            name, sep, value = argv[1].partition("=")
            if not sep or not name:
                sys.exit(f"web_variant_cc: --env NAME=VALUE, not {argv[1]!r}")
            env[name] = value
        else:
            (drop.add if argv[0] == "--drop" else add.append)(argv[1])
        argv = argv[2:]
    if not argv:
        sys.exit(__doc__.split("\n\n")[1].strip())
    command = [a for a in argv if a not in drop] + add
    os.execvpe(command[0], command, env)


if __name__ == "__main__":
    main(sys.argv[1:])
