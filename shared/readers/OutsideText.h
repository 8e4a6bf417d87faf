#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

/** Texts from outside the process (service answers, a project's saved state) as the product keeps them.

    No view shows more of a name, title or version than a line of the widest window, nor more of a comment
    than about a screenful of its panel, so each reader keeps no more than that, once, where it reads the
    text: a text of megabytes then costs the views that draw it, and everything that compares, encodes or
    lays it out, no more than a short one.
*/
namespace OutsideText
{
    /** Names, titles and versions: more than a line of the widest window holds in the narrowest glyphs. */
    inline constexpr int lineCharacters = 512;

    /** A comment: about a screenful of the comments panel at the window's largest. */
    inline constexpr int commentCharacters = 3000;

    /** An address: more than any QR code holds, so that an address cut here is still refused whole. */
    inline constexpr int addressCharacters = 8192;

    /** The text's first maxCharacters characters (at least 1), the last of them an ellipsis when the text
        was longer. The bytes are valid UTF-8, as JsonReader's texts are.
    */
    juce::String bounded (std::string_view utf8, int maxCharacters);

    juce::String bounded (const juce::String& text, int maxCharacters);
} // namespace OutsideText
