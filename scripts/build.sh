#!/usr/bin/env bash
# Builds build/zorq, build/zorq-wide, build/zorq-bench and the tests.
# Usage: scripts/build.sh [BUILD_DIR [extra cmake arguments]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
ninja -C "$dir"
