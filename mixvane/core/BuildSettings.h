#pragma once

#include "mixvane/service/ServiceSettings.h"

/** The values fixed when the build was configured: the Velmora deployment and the plug-in's version. */
namespace BuildSettings
{
    extern const char* const cloudProjectId;
    extern const char* const functionsBaseUrl;
    extern const char* const webApiKey;
    extern const char* const identitySignInUrl;
    extern const char* const tokenRefreshUrl;
    extern const char* const downloadPageUrl;

    /** The plug-in's own version, the one update checks compare. */
    extern const char* const pluginVersion;

    /** The service settings of this build's deployment. */
    ServiceSettings serviceSettings();
} // namespace BuildSettings
