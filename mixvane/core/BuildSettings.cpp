/*
 * Gives the values fixed at build time by the VELMORA_ macros names as constants, and bundles the
 * service-related ones into the ServiceSettings that the processor receives.
 */
#include "mixvane/core/BuildSettings.h"

#include "velmora/BuildSettings.h"

namespace BuildSettings
{
    const char* const cloudProjectId = VELMORA_CLOUD_PROJECT_ID;
    const char* const functionsBaseUrl = VELMORA_FUNCTIONS_BASE_URL;
    const char* const webApiKey = VELMORA_WEB_API_KEY;
    const char* const identitySignInUrl = VELMORA_IDENTITY_SIGNIN_URL;
    const char* const tokenRefreshUrl = VELMORA_TOKEN_REFRESH_URL;
    const char* const downloadPageUrl = VELMORA_DOWNLOAD_PAGE_URL;
    const char* const pluginVersion = VELMORA_PLUGIN_VERSION;

    // The plug-in version is not part of the bundle; the processor passes it to the update check
    // separately.
    ServiceSettings serviceSettings()
    {
        return ServiceSettings::create (cloudProjectId, functionsBaseUrl, webApiKey,
                                        identitySignInUrl, tokenRefreshUrl, downloadPageUrl);
    }
} // namespace BuildSettings
