#pragma once

#include "platform/FontFallback.h"

#include <memory>

/** The system's own fallback: fontconfig's order of the sans-serif typefaces on Linux; on Windows the user
    interface font, the fonts Windows links to it, its symbol and emoji fonts, then every other installed
    family. Typefaces that JUCE cannot draw from outlines (colour bitmaps) are passed over. Any thread.
*/
class SystemFontFallback final : public FontFallback
{
public:
    SystemFontFallback();
    ~SystemFontFallback() override;

    juce::Typeface::Ptr findTypefaceFor (juce::juce_wchar character, const juce::String& style) override;

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (SystemFontFallback)
};
