#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** One biquad section with the arithmetic of juce::IIRFilter::processSingleSampleRaw (transposed direct form
   II, float state, tiny outputs snapped to zero), but inline and without the filter's lock: it is only ever
   used by the one voice that owns it, on the audio thread. */
struct Biquad
{
    std::array<float, 5> c{}; // b0, b1, b2, a1, a2 (a0 normalised to 1)
    float v1 = 0.0f, v2 = 0.0f;

    void setCoefficients(const juce::IIRCoefficients& coefficients) noexcept
    {
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = coefficients.coefficients[i];
    }

    void reset() noexcept { v1 = v2 = 0.0f; }

    inline float process(float in) noexcept
    {
        float out = c[0] * in + v1;
        out = std::abs(out) > 1.0e-8f ? out : 0.0f; // JUCE_SNAP_TO_ZERO, without a branch
        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }
};

/** A causal, low-passed copy of one sample channel, produced lazily as a reader moves forward through it.

    Four cascaded biquads filter the source one sample at a time, exactly as far as a reader needs; the ten
    most recent filtered values are kept in a ring. Source index j (with j >= base) lives in ring slot
    (j - base) modulo 10. The ring is stored twice in a row so that ten consecutive slots can be read without
    wrapping. */
struct LowpassStream
{
    static constexpr int RING_SIZE = 10;
    static constexpr int NUM_SECTIONS = 4;
    /** Q of the four sections of an eighth-order Butterworth low-pass. */
    static constexpr std::array<double, NUM_SECTIONS> SECTION_Q{0.5097956, 0.6013449, 0.8999763, 2.5629165};

    std::array<Biquad, NUM_SECTIONS> filters{};
    std::array<float, 2 * RING_SIZE> ring{};
    int base = 0;       // source index whose filtered value went into slot 0 at the last reset
    int writeIndex = 0; // next ring slot to write
    int next = 0;       // next source index to filter

    /** Restarts the filters from rest at source index `index`; earlier indices read as silence. */
    void reset(int index) noexcept
    {
        for (auto& f : filters)
            f.reset();
        base = next = index;
        writeIndex = 0;
    }

    void setCoefficients(const std::array<juce::IIRCoefficients, NUM_SECTIONS>& sections) noexcept
    {
        for (size_t k = 0; k < filters.size(); ++k)
            filters[k].setCoefficients(sections[k]);
    }

    /** The four sections' coefficients for a low-pass at `cutoff` Hz on a signal at `sampleRate` Hz. */
    static std::array<juce::IIRCoefficients, NUM_SECTIONS> makeSections(double sampleRate, double cutoff)
    {
        std::array<juce::IIRCoefficients, NUM_SECTIONS> sections;
        for (size_t k = 0; k < sections.size(); ++k)
            sections[k] = juce::IIRCoefficients::makeLowPass(sampleRate, cutoff, SECTION_Q[k]);
        return sections;
    }

    /** Filters the source forward up to and including index `last` (indices outside 0..length-1 are silent).
     */
    inline void fillUpTo(const float* source, int length, int last) noexcept
    {
        while (next <= last)
        {
            float y = (next >= 0 && next < length) ? source[next] : 0.0f;
            y = filters[0].process(y);
            y = filters[1].process(y);
            y = filters[2].process(y);
            y = filters[3].process(y);
            ring[(size_t)writeIndex] = y;
            ring[(size_t)writeIndex + RING_SIZE] = y;
            writeIndex = writeIndex + 1 == RING_SIZE ? 0 : writeIndex + 1;
            ++next;
        }
    }

    /** fillUpTo for two streams in step (same base and next), their sections interleaved. */
    static inline void fillPairUpTo(LowpassStream& a, LowpassStream& b, const float* sourceA,
                                    const float* sourceB, int length, int last) noexcept
    {
        while (a.next <= last)
        {
            const int j = a.next;
            const bool inside = j >= 0 && j < length;
            float ya = inside ? sourceA[j] : 0.0f;
            float yb = inside ? sourceB[j] : 0.0f;
            for (size_t k = 0; k < NUM_SECTIONS; ++k)
            {
                ya = a.filters[k].process(ya);
                yb = b.filters[k].process(yb);
            }
            const auto w = (size_t)a.writeIndex;
            a.ring[w] = a.ring[w + RING_SIZE] = ya;
            b.ring[w] = b.ring[w + RING_SIZE] = yb;
            a.writeIndex = b.writeIndex = a.writeIndex + 1 == RING_SIZE ? 0 : a.writeIndex + 1;
            a.next = b.next = j + 1;
        }
    }

    /** The filtered value of source index j (j >= base). */
    inline float at(int j) const noexcept { return ring[(size_t)((j - base) % RING_SIZE)]; }

    /** Ten consecutive values starting at source index `first` (first >= base). */
    inline const float* window(int first) const noexcept { return ring.data() + (first - base) % RING_SIZE; }
};
