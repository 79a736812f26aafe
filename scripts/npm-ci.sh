#!/bin/sh
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# Installs each folder's npm packages, pinned by its package-lock.json, into
# its node_modules; again only when the lock file has changed since.
#
#   npm-ci.sh FOLDER...
set -eu
command -v npm >/dev/null || { echo "npm is missing (Debian package npm)" >&2; exit 1; }
for folder in "$@"; do
  if ! cmp -s "$folder/package-lock.json" "$folder/node_modules/.linedraw-installed"; then
    echo "Installing npm packages in $folder (npm ci)" >&2
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error >&2 &&
       cp package-lock.json node_modules/.linedraw-installed)
  fi
done
