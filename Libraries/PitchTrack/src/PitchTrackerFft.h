/*
 * Keeps both real transform configurations of one size in vectors the tracker owns, sizing each
 * buffer with a length query before building in place; spectrum holds size / 2 + 1 bins.
 */
#pragma once

#include "pitchtrack/PitchTracker.h"

#include <kiss_fftr.h>

#include <vector>

namespace pitchtrack
{

/** The real forward and inverse transforms of one frame size, in memory the tracker owns. */
struct PitchTracker::Fft
{
    std::vector<char> forwardMemory;
    std::vector<char> inverseMemory;
    kiss_fftr_cfg forward = nullptr;
    kiss_fftr_cfg inverse = nullptr;
    std::vector<kiss_fft_cpx> spectrum;

    bool create(int size)
    {
        size_t length = 0;
        // With null memory, kiss_fftr_alloc only reports the required length.
        kiss_fftr_alloc(size, 0, nullptr, &length);
        forwardMemory.assign(length, 0);
        forward = kiss_fftr_alloc(size, 0, forwardMemory.data(), &length);

        length = 0;
        kiss_fftr_alloc(size, 1, nullptr, &length);
        inverseMemory.assign(length, 0);
        inverse = kiss_fftr_alloc(size, 1, inverseMemory.data(), &length);

        spectrum.assign(static_cast<size_t>(size / 2 + 1), kiss_fft_cpx{0.0f, 0.0f});
        // A null configuration makes prepare release everything and fail.
        return forward != nullptr && inverse != nullptr;
    }
};

} // namespace pitchtrack
