/*
 * Picks a two-colour diagonal gradient for a name's avatar from its first character, using a fixed
 * table of letter groups and a fallback pair for any other character.
 */
#include "mixvane/ui/AvatarGradient.h"

namespace
{
    struct Group
    {
        const char* letters;
        juce::uint32 topLeft;
        juce::uint32 bottomRight;
    };

    // Each letter appears in exactly one group, in both cases, so the first match is the only one.
    constexpr Group groups[] = {
        { "IiJjGg", 0xff27aae1, 0xff0b2545 }, { "BbKkTt", 0xff27aae1, 0xffff9500 },
        { "CcLlUu", 0xff27aae1, 0xff34c759 }, { "DdMmVv", 0xff27aae1, 0xffff3b30 },
        { "EeNnWw", 0xff27aae1, 0xffaf52de }, { "FfPpXx", 0xffff9500, 0xff0b2545 },
        { "SsOoYy", 0xffff3b30, 0xff0b2545 }, { "HhQqZz", 0xff34c759, 0xff0b2545 },
        { "AaRr", 0xffff2d55, 0xff0b2545 },
    };

    // Its empty letters string matches nothing; it is only returned as the fallback.
    constexpr Group otherCharacters { "", 0xff0b2545, 0xff27aae1 };

    const Group& findGroup (const juce::String& name)
    {
        // An empty name gives character 0, which no group lists, so it falls back.
        const auto first = name[0];

        for (const auto& group : groups)
            for (auto* letter = group.letters; *letter != 0; ++letter)
                if (first == (juce::juce_wchar) *letter)
                    return group;

        return otherCharacters;
    }
} // namespace

juce::ColourGradient avatarGradient (const juce::String& name, juce::Rectangle<float> area)
{
    const auto& group = findGroup (name);
    // The gradient is linear, not radial, running from the area's top-left corner to its
    // bottom-right.
    return juce::ColourGradient (juce::Colour (group.topLeft), area.getTopLeft(), juce::Colour (group.bottomRight),
                                 area.getBottomRight(), false);
}
