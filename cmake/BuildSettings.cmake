# The deployment of the Velmora service that this build talks to. The defaults name production; test
# builds point the same variables at a loopback service. Every address must use https://, except a
# plain http:// address on 127.0.0.1, which only a test build uses.

set (VELMORA_CLOUD_PROJECT_ID "velmora-prod"
    CACHE STRING "Cloud project of the Velmora service; names the stored sign-in credential")
set (VELMORA_FUNCTIONS_BASE_URL "https://us-central1-velmora-prod.cloudfunctions.net/"
    CACHE STRING "Address of the cloud functions; a function's name follows it directly")
set (VELMORA_WEB_API_KEY "AIzau8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8"
    CACHE STRING "Web API key of the identity project, sent on sign-in and token refresh")
set (VELMORA_IDENTITY_SIGNIN_URL "https://identitytoolkit.googleapis.com/v1/accounts:signInWithCustomToken"
    CACHE STRING "Custom-token sign-in address of the identity service")
set (VELMORA_TOKEN_REFRESH_URL "https://securetoken.googleapis.com/v1/token"
    CACHE STRING "Token refresh address of the secure-token service")
set (VELMORA_DOWNLOAD_PAGE_URL "https://velmora.com/plugin/download/windows"
    CACHE STRING "The plug-in's download page, shown with update notices")

function (velmora_check_service_address name)
    set (address "${${name}}")

    if (NOT address MATCHES "^https://[^/?#@]+(/.*)?$"
        AND NOT address MATCHES "^http://127\\.0\\.0\\.1(:[0-9]+)?(/.*)?$")
        message (FATAL_ERROR "${name} must be an https:// address (plain http:// only on 127.0.0.1): '${address}'")
    endif()

    # The values become C++ string literals and HTTP request lines.
    if (address MATCHES "[\" \t\r\n\\\\]")
        message (FATAL_ERROR "${name} must not contain spaces, quotes or backslashes")
    endif()
endfunction()

foreach (setting VELMORA_FUNCTIONS_BASE_URL VELMORA_IDENTITY_SIGNIN_URL VELMORA_TOKEN_REFRESH_URL VELMORA_DOWNLOAD_PAGE_URL)
    velmora_check_service_address (${setting})
endforeach()

if (NOT VELMORA_FUNCTIONS_BASE_URL MATCHES "/$")
    message (FATAL_ERROR "VELMORA_FUNCTIONS_BASE_URL must end with '/'")
endif()

if (NOT VELMORA_CLOUD_PROJECT_ID MATCHES "^[a-z0-9-]+$")
    message (FATAL_ERROR "VELMORA_CLOUD_PROJECT_ID must be lower-case letters, digits and hyphens")
endif()

# The key ends up in a request header: a line break in it would add headers of its own.
if (NOT VELMORA_WEB_API_KEY MATCHES "^[A-Za-z0-9_-]+$")
    message (FATAL_ERROR "VELMORA_WEB_API_KEY must be letters, digits, hyphens or underscores")
endif()

set (VELMORA_PLUGIN_VERSION "${PROJECT_VERSION}")

set (VELMORA_GENERATED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file ("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in"
                "${VELMORA_GENERATED_INCLUDE_DIR}/velmora/BuildSettings.h" @ONLY)

# Included as "velmora/BuildSettings.h", the one place the values are written down.
include_directories ("${VELMORA_GENERATED_INCLUDE_DIR}")
