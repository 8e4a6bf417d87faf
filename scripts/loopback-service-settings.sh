# The service settings of a test build, sourced by the test scripts: every address on the fake Velmora
# service at 127.0.0.1, on the port the end-to-end tests listen on. The default port follows from the
# checkout's folder, so that two checkouts on one machine can run their suites at the same time; the
# Windows suite (loopback_service_for_windows=1) takes the odd port beside the Linux suite's even one, so
# that one checkout's two suites can run side by side too without answering each other's plug-ins.
checkout_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
checkout_hash="$(printf '%s' "$checkout_root" | cksum | cut -d' ' -f1)"
port="${VELMORA_TEST_SERVICE_PORT:-$((18000 + 2 * (checkout_hash % 500) + ${loopback_service_for_windows:-0}))}"
service="http://127.0.0.1:$port"
loopback_service_settings=(
    -DVELMORA_TEST_SERVICE_PORT="$port"
    -DVELMORA_CLOUD_PROJECT_ID=velmora-test
    -DVELMORA_FUNCTIONS_BASE_URL="$service/functions/"
    -DVELMORA_IDENTITY_SIGNIN_URL="$service/v1/accounts:signInWithCustomToken"
    -DVELMORA_TOKEN_REFRESH_URL="$service/v1/token"
    -DVELMORA_DOWNLOAD_PAGE_URL="https://velmora.test/plugin/download/windows"
)
