/*
 * Lays out one of every shared widget and each text style on a 720 by 640 sheet and saves it at
 * normal and twice scale with the shared look and feel. The constructor creates and sets up the
 * children. resized stacks labels and buttons in a left column and places switches, field, combo,
 * meters and progress tracks at fixed spots on the right. paint draws the gradient avatars and
 * logo directly. Edge values are chosen on purpose: a nearly silent meter, one over full scale,
 * and progress at 0, 0.001 and 1.
 */
#include "mixvane/ui/AvatarGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/IconButton.h"
#include "mixvane/ui/ProgressTrack.h"
#include "mixvane/ui/RoundedImage.h"
#include "shared/ui/LevelMeter.h"
#include "shared/ui/Palette.h"
#include "shared/ui/SwitchButton.h"
#include "shared/ui/TextStyle.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/support/Snapshot.h"

#include <VelmoraAssets.h>
#include <gtest/gtest.h>

namespace
{
    /** Every shared widget and text style on one sheet, drawn with the shared look and feel. */
    class WidgetSheet final : public juce::Component
    {
    public:
        WidgetSheet()
        {
            // The loop index is passed as the TextStyle, so this order must follow that enum; each
            // label starts with its style's name, size and weight.
            const char* styleNames[] = { "largeTitle 24 Bold",   "title 18 Bold",      "heading 15 Bold",
                                         "emphasis 14 SemiBold", "body 13 Regular",    "bodySecondary 13 Regular",
                                         "caption 12 Regular",   "footnote 11 Regular" };

            for (int style = 0; style < 8; ++style)
            {
                auto* label = styleLabels.add (std::make_unique<juce::Label>());
                label->setText (juce::String (styleNames[style]) + "  Stems travel with the bounce",
                                juce::dontSendNotification);
                // Only bodySecondary is drawn in the secondary text colour; every other style uses
                // the main text colour.
                styleLabel (*label, style, style == TextStyle::bodySecondary ? Palette::secondaryText : Palette::text,
                            juce::Justification::centredLeft);
                addAndMakeVisible (label);
            }

            // IconButton::none gets the primary style, and every icon button gets the secondary
            // style on the surface colour.
            const std::pair<int, const char*> icons[] = {
                { IconButton::none, "Send" },         { IconButton::swap, "Change Track" },
                { IconButton::play, "Preview" },      { IconButton::pause, "Pause" },
                { IconButton::close, "Remove Link" }, { IconButton::back, "Projects" },
                { IconButton::plus, "New Track" }
            };

            for (const auto& [icon, text] : icons)
            {
                auto* button = buttons.add (std::make_unique<IconButton>());
                button->icon = icon;
                button->setButtonText (text);
                icon == IconButton::none ? stylePrimaryButton (*button)
                                         : styleSecondaryButton (*button, Palette::surface);
                addAndMakeVisible (button);
            }

            // A disabled primary button, to show its dimmed look.
            auto* disabled = buttons.add (std::make_unique<IconButton>());
            disabled->icon = IconButton::play;
            disabled->setButtonText ("Disabled");
            stylePrimaryButton (*disabled);
            disabled->setEnabled (false);
            addAndMakeVisible (disabled);

            switchOff.setToggleState (false, juce::dontSendNotification);
            switchOn.setToggleState (true, juce::dontSendNotification);
            addAndMakeVisible (switchOff);
            addAndMakeVisible (switchOn);

            // Meter one is nearly silent, meter two has different left and right levels, and meter
            // three is at and past full scale.
            meters[0].levels[0] = 0.001f;
            meters[1].levels[0] = 0.5f;
            meters[1].levels[1] = 0.1f;
            meters[2].levels[0] = 1.0f;
            meters[2].levels[1] = 2.0f;

            for (auto& meter : meters)
                addAndMakeVisible (meter);

            // Pairs each progress value with its fill colour, running from empty and barely
            // started up to full.
            const std::pair<double, juce::Colour> progressCases[] = { { 0.0, Palette::accent },
                                                                      { 0.001, Palette::accent },
                                                                      { 0.5, Palette::accent },
                                                                      { 0.85, Palette::orange },
                                                                      { 1.0, Palette::red } };

            for (int index = 0; index < 5; ++index)
            {
                tracks[index].progress = progressCases[index].first;
                tracks[index].fillColour = progressCases[index].second;
                addAndMakeVisible (tracks[index]);
            }

            field.setText ("A text field");
            addAndMakeVisible (field);
            combo.addItem ("A combo box", 1);
            combo.setSelectedId (1);
            addAndMakeVisible (combo);

            // Setting the size lays the children out through resized.
            setSize (720, 640);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (Palette::background);

            // Mixed case, a leading digit and an empty name test the gradient and initial; the
            // empty name gives an empty initial.
            const char* names[] = { "Ava", "blake", "Cleo", "Dmitri", "Ezra",   "Farah",
                                    "Gus", "Hana",  "Ines", "Sol",    "9lives", "" };
            juce::Rectangle<float> avatar (380.0f, 20.0f, 36.0f, 36.0f);

            for (const auto* name : names)
            {
                g.setGradientFill (avatarGradient (name, avatar));
                g.fillEllipse (avatar);
                g.setColour (Palette::white);
                g.setFont (fontForStyle (TextStyle::emphasis));
                g.drawText (juce::String (name).substring (0, 1).toUpperCase(), avatar, juce::Justification::centred);
                // Each avatar steps 44 px (36 wide plus an 8 gap). From x 380 the right edge
                // passes 710 after seven avatars, so the twelve names wrap into rows of seven and
                // five, the second row starting at y 64.
                avatar.translate (44.0f, 0.0f);

                if (avatar.getRight() > 710.0f)
                    avatar.setPosition (380.0f, avatar.getBottom() + 8.0f);
            }

            const auto logo =
                juce::ImageCache::getFromMemory (VelmoraAssets::VelmoraLogo_png, VelmoraAssets::VelmoraLogo_pngSize);
            // A 64 square with radius 32 gives a circle. Next comes a wide rectangle with 12 px
            // corners, then the logo unclipped and centred.
            drawRoundedImage (g, logo, { 380.0f, 120.0f, 64.0f, 64.0f }, 32.0f);
            drawRoundedImage (g, logo, { 460.0f, 120.0f, 128.0f, 64.0f }, 12.0f);
            g.drawImage (logo, juce::Rectangle<float> (610.0f, 128.0f, 28.0f, 28.0f),
                         juce::RectanglePlacement::centred);
        }

        void resized() override
        {
            // A 340 px column inside a 20 px margin: eight label rows of 30, a 10 gap, then 36 px
            // buttons, 200 wide, with 6 px gaps.
            auto column = getLocalBounds().reduced (20).removeFromLeft (340);

            for (auto* label : styleLabels)
                label->setBounds (column.removeFromTop (30));

            column.removeFromTop (10);

            for (auto* button : buttons)
            {
                button->setBounds (column.removeFromTop (36).removeFromLeft (200));
                column.removeFromTop (6);
            }

            switchOff.setBounds (400, 220, 48, 28);
            switchOn.setBounds (460, 220, 48, 28);
            field.setBounds (400, 256, 280, 36);
            combo.setBounds (520, 220, 160, 28);

            // Meters are 12 tall and tracks 6 tall, each followed by a 12 gap, 162 px in all
            // within the 300 available.
            auto right = juce::Rectangle<int> (380, 320, 320, 300);

            for (auto& meter : meters)
            {
                meter.setBounds (right.removeFromTop (12));
                right.removeFromTop (12);
            }

            for (auto& track : tracks)
            {
                track.setBounds (right.removeFromTop (6));
                right.removeFromTop (12);
            }
        }

    private:
        juce::OwnedArray<juce::Label> styleLabels;
        juce::OwnedArray<IconButton> buttons;
        SwitchButton switchOff, switchOn;
        LevelMeter meters[3];
        ProgressTrack tracks[5];
        juce::TextEditor field;
        juce::ComboBox combo;
    };
} // namespace

TEST (WidgetSnapshot, SheetOfEveryWidgetAndTextStyle)
{
    // Held for the whole test so the sheet never draws with a released look and feel.
    const auto lookAndFeel = sharedLookAndFeel();
    WidgetSheet sheet;
    sheet.setLookAndFeel (lookAndFeel.get());

    Snapshot::save (sheet, "widgets");
    // The same sheet at twice scale, to check the rendering at high density.
    Snapshot::save (sheet, "widgets@2x", 2.0f);
    // Detaches the look and feel before the local reference goes out of scope.
    sheet.setLookAndFeel (nullptr);
}
