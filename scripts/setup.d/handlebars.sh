#!/usr/bin/env bash
# The reference JavaScript Handlebars engine, for the differential tests and the benchmark of
# support/handlebars: node with npm, and the pinned package installed from its lock file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ref="$root/support/handlebars/reference"

as_root=()
if [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null 2>&1; then as_root=(sudo); fi
apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# Debian's npm pulls in Debian's nodejs; a node that already brings its own npm is left alone.
if ! command -v node >/dev/null 2>&1; then
  echo "setup: installing nodejs and npm" >&2
  apt_install nodejs npm
elif ! command -v npm >/dev/null 2>&1; then
  echo "setup: installing npm" >&2
  apt_install npm
fi

stamp="$ref/node_modules/.package-lock.json"
if [[ ! -f "$stamp" || "$ref/package-lock.json" -nt "$stamp" ]]; then
  echo "setup: installing the reference Handlebars engine" >&2
  (cd "$ref" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
