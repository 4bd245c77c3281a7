#!/usr/bin/env bash
# Builds the test configuration (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# the whole test suite. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

build=build-test
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DGF_SANITIZE=ON -DGF_WERROR=ON -DGF_TESTS=ON -DGF_BENCH=ON
cmake --build "$build"

# The sanitizer's interception of __tls_get_addr can record a thread's dynamic TLS block with
# a bogus address (seen: "DTLS 16 at 0x12a4-0x18000023a6" on the main thread of a test that
# draws through Mesa's dlopen'd swrast driver), and the leak checker's tracer then crashes
# reading it at exit. Without the interception the checker scans no dynamic TLS of dlopen'd
# libraries: that can only report a leak too many, never hide one.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1
jobs=$(nproc)
run_tests() {
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@"
}
# True when the output CTest logged for the test named $2 in the log $1 shows that its one
# failure is the leak checker's tracer crashing at exit.
tracer_crash_only() {
  awk -v name="$2" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { inside = (substr($0, index($0, "Test: ") + 6) == name) }
    !inside { next }
    /LeakSanitizer has encountered a fatal error/ { fatal = 1 }
    /Tracer caught signal/ { tracer = 1 }
    /^\[  PASSED  \] 1 test\./ { passed = 1 }
    /^\[  FAILED  \]|ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:/ { other = 1 }
    END { exit !(fatal && tracer && passed && !other) }
  ' "$1"
}
status=0
run_tests "$@" || status=$?
if [ "$status" -ne 0 ]; then
  # The leak checker stops every thread to scan it; its tracer can crash ("Tracer caught
  # signal 11") on a thread that is ending as the process exits, after every check of the test
  # has passed. The thread found ending then is GLib's (libglib-2.0): a worker of its shared
  # thread pool, on which GTK's simple input method loads its compose tables, ends on its own
  # 15 seconds after its last task, at whatever moment that is. The window tests end it before
  # they exit (platform::ui::test::EndIdleLibraryThreads), and our own picture workers are
  # joined, never left ending; other libraries' threads may still do it. A failed test runs
  # once more only when its own output shows that crash and nothing else: its test passed,
  # and no other report of the sanitisers. Any other failure stands.
  temp="$build/Testing/Temporary"
  rerun=()
  others=0
  while IFS= read -r name; do
    if tracer_crash_only "$temp/LastTest.log" "$name"; then
      rerun+=("$name")
    else
      others=$((others + 1))
    fi
  done < <(sed 's/^[0-9]*://' "$temp/LastTestsFailed.log" 2>/dev/null)
  if [ "${#rerun[@]}" -gt 0 ] && [ "$others" -eq 0 ]; then
    echo "The leak checker's tracer crashed at exit in ${rerun[*]}; running those tests again." >&2
    pattern=$(printf '%s\n' "${rerun[@]}" | sed 's/[][\\.^$*+?(){}|]/\\&/g' | paste -sd '|')
    status=0
    run_tests -R "^($pattern)\$" || status=$?
  fi
fi
exit "$status"
