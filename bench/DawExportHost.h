#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** A DAW's offline export of a song, cut down to the work every DAW does for each block: each track reads
    its region from a 24-bit WAV file held in memory (looped over the song), runs its plug-in, is metered and
    mixed into the master bus at its fader's gain and pan; the master runs its plug-in, is metered and
    written to a 24-bit WAV file. The render goes as fast as the machine allows, in the host's offline mode.
*/
class DawExportHost
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    DawExportHost (int trackCount, juce::int64 songFrames);
    ~DawExportHost();

    /** What a host does once before it renders through a plug-in. */
    void preparePlugin (juce::AudioProcessor& plugin);

    /** Renders the whole song through trackPlugins[i] on track i and masterPlugin on the master bus into
        exportFile, switching the plug-ins to offline mode for it. Returns the wall time of the render in seconds.
    */
    double render (const std::vector<juce::AudioProcessor*>& trackPlugins, juce::AudioProcessor& masterPlugin,
                   const juce::File& exportFile);

    /** The same song as a DAW plays it through hosted plug-ins with nothing else in the loop: every track's
        region decoded before the clock starts, each block only copied from it into the plug-in's buffer, and
        the master bus fed a region of its own and written to nothing. With ringSeconds, each track's block
        is also copied into a ring of that length once its plug-in has run: what the least recording plug-in
        adds inside the render, where the rings compete with the render's own memory traffic. Returns the
        wall time in seconds.
    */
    double renderPrepared (const std::vector<juce::AudioProcessor*>& trackPlugins, juce::AudioProcessor& masterPlugin,
                           double ringSeconds = 0.0);

    /** How the thread that rendered spent the last renderPrepared(): on a core, or off it. */
    struct RenderThreadUse
    {
        double cpuSeconds = 0.0;
        long waits = 0;       // the thread gave its core up, as a plug-in waiting for room in its FIFO does
        long preemptions = 0; // another thread was given its core
    };

    const RenderThreadUse& getLastRenderThreadUse() const noexcept { return lastRenderThreadUse; }

    /** What any plug-in that records must add at least: every block of renderPrepared() copied into a ring
        per instance, ringSeconds long on each track and masterRingSeconds on the master (none when 0), with nothing
       else. Returns the wall time in seconds.
    */
    double copyIntoRings (double ringSeconds, double masterRingSeconds);

    /** Empty when the file holds exactly what the track's plug-in received over the whole song; the track
        after the last is the master bus of renderPrepared().
    */
    juce::String compareWithTrack (const juce::File& file, int track) const;

    /** Empty when both 24-bit files hold the same frames, as many as the song has. */
    juce::String compareFiles (const juce::File& file, const juce::File& reference) const;

    /** Tracks of the song, without the master bus. */
    int getTrackCount() const noexcept { return (int) tracks.size(); }
    juce::int64 getSongFrames() const noexcept { return songFrames; }

private:
    struct Track;
    class PlayHead;
    class BlockRings;

    void renderBlock (const std::vector<juce::AudioProcessor*>& trackPlugins, juce::AudioProcessor& masterPlugin,
                      juce::AudioFormatWriter& exportWriter, int frames);
    void readRegion (Track& track, int frames);
    void copyRegion (const Track& track, juce::AudioBuffer<float>& block, juce::int64 position) const;
    void beginOfflineRender (const std::vector<juce::AudioProcessor*>& trackPlugins,
                             juce::AudioProcessor& masterPlugin);
    void endOfflineRender (const std::vector<juce::AudioProcessor*>& trackPlugins, juce::AudioProcessor& masterPlugin);

    juce::String compare (const juce::File& file,
                          const std::function<void (juce::int64, int, int* const*)>& expected) const;

    const juce::int64 songFrames;
    std::vector<std::unique_ptr<Track>> tracks;
    std::unique_ptr<Track> masterTrack;
    std::unique_ptr<PlayHead> playHead;
    juce::AudioBuffer<float> trackBuffer;
    juce::AudioBuffer<float> masterBuffer;
    juce::MidiBuffer midi;
    float meterSum = 0.0f;
    RenderThreadUse lastRenderThreadUse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DawExportHost)
};
