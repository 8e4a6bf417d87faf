#pragma once

namespace Model
{
    /** What the capture panel shows. */
    enum class MixvaneState : int
    {
        idle = 0,
        armed = 1,
        recording = 2,
        review = 3,
        uploading = 4,
        done = 5,
        failed = 6
    };

    /** The states in which the side panel shows beside the capture panel. */
    constexpr bool leavesRoomForSidePanel (MixvaneState state) noexcept
    {
        return state == MixvaneState::idle || state == MixvaneState::armed || state == MixvaneState::recording;
    }
} // namespace Model
