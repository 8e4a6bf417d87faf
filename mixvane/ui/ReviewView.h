#pragma once

#include "mixvane/ui/IconButton.h"
#include "shared/ui/ClickFocusedField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The "Review your bounce" card: the version tile, Duration, Format and Peak, the preview button, the
    notes, a hint line, and Discard, Send and Save Stems. It knows nothing of the engine or the uploader;
    the capture panel fills it and answers its callbacks.
*/
class ReviewView final : public juce::Component
{
public:
    ReviewView();

    std::function<void()> onDiscard;
    std::function<void (bool play)> onPreview;
    std::function<void()> onSaveStemFiles;

    /** The tile's text and the notes trimmed of white space at both ends. */
    std::function<void (const juce::String& badge, const juce::String& notes)> onSend;

    /** New values for the cells and the tile; empties the notes and resets the save and the preview. */
    void setInfo (const juce::String& duration, const juce::String& peak, const juce::String& format,
                  const juce::String& badge);

    /** The version tile's text ("v" and a number, "New" or "the next version"). */
    void setBadge (const juce::String& newBadge);

    /** New Duration and Peak figures of the same bounce; the notes and the card's state stay. */
    void setMeasures (const juce::String& duration, const juce::String& peak);

    /** "Saving n %" on Save Stems while saving; Save Stems, Discard and Send wait for the save to end. */
    void setSaveProgress (double fraction, bool isSaving);

    /** Whether Send may be pressed (the stems are not being waited for); the button follows at once. */
    void setSendAllowed (bool allowed);

    void setPreviewPlaying (bool playing);

    /** Shows or hides Save Stems and lays the button row out again when that changes. */
    void setSaveStemsVisible (bool visible);

    void setHint (const juce::String& text);

    /** The notes, into which a take's own notes are restored. */
    ClickFocusedField& getNotesEditor() noexcept { return notesEditor; }

    /** Send, whose text names where the bounce goes. */
    juce::TextButton& getSendButton() noexcept { return sendButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend class ReviewViewProbe;

    struct Cell
    {
        juce::String value, caption;
        juce::Rectangle<float> bounds;
    };

    void updateButtons();

    std::array<Cell, 3> cells;
    juce::Label titleLabel;
    juce::Label hintLabel;
    juce::String badge;
    juce::Rectangle<float> badgeBounds;
    ClickFocusedField notesEditor;
    IconButton previewButton;
    juce::TextButton discardButton { "Discard" }, sendButton { "Send to Velmora" }, saveStemsButton { "Save Stems" };
    bool sendAllowed = true;
    bool saving = false;
    bool previewPlaying = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReviewView)
};
