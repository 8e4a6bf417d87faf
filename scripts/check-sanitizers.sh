#!/usr/bin/env bash
# Builds the Linux suite with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs it
# the way scripts/test.sh does (virtual display, private D-Bus session, unlocked keyring). With --thread
# it builds build-tsan with ThreadSanitizer instead. Too slow for CI: run it before landing work that
# touches threads, memory or parsing. Debian's Ardour is not built with the sanitizers, yet under
# AddressSanitizer it loads the instrumented plug-ins (see ASAN_OPTIONS below); ThreadSanitizer would take
# Ardour's own uninstrumented synchronisation for races, so its run leaves the Ardour tests out. Extra
# arguments go to CTest (for example -R Capture).
#
# With --fuzz it builds the libFuzzer targets of tests/fuzz with clang in build-fuzz instead and runs each
# for VELMORA_FUZZ_SECONDS (default 600), VELMORA_FUZZ_PARALLEL (default 4) at once, from its seeds in
# tests/fuzz/seeds; extra arguments name the targets to run (for example picture mixvane_state).
set -euo pipefail

cd "$(dirname "$0")/.."

if [ "${1:-}" = "--fuzz" ]; then
    shift
    exec bash scripts/sanitizers/fuzz.sh "$@"
fi

sanitizer=address
if [ "${1:-}" = "--thread" ]; then
    sanitizer=thread
    shift
fi

if [ "$sanitizer" = thread ]; then
    build_dir=build-tsan
    flags="-fsanitize=thread"
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/sanitizers/tsan.supp"
    ctest_filter=(-LE ardour)
else
    build_dir=build-asan
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    ctest_filter=()
    # Ardour's tools get the runtime through the library the Ardour tests preload into them, which this
    # build links against it; it then loads after Ardour's own libraries, which the default check refuses.
    export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 detect_stack_use_after_return=1 verify_asan_link_order=0"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
fi

bash scripts/fetch-fonts.sh

# Debug information and frame pointers make the reports readable; ccache keeps rebuilds short.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$flags -g -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="$flags -g -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"

VELMORA_TEST_BUILD_DIR="$build_dir" exec bash scripts/test.sh "${ctest_filter[@]}" "$@"
