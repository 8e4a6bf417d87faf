#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz, the rest of the code instrumented
# for coverage with AddressSanitizer and UndefinedBehaviorSanitizer, and runs each for a bounded time from
# its seeds. Called by scripts/check-sanitizers.sh --fuzz; arguments name the targets to run (all without).
#
# Each target runs in libFuzzer's fork mode and goes on after a finding, so that one known fault does not
# hide the others. What it finds lands in build-fuzz/findings/<target>/ (crash-*, timeout-*, oom-*), its
# grown corpus in build-fuzz/corpus/<target>/, its log in build-fuzz/logs/<target>.log. The summary at
# the end gives each target's executions and findings; the script fails when anything was found.
set -euo pipefail

cd "$(dirname "$0")/../.."

seconds="${VELMORA_FUZZ_SECONDS:-600}"
parallel="${VELMORA_FUZZ_PARALLEL:-4}"
build_dir=build-fuzz

if ! command -v clang++ >/dev/null || ! command -v clang >/dev/null; then
    echo "clang is not installed: the fuzz targets need its libFuzzer (apt-get install clang)" >&2
    exit 1
fi

bash scripts/fetch-fonts.sh

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -fno-omit-frame-pointer"
link_flags="-fsanitize=address,undefined"

CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_FUZZERS=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link_flags" -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$link_flags"
cmake --build "$build_dir" --target velmora_fuzzers --parallel "${VELMORA_JOBS:-$(nproc)}"

if [ "$#" -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for folder in tests/fuzz/seeds/*/; do
        targets+=("$(basename "$folder")")
    done
fi

export ASAN_OPTIONS="detect_stack_use_after_return=1 allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"

# One target: a finding of the same fault again and again is expected while the fault is open, so the run
# goes on past crashes, time-outs (10 s for one input) and inputs that ask for more than 2 GB. Files larger
# than 256 MB stop the writer (SIGXFSZ, a finding too): no input of a few kilobytes may fill the disk.
run_target() {
    local target="$1"
    local program="$build_dir/tests/fuzz/velmora_fuzz_$target"
    local corpus="$build_dir/corpus/$target"
    local findings="$build_dir/findings/$target"
    local scratch="$build_dir/scratch/$target"
    local dictionary=()

    mkdir -p "$corpus" "$findings" "$build_dir/logs"
    rm -rf "$scratch" && mkdir -p "$scratch/home" "$scratch/runtime" && chmod 700 "$scratch/runtime"

    case "$target" in
        service_answer | stored_session | capture_metadata) dictionary=(-dict=tests/fuzz/dictionaries/json.dict) ;;
        mixvane_state | lanecast_state) dictionary=(-dict=tests/fuzz/dictionaries/xml.dict) ;;
    esac

    (
        ulimit -f 262144
        # The plug-ins in the bundles find their folders and the Secret Service through the environment:
        # all of it private to the run, and no session bus to reach.
        export TMPDIR="$PWD/$scratch" HOME="$PWD/$scratch/home" XDG_DATA_HOME="$PWD/$scratch/home/data" \
            XDG_RUNTIME_DIR="$PWD/$scratch/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$PWD/$scratch/no-bus"
        unset DISPLAY
        "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -malloc_limit_mb=2048 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
            -artifact_prefix="$findings/" "${dictionary[@]}" "$corpus" "tests/fuzz/seeds/$target"
    ) >"$build_dir/logs/$target.log" 2>&1 || true

    rm -rf "$scratch"
    echo "$target done"
}

export -f run_target
export build_dir seconds
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_target {}'

# What a finding is: each saved input runs again on its own (at most 20 per target), and its sanitizer's
# summary with the first frame in this repository's code (else JUCE's) names it; findings are counted by that name.
describe_finding() {
    local program="$1" input="$2" scratch="$build_dir/scratch/triage"
    rm -rf "$scratch" && mkdir -p "$scratch/home" "$scratch/runtime" && chmod 700 "$scratch/runtime"
    local report
    report="$(
        ulimit -f 262144
        export TMPDIR="$PWD/$scratch" HOME="$PWD/$scratch/home" XDG_DATA_HOME="$PWD/$scratch/home/data" \
            XDG_RUNTIME_DIR="$PWD/$scratch/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$PWD/$scratch/no-bus"
        unset DISPLAY
        timeout 120 "$program" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 "$input" 2>&1 || true
    )"
    rm -rf "$scratch"

    local summary frame
    summary="$(grep -m 1 -E '^SUMMARY: ' <<<"$report" | sed -E 's/\(\/[^)]*\)//g; s/^SUMMARY: //' || true)"
    local frames
    frames="$(grep -E '^ +#[0-9]+ 0x[0-9a-f]+ in .* /[^ ]+\.(cpp|h):[0-9]+' <<<"$report" |
        grep -v -E 'compiler-rt|sanitizer_common|LLVMFuzzer|fuzzer::' || true)"
    frame="$( (grep -F " $PWD/" <<<"$frames" || true; head -n 1 <<<"$frames") | head -n 1 |
        sed -E 's/^ +#[0-9]+ 0x[0-9a-f]+ in //; s| /[^ ]*/build-fuzz/[^ ]*\.\./| |; s| '"$PWD"'/| |' || true)"
    echo "${summary:-does not happen again on its own}${frame:+ | $frame}"
}

found=0
echo
for target in "${targets[@]}"; do
    log="$build_dir/logs/$target.log"
    status="$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)"
    executions="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")"
    elapsed="$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$status")"
    inputs=("$build_dir/findings/$target"/*)
    [ -e "${inputs[0]}" ] || inputs=()

    echo "$target: ${executions:-0} executions in ${elapsed:-0} s, ${#inputs[@]} inputs saved as findings"

    if [ "${#inputs[@]}" -gt 0 ]; then
        found=1
        for input in "${inputs[@]:0:20}"; do
            describe_finding "$build_dir/tests/fuzz/velmora_fuzz_$target" "$input"
        done | sort | uniq -c | sort -rn | sed 's/^/    /'
    fi
done

exit "$found"
