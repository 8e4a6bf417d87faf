#pragma once

#include "platform/MidiMessageOutput.h"

#include <memory>
#include <vector>

/** A MIDI output that keeps the bytes of every message sent through it, in a list the test holds. */
class RecordingMidiOutput final : public MidiMessageOutput
{
public:
    using Messages = std::vector<std::vector<juce::uint8>>;

    explicit RecordingMidiOutput (std::shared_ptr<Messages> sentToUse)
        : sent (std::move (sentToUse))
    {
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        const auto* data = message.getRawData();
        sent->emplace_back (data, data + message.getRawDataSize());
    }

private:
    std::shared_ptr<Messages> sent;
};
