#pragma once

#include <atomic>
#include <cstdint>

/*  Atomic access to the fields of the mapped link file, which several instances, modules and threads use
    at once without any lock. Every access must be lock-free, or instances in different modules would not
    share the same lock. Compare-and-swap on a float compares its bit pattern.
*/
namespace LinkAtomic
{
    static_assert (std::atomic_ref<std::int64_t>::is_always_lock_free);
    static_assert (std::atomic_ref<std::uint32_t>::is_always_lock_free);
    static_assert (std::atomic_ref<float>::is_always_lock_free);

    template <typename Integer>
    Integer load (Integer& field) noexcept
    {
        return std::atomic_ref<Integer> (field).load();
    }

    template <typename Integer>
    void store (Integer& field, Integer value) noexcept
    {
        std::atomic_ref<Integer> (field).store (value);
    }

    template <typename Integer>
    Integer exchange (Integer& field, Integer value) noexcept
    {
        return std::atomic_ref<Integer> (field).exchange (value);
    }

    /** Replaces `expected` by `desired`; false when the field held anything else. */
    template <typename Integer>
    bool compareAndSwap (Integer& field, Integer expected, Integer desired) noexcept
    {
        return std::atomic_ref<Integer> (field).compare_exchange_strong (expected, desired);
    }

    template <typename Integer>
    Integer fetchAdd (Integer& field, Integer amount) noexcept
    {
        return std::atomic_ref<Integer> (field).fetch_add (amount);
    }

    /** Raises a peak to `value` when that is larger; never lowers it. Safe on the audio thread. */
    inline void raisePeak (float& field, float value) noexcept
    {
        std::atomic_ref<float> peak (field);
        auto current = peak.load();

        while (value > current && ! peak.compare_exchange_weak (current, value))
        {
        }
    }

    /** Takes the peak and leaves 0 behind, so that each raise is seen by exactly one reader. */
    inline float takePeak (float& field) noexcept
    {
        return std::atomic_ref<float> (field).exchange (0.0f);
    }
} // namespace LinkAtomic
