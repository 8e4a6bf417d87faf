#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where text goes for the characters that the product's own typeface has no glyph for: a typeface of the
    system that has one, chosen as the system itself would fall back.
*/
class FontFallback
{
public:
    virtual ~FontFallback() = default;

    enum class Weight
    {
        regular,
        medium,
        semiBold,
        bold
    };

    /** The weight a style name asks for ("SemiBold" also contains "bold", so it is asked first). */
    static Weight weightOf (const juce::String& style)
    {
        const auto lower = style.toLowerCase();

        if (lower.contains ("semibold"))
            return Weight::semiBold;

        if (lower.contains ("bold"))
            return Weight::bold;

        if (lower.contains ("medium"))
            return Weight::medium;

        return Weight::regular;
    }

    /** A typeface with a glyph for the character, of the weight nearest the style name ("Regular", "Medium",
        "SemiBold", "Bold"); nullptr when no typeface of the system has one. The same typeface comes back as
        the same object, so callers may tell typefaces apart by their address.
    */
    virtual juce::Typeface::Ptr findTypefaceFor (juce::juce_wchar character, const juce::String& style) = 0;
};
