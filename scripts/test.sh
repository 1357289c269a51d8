#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the unit and integration tests in
# the normal build, again under AddressSanitizer+UBSan and under ThreadSanitizer, and the
# fuzz targets for a bounded time. GL tests draw into a private Xvfb display.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
passed=0
failed=0
started=()

db_dir=""
galera_dir=""
cleanup() {
  if [ -n "$galera_dir" ]; then
    ZORQ_GALERA_DIR="$galera_dir" bash "$root/scripts/galera.sh" stop >/dev/null 2>&1
    rm -rf "$galera_dir"
  fi
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "$db_dir" ]; then
    ZORQ_DB_DIR="$db_dir" bash "$root/scripts/db-server.sh" stop >/dev/null 2>&1
    rm -rf "$db_dir"
  fi
}
trap cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

step "dependencies"
bash "$root/scripts/install-deps.sh" || { echo "install-deps failed"; exit 1; }

# A display of our own, so the GL tests never touch the user's session.
start_xvfb() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/tmp/zorq-xvfb-$n.log 2>&1 &
      started+=($!)
      for _ in $(seq 1 50); do
        if xdpyinfo -display ":$n" >/dev/null 2>&1; then
          export DISPLAY=":$n"
          echo "Xvfb on $DISPLAY"
          return 0
        fi
        sleep 0.1
      done
    fi
  done
  echo "warning: no Xvfb display could be started; GL tests will be skipped"
  unset DISPLAY
}
step "display"
start_xvfb
export LIBGL_ALWAYS_SOFTWARE=1

# Runs the test suite of one build folder and adds its counts to the totals.
run_ctest() {
  local dir="$1" label="$2" log
  log="$(mktemp)"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 >"$log" 2>&1
  local rc=$?
  grep -E '(Failed|\*\*\*|tests passed|tests failed|Exception|Timeout)' "$log" | tail -40
  local total fails
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  fails=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  total=${total:-0}
  fails=${fails:-0}
  if [ "$rc" -ne 0 ] && [ "$fails" -eq 0 ]; then fails=1; fi
  if [ "$fails" -ne 0 ]; then
    echo "---- $label failures (full log) ----"
    cat "$log"
  fi
  passed=$((passed + total - fails))
  failed=$((failed + fails))
  echo "$label: $((total - fails)) passed, $fails failed"
  rm -f "$log"
}

# A MariaDB server of our own for the database tests (all three builds reach it through
# ZORQ_DB_PORT); without it those tests would only skip, so it must start.
step "database server"
db_dir="$(mktemp -d /tmp/zorq-db-test-XXXXXX)"
db_out="$(env -u ZORQ_DB_PORT ZORQ_DB_DIR="$db_dir" bash "$root/scripts/db-server.sh" start)"
db_port="$(printf '%s\n' "$db_out" | sed -n 's/^ZORQ_DB_PORT=//p' | tail -1)"
if [ -z "$db_port" ]; then
  echo "the test database server did not start"
  echo "0 passed, 1 failed"
  exit 1
fi
export ZORQ_DB_PORT="$db_port"
echo "MariaDB on 127.0.0.1:$ZORQ_DB_PORT"

# A two-node Galera cluster for the shared-scene tests across servers.
step "Galera cluster"
galera_dir="$(mktemp -d /tmp/zorq-galera-test-XXXXXX)"
galera_out="$(ZORQ_GALERA_DIR="$galera_dir" bash "$root/scripts/galera.sh" start)"
galera_ports="$(printf '%s\n' "$galera_out" | sed -n 's/^ZORQ_GALERA_PORTS=//p' | tail -1)"
if [ -n "$galera_ports" ]; then
  export ZORQ_GALERA_PORTS="$galera_ports"
  echo "Galera nodes on 127.0.0.1:${galera_ports/,/ and 127.0.0.1:}"
else
  echo "the Galera cluster did not start: its test is skipped"
fi

step "build"
if ! bash "$root/scripts/build.sh" "$root/build"; then
  echo "build failed"
  echo "0 passed, 1 failed"
  exit 1
fi
step "tests"
run_ctest "$root/build" "tests"

build_sanitized() {
  local dir="$1" kind="$2"
  cmake -S "$root" -B "$dir" -G Ninja -DZORQ_SANITIZE="$kind" -DCMAKE_BUILD_TYPE=Debug >/dev/null \
    && ninja -C "$dir" zorq-tests zorq-gl-tests zorq-tests-wide zorq zorq-usr
}

step "tests under AddressSanitizer and UBSan"
# The leak check's reading of dynamically loaded libraries' thread-local blocks (Mesa's,
# here) misreads glibc 2.36's layout and crashes after the test has passed; with the
# tracking off, static thread-local storage is still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if build_sanitized "$root/build-asan" address; then
  run_ctest "$root/build-asan" "asan"
else
  echo "asan build failed"; failed=$((failed + 1))
fi

step "tests under ThreadSanitizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
if build_sanitized "$root/build-tsan" thread; then
  run_ctest "$root/build-tsan" "tsan"
else
  echo "tsan build failed"; failed=$((failed + 1))
fi

step "fuzz targets"
if ls "$root"/tests/fuzz/*.cpp >/dev/null 2>&1; then
  if CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DZORQ_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null && ninja -C "$root/build-fuzz" zorqcore $(cd "$root/tests/fuzz" && ls *.cpp | sed 's/\.cpp$//'); then
    for src in "$root"/tests/fuzz/*.cpp; do
      name="$(basename "$src" .cpp)"
      corpus="$root/tests/fuzz/corpus/$name"
      work="$(mktemp -d)"
      [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
      if "$root/build-fuzz/$name" -max_total_time=60 -rss_limit_mb=4096 -timeout=10 "$work" >"/tmp/zorq-$name.log" 2>&1; then
        echo "fuzz $name: ok"; passed=$((passed + 1))
      else
        tail -40 "/tmp/zorq-$name.log"; echo "fuzz $name: FAILED"; failed=$((failed + 1))
      fi
      rm -rf "$work"
    done
  else
    echo "fuzz build failed"; failed=$((failed + 1))
  fi
fi

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
