# The service settings of a test build, sourced by the test scripts: every address on the fake Velmora
# service at 127.0.0.1, on the port the end-to-end tests listen on. The default port follows from the
# checkout's folder, so that two checkouts on one machine can run their suites at the same time.
checkout_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
port="${VELMORA_TEST_SERVICE_PORT:-$((18000 + $(printf '%s' "$checkout_root" | cksum | cut -d' ' -f1) % 1000))}"
service="http://127.0.0.1:$port"
loopback_service_settings=(
    -DVELMORA_TEST_SERVICE_PORT="$port"
    -DVELMORA_CLOUD_PROJECT_ID=velmora-test
    -DVELMORA_FUNCTIONS_BASE_URL="$service/functions/"
    -DVELMORA_IDENTITY_SIGNIN_URL="$service/v1/accounts:signInWithCustomToken"
    -DVELMORA_TOKEN_REFRESH_URL="$service/v1/token"
    -DVELMORA_DOWNLOAD_PAGE_URL="https://velmora.test/plugin/download/windows"
)
