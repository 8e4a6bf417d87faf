/*
 * Loads an Ardour session's XML document, edits it in memory and writes it back with save.
 * addRegion writes one mono 32-bit float WAV per channel under interchange/<folder
 * name>/audiofiles. It adds a Source element for each file and a Region on the track's playlist
 * that points at those sources. The other methods edit locations, plug-in processors and panners
 * on the routes. New elements take their ids from the session's id-counter attribute through
 * nextId, so the counter saved with the file stays past them. Every method except isValid
 * dereferences the parsed document, so callers must check isValid() first.
 */
#include "tests/ardour/ArdourSessionFile.h"

namespace
{
    // Ardour 7 keeps audio times in superclock ticks, 282,240,000 a second, written with an "a" prefix.
    juce::String audioTime (juce::int64 samples)
    {
        // Ticks per sample are 282,240,000 / 48,000 = 5,880, an exact integer division; one second
        // of 48,000 samples becomes "a282240000".
        return "a" + juce::String (samples * (282240000 / (juce::int64) ArdourSessionFile::sampleRate));
    }

    // Returns the first child with the tag or appends a new one, so repeated calls share one
    // element.
    juce::XmlElement& childOrNew (juce::XmlElement& parent, const juce::String& tag)
    {
        if (auto* child = parent.getChildByName (tag))
            return *child;

        return *parent.createNewChildElement (tag);
    }

    // Fills a one-channel buffer from region.sampleAt for frames 0 to lengthSamples - 1 of the
    // given channel, then writes it as a 32-bit WAV at the session rate; it returns false when no
    // writer can be made or when the write fails.
    bool writeMonoFloatWav (const juce::File& file, const ArdourSessionFile::Region& region, int channel)
    {
        juce::AudioBuffer<float> audio (1, (int) region.lengthSamples);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, region.sampleAt (channel, i));

        // The old file is deleted first because createOutputStream keeps an existing file's
        // contents and writes at its end.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), ArdourSessionFile::sampleRate, 1, 32, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release(); // the writer owns it now
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
} // namespace

ArdourSessionFile::ArdourSessionFile (const juce::File& sessionFolder, const juce::String& sessionName)
    : folder (sessionFolder)
    , name (sessionName)
    , session (juce::XmlDocument::parse (sessionFolder.getChildFile (sessionName + ".ardour")))
{
    // A file that parses but whose root is not <Session> is treated like one that failed to parse,
    // leaving isValid() false.
    if (session != nullptr && ! session->hasTagName ("Session"))
        session.reset();
}

ArdourSessionFile::~ArdourSessionFile() = default;

bool ArdourSessionFile::addRegion (const Region& region)
{
    auto* route = findRoute (region.trackName);
    auto* playlists = session->getChildByName ("Playlists");

    if (route == nullptr || playlists == nullptr)
        return false;

    // The route names its playlist by id in its audio-playlist attribute; an unknown track, a
    // missing Playlists element or a dangling id all return false before anything is written.
    auto* playlist = playlists->getChildByAttribute ("id", route->getStringAttribute ("audio-playlist"));
    if (playlist == nullptr)
        return false;

    // Imported audio goes to interchange/<session folder name>/audiofiles, which is created if
    // missing.
    const auto audioFolder =
        folder.getChildFile ("interchange").getChildFile (folder.getFileName()).getChildFile ("audiofiles");
    audioFolder.createDirectory();

    auto& sources = childOrNew (*session, "Sources");
    juce::StringArray sourceIds;

    for (int channel = 0; channel < region.channels; ++channel)
    {
        // Files are named <track>-<channel>.wav, so a second region on the same track rewrites the
        // first region's files.
        const auto fileName = region.trackName + "-" + juce::String (channel) + ".wav";

        // A failed write returns at once, and Source elements already added for earlier channels
        // stay in the document.
        if (! writeMonoFloatWav (audioFolder.getChildFile (fileName), region, channel))
            return false;

        auto* source = sources.createNewChildElement ("Source");
        source->setAttribute ("name", fileName);
        source->setAttribute ("type", "audio");
        source->setAttribute ("flags", "");
        source->setAttribute ("id", nextId());
        source->setAttribute ("captured-for", region.trackName);
        // Each file is mono, so every source reads its own channel 0; the region maps its channels
        // to the files through the source-N attributes below.
        source->setAttribute ("channel", 0);
        source->setAttribute ("origin", "");
        source->setAttribute ("gain", 1);
        sourceIds.add (source->getStringAttribute ("id"));
    }

    // Fades off, so that the track carries the files' samples exactly.
    auto* entry = playlist->createNewChildElement ("Region");
    // Length and position share one attribute as length@position: a 96,000-sample region at sample
    // 48,000 gives "a564480000@a282240000". start a0 makes the region begin at the first frame of
    // its files.
    const std::pair<const char*, juce::String> attributes[] = { { "name", region.trackName },
                                                                { "muted", "0" },
                                                                { "opaque", "1" },
                                                                { "locked", "0" },
                                                                { "video-locked", "0" },
                                                                { "automatic", "0" },
                                                                { "whole-file", "0" },
                                                                { "import", "1" },
                                                                { "external", "0" },
                                                                { "sync-marked", "0" },
                                                                { "left-of-split", "0" },
                                                                { "right-of-split", "0" },
                                                                { "hidden", "0" },
                                                                { "position-locked", "0" },
                                                                { "valid-transients", "0" },
                                                                { "start", "a0" },
                                                                { "length", audioTime (region.lengthSamples) + "@" +
                                                                                audioTime (region.startSample) },
                                                                { "sync-position", "a0" },
                                                                { "ancestral-start", "a0" },
                                                                { "ancestral-length", "a0@a0" },
                                                                { "stretch", "1" },
                                                                { "shift", "1" },
                                                                { "layering-index", "0" },
                                                                { "tags", "" },
                                                                { "contents", "0" },
                                                                { "envelope-active", "0" },
                                                                { "default-fade-in", "0" },
                                                                { "default-fade-out", "0" },
                                                                { "fade-in-active", "0" },
                                                                { "fade-out-active", "0" },
                                                                { "scale-amplitude", "1" },
                                                                { "id", nextId() },
                                                                { "type", "audio" },
                                                                { "first-edit", "nothing" },
                                                                { "channels", juce::String (region.channels) } };

    for (const auto& [attribute, value] : attributes)
        entry->setAttribute (attribute, value);

    for (int channel = 0; channel < region.channels; ++channel)
    {
        // Region channel N reads the N-th file written above; sourceIds holds exactly
        // region.channels ids by the time this loop runs.
        entry->setAttribute ("source-" + juce::String (channel), sourceIds[channel]);
        entry->setAttribute ("master-source-" + juce::String (channel), sourceIds[channel]);
    }

    return true;
}

void ArdourSessionFile::setSessionEnd (juce::int64 endSample)
{
    // Each call appends another session-range Location and does not change any existing one.
    auto& locations = childOrNew (*session, "Locations");
    auto* range = locations.createNewChildElement ("Location");
    range->setAttribute ("id", nextId());
    range->setAttribute ("name", "session");
    range->setAttribute ("start", "a0");
    range->setAttribute ("end", audioTime (endSample));
    range->setAttribute ("flags", "IsSessionRange");
    range->setAttribute ("locked", 0);
    range->setAttribute ("timestamp", 0);
    range->setAttribute ("cue", 0);
}

bool ArdourSessionFile::setPlugInState (const juce::String& pluginName, const juce::MemoryBlock& componentState)
{
    // Only processors whose name equals pluginName and which carry a vst3/chunk child are
    // rewritten; the result is true if at least one was.
    auto changed = false;

    for (auto* route : session->getChildByName ("Routes")->getChildWithTagNameIterator ("Route"))
    {
        for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
        {
            const auto* state = processor->getChildByName ("vst3");
            auto* chunk = state != nullptr ? state->getChildByName ("chunk") : nullptr;

            if (processor->getStringAttribute ("name") != pluginName || chunk == nullptr)
                continue;

            juce::MemoryOutputStream saved;
            // A chunk that is not valid Base64 or is shorter than the 40-byte header plus the
            // 8-byte offset ends the whole call with false.
            if (! juce::Base64::convertFromBase64 (saved, chunk->getAllSubText().trim()) || saved.getDataSize() < 48)
                return false;

            // Steinberg's preset layout: "VST3", version and class id (40 bytes), the offset of the chunk
            // list, the component state, then a list of one entry {"Comp", offset, size}.
            juce::MemoryOutputStream preset;
            // The header is kept from the saved chunk, so the class id stays the one Ardour
            // stored.
            preset.write (saved.getData(), 40);
            // The list follows the header, this 8-byte offset and the state: a 100-byte state puts
            // the list at 148, and its one Comp entry reads offset 48, size 100. JUCE writes these
            // integers little-endian.
            preset.writeInt64 (48 + (juce::int64) componentState.getSize());
            preset << componentState;
            preset.write ("List", 4);
            preset.writeInt (1);
            preset.write ("Comp", 4);
            preset.writeInt64 (48);
            preset.writeInt64 ((juce::int64) componentState.getSize());

            // The old Base64 text is removed before the new text is added, so the chunk holds one
            // text element.
            chunk->deleteAllTextElements();
            chunk->addTextElement (juce::Base64::toBase64 (preset.getData(), preset.getDataSize()));
            changed = true;
        }
    }

    return changed;
}

void ArdourSessionFile::removePlugIns (const juce::String& pluginName)
{
    for (auto* route : session->getChildByName ("Routes")->getChildWithTagNameIterator ("Route"))
    {
        for (auto* processor = route->getFirstChildElement(); processor != nullptr;)
        {
            // The next sibling is taken before removal because removeChildElement with true
            // deletes the element, after which it cannot be followed.
            auto* next = processor->getNextElement();

            // Matching is by name alone across every route, so each instance of the plug-in is
            // removed.
            if (processor->hasTagName ("Processor") && processor->getStringAttribute ("name") == pluginName)
                route->removeChildElement (processor, true);

            processor = next;
        }
    }
}

bool ArdourSessionFile::bypassPanner (const juce::String& trackName)
{
    auto* route = findRoute (trackName);
    auto found = false;

    if (route != nullptr)
    {
        for (auto* processor : route->getChildWithTagNameIterator ("Processor"))
        {
            // Every processor on the route that has a PannerShell child has that panner bypassed;
            // an unknown track or a route without panners returns false.
            if (auto* panner = processor->getChildByName ("PannerShell"))
            {
                panner->setAttribute ("bypassed", 1);
                found = true;
            }
        }
    }

    return found;
}

bool ArdourSessionFile::save() const
{
    juce::XmlElement::TextFormat format;
    // The XML declaration names UTF-8, and the output replaces <name>.ardour in the session
    // folder.
    format.customEncoding = "UTF-8";
    return session->writeTo (folder.getChildFile (name + ".ardour"), format);
}

juce::XmlElement* ArdourSessionFile::findRoute (const juce::String& routeName) const
{
    // Routes are matched by their name attribute and the first match wins; a session without a
    // Routes element finds none.
    if (auto* routes = session->getChildByName ("Routes"))
        return routes->getChildByAttribute ("name", routeName);

    return nullptr;
}

juce::String ArdourSessionFile::nextId()
{
    // Ardour hands out ids from the session's counter and saves the counter with the session.
    const auto id = session->getIntAttribute ("id-counter") + 1;
    session->setAttribute ("id-counter", id + 1);
    return juce::String (id);
}
