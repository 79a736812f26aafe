# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# What every bench/run-*.sh starts with, read by `. bench/setup.sh` from the
# script (POSIX sh): the source tree as the working folder, `root` and
# `out` (build/bench, where results land), `bench_python` and `native_sizes`.
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/bench"
mkdir -p "$out"
cd "$root"

# bench_python MODULES WHAT: sets `py` to a Python that imports MODULES (a
# comma-separated list); a python3 earlier on PATH may lack what the
# system's has (scripts/install-deps.sh). Exits, naming WHAT, when none does.
bench_python() {
  py=
  for candidate in python3 /usr/bin/python3; do
    if "$candidate" -c "import $1" 2>/dev/null; then py=$candidate; return 0; fi
  done
  echo "$(basename "$0"): no python3 with $2" >&2
  exit 1
}

# native_sizes KIND "NAME FILE..."...: writes $out/KIND-sizes.txt, a line a
# program: "NAME bytes stripped-bytes libs...", the sizes of its files added
# (the program and the back end's module it loads), their shared libraries
# together.
native_sizes() {
  kind=$1
  shift
  : >"$out/$kind-sizes.txt"
  for files in "$@"; do
    set -- $files
    name=$1
    shift
    size=0 stripped=0 libs=
    for file in "$@"; do
      strip -o "$out/$name-$kind.stripped" "$file"
      size=$((size + $(stat -c %s "$file")))
      stripped=$((stripped + $(stat -c %s "$out/$name-$kind.stripped")))
      libs="$libs $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
    done
    libs=$(echo $libs | tr ' ' '\n' | awk '!seen[$0]++' | tr '\n' ' ')
    echo "$name $size $stripped $libs" >>"$out/$kind-sizes.txt"
  done
}
