/*
 * Decodes the embedded logo PNG once, through JUCE's image cache.
 */
#include "shared/ui/VelmoraLogo.h"

#include <VelmoraAssets.h>

juce::Image velmoraLogo()
{
    return juce::ImageCache::getFromMemory (VelmoraAssets::VelmoraLogo_png, VelmoraAssets::VelmoraLogo_pngSize);
}
