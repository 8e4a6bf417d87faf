#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

/** One QR code (error correction MEDIUM) drawn black on a white rounded square, with a quiet zone of
    at least two modules around it.
*/
class QrCodeView final : public juce::Component
{
public:
    QrCodeView() = default;

    /** Encodes a non-empty text, or clears the code for an empty one. Returns false, and shows no code,
        when the text is too long for any QR code.
    */
    bool setText (const juce::String& text);

    bool hasCode() const noexcept { return size > 0; }

    /** The code's width in modules; 0 without a code. */
    int getSize() const noexcept { return size; }

    void paint (juce::Graphics& g) override;

private:
    int size = 0;
    std::vector<bool> modules; // row by row, true for a dark module

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QrCodeView)
};
