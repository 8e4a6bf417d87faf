#pragma once

#include "mixvane/service/AccountScope.h"
#include "mixvane/ui/AvatarCache.h"
#include "mixvane/ui/CommentsList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>

/** The comments on the linked track's latest version, with their replies, avatars and ages, refreshed every
    30 s while visible. A comment that starts with a timecode shows it as a chip; clicking it reports the time.
*/
class CommentsPanel final : public juce::Component, private juce::Timer, private AccountScope::Listener
{
public:
    explicit CommentsPanel (AccountScope& accountScope);
    ~CommentsPanel() override;

    /** A click on a comment's timecode: the time in seconds and the timecode as written. */
    std::function<void (double seconds, const juce::String& label)> onTimecode;

    /** Called with the panel's title whenever it is set: "Comments", or "Comments on v3" once loaded. */
    std::function<void (const juce::String& title)> onTitleChanged;

    /** Set by the side panel before the first layout: no card and no title line of its own. */
    bool embedded = false;

    /** The linked track; an empty trackId stands for a track the service does not have yet. */
    void setTrack (const juce::String& newArtistId, const juce::String& newProjectId, const juce::String& newTrackId);

    /** Asks the service again for the current track's comments. */
    void reload();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    static constexpr int refreshIntervalMs = 30000;

    /** What the message thread does with a comments answer read on the network thread: nothing read for
        one the reader refused. Public for the benchmark of the message thread's share.
    */
    void applyAnswer (const VelmoraApi::Result& result, std::optional<CommentsAnswer> answer);

    // For tests and snapshots.
    const juce::String& getTrackId() const noexcept { return trackId; }
    CommentsList& getList() noexcept { return *list; }
    juce::Label& getHeaderLabel() noexcept { return headerLabel; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    bool isRefreshing() const noexcept { return isTimerRunning(); }
    const AvatarCache& getAvatars() const noexcept { return avatars; }

private:
    void timerCallback() override;
    void setTitle (const juce::String& title);
    void showStatus (const juce::String& text);
    void accountScopeChanged() override;
    void fetchAvatars (const std::vector<CommentsAnswer::Comment>& comments);
    void layoutList();

    AccountScope& accountScope;
    juce::String artistId, projectId, trackId;
    AvatarCache avatars;
    juce::Label headerLabel;
    juce::Label statusLabel;
    juce::Viewport viewport;
    std::unique_ptr<CommentsList> list;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CommentsPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CommentsPanel)
};
