/*
 * Gives the editors one look: JUCE's light V4 scheme recoloured from the palette, four DM Sans
 * weights that all share one system font fallback for the characters DM Sans lacks, and rounded
 * button and text-field drawing with brightness-scaled fills. The constructor makes the instance
 * JUCE's default look and feel and clears the typeface cache. The destructor undoes both, but only
 * while this instance is still the default. getTypefaceForFont sends fonts with the default
 * sans-serif name to the weight their style name asks for. sharedLookAndFeel keeps one instance
 * alive while any holder has it, and builds a fresh one after the last holder lets go.
 */
#include "shared/ui/VelmoraLookAndFeel.h"

#include "platform/SystemFontFallback.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"
#include "shared/ui/TypefaceWithFallback.h"

#include <VelmoraAssets.h>

namespace
{
    // Caps the corner radius of buttons, and is the fixed radius of every text field.
    constexpr float cornerRadius = 8.0f;
    // Disabled buttons keep 40 % of their alpha: an opaque 255 becomes roundToInt (102.0) = 102.
    constexpr float disabledAlpha = 0.4f;

    // 1 / 1.15 and 1 / 1.06, written out so that every platform truncates the same products.
    constexpr double pressedFactor = 0.8695652;
    // A component of 200 becomes 173 when pressed (173.91 truncated) and 188 when hovered (188.68
    // truncated).
    constexpr double hoveredFactor = 0.9433963;

    // What DM Sans has no glyph for (other scripts than Latin, emoji) is drawn in the system's typefaces.
    juce::Typeface::Ptr makeTypeface (const char* data, int size, const char* weight,
                                      const std::shared_ptr<FontFallback>& fallback)
    {
        // Each weight is built with the same fallback pointer, so the four typefaces share one
        // SystemFontFallback.
        return new TypefaceWithFallback (data, (size_t) size, weight, fallback);
    }
} // namespace

// fallback is declared before the four typefaces, so it already exists when they are built from
// it; putting the members in another order would hand them an empty pointer.
VelmoraLookAndFeel::VelmoraLookAndFeel()
    : LookAndFeel_V4 (getLightColourScheme())
    , fallback (std::make_shared<SystemFontFallback>())
    , regular (makeTypeface (VelmoraAssets::DMSans_400Regular_ttf, VelmoraAssets::DMSans_400Regular_ttfSize, "Regular",
                             fallback))
    , medium (makeTypeface (VelmoraAssets::DMSans_500Medium_ttf, VelmoraAssets::DMSans_500Medium_ttfSize, "Medium",
                            fallback))
    , semiBold (makeTypeface (VelmoraAssets::DMSans_600SemiBold_ttf, VelmoraAssets::DMSans_600SemiBold_ttfSize,
                              "SemiBold", fallback))
    , bold (makeTypeface (VelmoraAssets::DMSans_700Bold_ttf, VelmoraAssets::DMSans_700Bold_ttfSize, "Bold", fallback))
{
    // Fitted text is shortened with an ellipsis, never squeezed sideways.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

    // The outline ids get a default-constructed Colour, which is fully transparent, so those
    // outlines don't show.
    const std::pair<int, juce::Colour> widgetColours[] = {
        { juce::ResizableWindow::backgroundColourId, Palette::background },
        { juce::Label::textColourId, Palette::text },
        { juce::TextButton::buttonColourId, Palette::surface },
        { juce::TextButton::textColourOffId, Palette::text },
        { juce::TextButton::textColourOnId, Palette::text },
        { juce::TextEditor::backgroundColourId, Palette::surface },
        { juce::TextEditor::textColourId, Palette::text },
        { juce::TextEditor::outlineColourId, juce::Colour() },
        { juce::TextEditor::focusedOutlineColourId, Palette::accent },
        { juce::TextEditor::highlightColourId, Palette::accent.withAlpha ((juce::uint8) 0x40) },
        { juce::TextEditor::highlightedTextColourId, Palette::text },
        { juce::CaretComponent::caretColourId, Palette::accent },
        { juce::PopupMenu::backgroundColourId, Palette::background },
        { juce::PopupMenu::textColourId, Palette::text },
        { juce::PopupMenu::headerTextColourId, Palette::secondaryText },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::accent },
        { juce::PopupMenu::highlightedTextColourId, Palette::white },
        { juce::ComboBox::backgroundColourId, Palette::surface },
        { juce::ComboBox::textColourId, Palette::text },
        { juce::ComboBox::outlineColourId, juce::Colour() },
        { juce::ComboBox::arrowColourId, Palette::secondaryText },
    };

    // A component that has no colour of its own for one of these ids finds it here.
    for (const auto& [colourId, colour] : widgetColours)
        setColour (colourId, colour);

    // Windows that JUCE opens by itself (menus, tooltips) draw with it too. Typefaces that an earlier
    // default looked up must not outlive it in JUCE's cache.
    juce::LookAndFeel::setDefaultLookAndFeel (this);
    // The cache is cleared after the new default is set, so the next typeface lookup asks this
    // instance.
    juce::Typeface::clearTypefaceCache();
}

VelmoraLookAndFeel::~VelmoraLookAndFeel()
{
    // If another instance has since become the default, it is left alone. Clearing the cache keeps
    // the typefaces this instance handed out from outliving it.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

juce::Typeface::Ptr VelmoraLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Fonts with any other typeface name go through JUCE's usual lookup.
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return LookAndFeel::getTypefaceForFont (font);

    // Regular breaks out of the switch to the shared return below, so any weight without a case
    // also gets regular.
    switch (FontFallback::weightOf (font.getTypefaceStyle()))
    {
        case FontFallback::Weight::semiBold:
            return semiBold;
        case FontFallback::Weight::bold:
            return bold;
        case FontFallback::Weight::medium:
            return medium;
        case FontFallback::Weight::regular:
            break;
    }

    return regular;
}

//==============================================================================
juce::Colour VelmoraLookAndFeel::scaleBrightness (juce::Colour colour, double factor)
{
    // The cast truncates: with the pressed factor, 255 gives 221.74, which becomes 221.
    const auto scale = [factor] (juce::uint8 component) { return (juce::uint8) ((double) component * factor); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()),
                         colour.getAlpha());
}

juce::Colour VelmoraLookAndFeel::scaleAlpha (juce::Colour colour, float factor)
{
    // The result is rounded, then clamped at 255 so that a factor above 1 can't wrap the byte. For
    // example, alpha 200 at 0.4 gives 80.
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}

juce::Colour VelmoraLookAndFeel::getButtonFill (juce::Colour background, bool highlighted, bool down, bool enabled)
{
    auto fill = background;

    if (down)
        fill = scaleBrightness (fill, pressedFactor);
    else if (highlighted)
        fill = scaleBrightness (fill, hoveredFactor);

    // The fade is applied after the darkening, so a pressed, disabled button is both darker and at
    // 40 % alpha.
    return enabled ? fill : scaleAlpha (fill, disabledAlpha);
}

float VelmoraLookAndFeel::getButtonCornerRadius (float height)
{
    // A 12-high button gets radius 6, and a 40-high one gets 8.
    return juce::jmin (height / 2.0f, cornerRadius);
}

void VelmoraLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                               bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // The background is the colour the caller passes in, and the enabled state is read from the
    // button itself.
    g.setColour (getButtonFill (background, highlighted, down, button.isEnabled()));
    g.fillRoundedRectangle (bounds, getButtonCornerRadius (bounds.getHeight()));
}

juce::Font VelmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // Every text button uses the emphasis style; the button height passed in is ignored.
    return fontForStyle (TextStyle::emphasis);
}

//==============================================================================
void VelmoraLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The corners always use the full radius, unlike buttons, which cap it at half their height.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerRadius);
}

void VelmoraLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An unfocused field has no outline; a focused one is ringed in the accent.
    if (! editor.isEnabled() || editor.isReadOnly() || ! editor.hasKeyboardFocus (true))
        return;

    constexpr float thickness = 1.5f;
    g.setColour (editor.findColour (juce::TextEditor::focusedOutlineColourId));
    // The rectangle is inset by half the stroke so the line stays inside the editor. jmax keeps
    // the width and height from going negative when the editor is thinner than the stroke.
    g.drawRoundedRectangle (thickness / 2.0f, thickness / 2.0f, juce::jmax ((float) width - thickness, 0.0f),
                            juce::jmax ((float) height - thickness, 0.0f), cornerRadius, thickness);
}

//==============================================================================
juce::Font VelmoraLookAndFeel::getPopupMenuFont()
{
    return fontForStyle (TextStyle::body);
}

juce::Font VelmoraLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // Closed combo boxes and their open lists share one font.
    return getPopupMenuFont();
}

//==============================================================================
std::shared_ptr<VelmoraLookAndFeel> sharedLookAndFeel()
{
    static juce::SpinLock lock;
    // Only a weak pointer is kept, so the instance dies with its last holder and this static never
    // keeps it alive.
    static std::weak_ptr<VelmoraLookAndFeel> living;

    // The lock makes the check and the creation one step, so two editors that open together get
    // the same instance.
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (auto instance = living.lock())
        return instance;

    // The constructor runs under the spin lock, and that includes making this instance the default
    // look and feel.
    auto instance = std::make_shared<VelmoraLookAndFeel>();
    living = instance;
    return instance;
}
