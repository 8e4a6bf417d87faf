#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

/*  Atomic access to the fields of the mapped link file, which several instances, modules and threads use
    at once without any lock. Floats travel as their bit pattern so that the same code works wherever only
    integer interlocked operations exist.
*/
namespace LinkAtomic
{
    static_assert (std::atomic_ref<std::int64_t>::is_always_lock_free);
    static_assert (std::atomic_ref<std::uint32_t>::is_always_lock_free);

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
        std::atomic_ref<std::uint32_t> bits (*reinterpret_cast<std::uint32_t*> (&field));
        auto current = bits.load();

        while (value > std::bit_cast<float> (current) && ! bits.compare_exchange_weak (current, std::bit_cast<std::uint32_t> (value)))
        {
        }
    }

    /** Takes the peak and leaves 0 behind, so that each raise is seen by exactly one reader. */
    inline float takePeak (float& field) noexcept
    {
        std::atomic_ref<std::uint32_t> bits (*reinterpret_cast<std::uint32_t*> (&field));
        return std::bit_cast<float> (bits.exchange (0));
    }
} // namespace LinkAtomic
