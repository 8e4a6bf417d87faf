/*
 * Shows the comments on one track, loads them through the account scope, and refreshes them on a
 * timer while visible. setTrack records the ids and calls reload. reload asks the service and
 * hands the answer to applyAnswer only if the panel still exists and still shows the track it
 * asked for. applyAnswer sets the title and status, requests avatars and lays the list out. A
 * change of account forgets the track and the cached pictures, and the list reads its pictures
 * from the AvatarCache, whose arrivals repaint it.
 */
#include "mixvane/ui/CommentsPanel.h"

#include "mixvane/service/JsonObject.h"
#include "mixvane/ui/ViewportLayout.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr int margin = 16;
    constexpr int headerHeight = 22;
    constexpr int headerGap = 12;
    constexpr int scrollBarThickness = 6;

    const juce::String defaultTitle ("Comments");
} // namespace

// avatars is constructed before list, in the order the members are declared, so the list's
// reference to the picture map is valid from the start and the list is destroyed before the map.
CommentsPanel::CommentsPanel (AccountScope& accountScopeToUse)
    : accountScope (accountScopeToUse)
    , avatars ([&scope = accountScopeToUse] (const juce::String& address, int largestSide, auto done)
               { scope.fetchImage (address, std::move (done), largestSide); })
    , list (std::make_unique<CommentsList> (avatars.getPictures()))
{
    avatars.onPictureArrived = [this] { list->repaint(); };

    headerLabel.setText (defaultTitle, juce::dontSendNotification);
    styleLabel (headerLabel, TextStyle::heading, Palette::text, juce::Justification::centredLeft);
    addAndMakeVisible (headerLabel);

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setWantsKeyboardFocus (false); // only text fields take the keyboard; the rest is the host's
    // The viewport does not own the list; list's unique_ptr does, and the destructor detaches the
    // list before it goes.
    viewport.setViewedComponent (list.get(), false);
    addAndMakeVisible (viewport);

    styleLabel (statusLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centred);
    addChildComponent (statusLabel);

    // The list's callback is forwarded at click time, so a handler set on the panel later is still
    // used; nothing is forwarded while onTimecode is empty.
    list->onTimecode = [this] (double seconds, const juce::String& label)
    {
        if (onTimecode != nullptr)
            onTimecode (seconds, label);
    };

    accountScope.addListener (this);
}

CommentsPanel::~CommentsPanel()
{
    accountScope.removeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void CommentsPanel::setTrack (const juce::String& newArtistId, const juce::String& newProjectId,
                              const juce::String& newTrackId)
{
    // Setting the same track again neither clears the list nor reloads.
    if (newArtistId == artistId && newProjectId == projectId && newTrackId == trackId)
        return;

    artistId = newArtistId;
    projectId = newProjectId;
    trackId = newTrackId;

    setTitle (defaultTitle);
    // Clearing comments and calling layoutList together keeps the list's rows from pointing into
    // removed comments.
    list->comments.clear();
    layoutList();
    // An empty trackId shows no status, and reload then does nothing.
    showStatus (trackId.isNotEmpty() ? "Loading comments..." : juce::String());
    reload();
}

// Another account's comments, and the pictures of their authors, are none of this account's business,
// even on a track of the same ids: the next setTrack asks again.
void CommentsPanel::accountScopeChanged()
{
    // With the ids empty, any answer still on its way for the old track fails the askedFor check
    // in reload and is dropped.
    artistId = {};
    projectId = {};
    trackId = {};
    avatars.clear();

    setTitle (defaultTitle);
    list->comments.clear();
    layoutList();
    list->repaint();
    showStatus ({});
}

void CommentsPanel::reload()
{
    if (trackId.isEmpty())
        return;

    const auto payload =
        makeJsonObject ({ { "artistId", artistId }, { "projectId", projectId }, { "trackId", trackId } });
    // The weak reference lets the reply callback tell whether the panel was deleted in the
    // meantime.
    const juce::WeakReference<CommentsPanel> panel (this);

    // The answer is read into its records on the network thread: 56,000 comments take it over 10 ms.
    accountScope.call<std::optional<CommentsAnswer>> (
        "pluginListComments", payload,
        [] (const VelmoraApi::Result& result) -> std::optional<CommentsAnswer>
        {
            // A failed call gives nullopt without reading the data.
            if (! result.succeeded())
                return std::nullopt;

            return CommentsAnswer::fromAnswer (result.data);
        },
        [panel, askedFor = trackId] (const VelmoraApi::Result& result, std::optional<CommentsAnswer> answer)
        {
            if (panel != nullptr && panel->trackId == askedFor)
                panel->applyAnswer (result, std::move (answer));
        });
}

void CommentsPanel::applyAnswer (const VelmoraApi::Result& result, std::optional<CommentsAnswer> answer)
{
    // An answer the reader refused is a failed one, not a version without comments. A failed refresh
    // keeps the last good list.
    if (! result.succeeded() || ! answer.has_value())
    {
        if (list->comments.empty())
            showStatus (result.succeeded() ? juce::String (VelmoraApi::unexpectedAnswerSentence) : result.error);

        return;
    }

    auto& [versionNumber, comments] = *answer;

    // Version 3 titles the panel "Comments on v3". Version 0 keeps the default title and explains
    // that nothing has been bounced yet.
    setTitle (versionNumber >= 1 ? "Comments on v" + juce::String (versionNumber) : defaultTitle);

    if (versionNumber == 0)
        showStatus ("No version yet.\nComments appear after your first bounce.");
    else if (comments.empty())
        showStatus ("No comments on v" + juce::String (versionNumber) + " yet.");
    else
        showStatus ({});

    // Avatars are requested before comments is moved into the list, which leaves the local vector
    // empty.
    fetchAvatars (comments);
    list->comments = std::move (comments);
    layoutList();
    list->repaint();
}

void CommentsPanel::fetchAvatars (const std::vector<CommentsAnswer::Comment>& comments)
{
    juce::StringArray addresses;

    // Only the addresses of comments and their direct replies are collected, matching the rows the
    // list shows. Duplicates and empty addresses are passed on as they come.
    for (const auto& comment : comments)
    {
        addresses.add (comment.profilePicture);

        for (const auto& reply : comment.replies)
            addresses.add (reply.profilePicture);
    }

    avatars.want (addresses);
}

void CommentsPanel::setTitle (const juce::String& title)
{
    headerLabel.setText (title, juce::dontSendNotification);

    if (onTitleChanged != nullptr)
        onTitleChanged (title);
}

void CommentsPanel::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setVisible (text.isNotEmpty());
}

void CommentsPanel::timerCallback()
{
    // Each tick asks again for the current track. A failing answer leaves the shown list in place,
    // as applyAnswer handles it.
    reload();
}

//==============================================================================
void CommentsPanel::paint (juce::Graphics& g)
{
    if (embedded)
        return;

    g.setColour (Palette::surface);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
}

void CommentsPanel::resized()
{
    if (embedded)
    {
        headerLabel.setVisible (false);
        viewport.setBounds (getLocalBounds());
        statusLabel.setBounds (getLocalBounds());
    }
    else
    {
        // The header takes the left half of the inner width, rounded up (301 gives 151). Header
        // and gap shrink when the height is short: with 20 px inside, the header takes all 20 and
        // the list gets 0.
        const auto innerWidth = std::max (getWidth() - 2 * margin, 0);
        const auto innerHeight = std::max (getHeight() - 2 * margin, 0);
        const auto header = std::min (innerHeight, headerHeight);
        const auto gap = std::min (innerHeight - header, headerGap);

        headerLabel.setBounds (margin, margin, innerWidth - innerWidth / 2, header);
        const juce::Rectangle<int> rest (margin, margin + header + gap, innerWidth, innerHeight - header - gap);
        viewport.setBounds (rest);
        statusLabel.setBounds (rest);
    }

    // The list's rows depend on the width, so every resize lays them out again.
    layoutList();
}

void CommentsPanel::layoutList()
{
    fitViewportContent (viewport, [this] (int width) { list->layoutRows (width); });
}

// startTimer restarts the countdown, so the first refresh after the panel is shown comes
// refreshIntervalMs later, not at once.
void CommentsPanel::visibilityChanged()
{
    // Only the panel's own flag counts: a hidden parent does not stop the refresh.
    if (isVisible())
        startTimer (refreshIntervalMs);
    else
        stopTimer();
}
