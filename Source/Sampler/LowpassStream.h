#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <type_traits>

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

    /** Two streams in step (same base, next and ring slot), filtered as the two lanes of one vector.

        The filter state is held here, in registers, while a reader runs forward through both streams;
        `finish()` writes it back. Each lane computes exactly what Biquad::process does. */
    class Pair
    {
    public:
        Pair(LowpassStream& first, LowpassStream& second) noexcept : a(first), b(second)
        {
            for (size_t k = 0; k < NUM_SECTIONS; ++k)
            {
                const auto& fa = a.filters[k];
                const auto& fb = b.filters[k];
                for (size_t i = 0; i < 5; ++i)
                    coeff[k][i] = Lanes{fa.c[i], fb.c[i], 0.0f, 0.0f};
                v1[k] = Lanes{fa.v1, fb.v1, 0.0f, 0.0f};
                v2[k] = Lanes{fa.v2, fb.v2, 0.0f, 0.0f};
            }
        }

        static bool inStep(const LowpassStream& first, const LowpassStream& second) noexcept
        {
            return first.next == second.next && first.base == second.base &&
                   first.writeIndex == second.writeIndex;
        }

        /** fillUpTo for both streams (`last` as there). */
        inline void fillUpTo(const float* sourceA, const float* sourceB, int length, int last) noexcept
        {
            int j = a.next;
            if (j > last)
                return;
            int w = a.writeIndex;
            const Mask absMask{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
            const Lanes threshold{1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f};
            for (; j <= last; ++j)
            {
                const bool inside = j >= 0 && j < length;
                Lanes y{inside ? sourceA[j] : 0.0f, inside ? sourceB[j] : 0.0f, 0.0f, 0.0f};
                for (size_t k = 0; k < NUM_SECTIONS; ++k)
                    y = section(y, coeff[k], v1[k], v2[k], absMask, threshold);
                a.ring[(size_t)w] = a.ring[(size_t)w + RING_SIZE] = y[0];
                b.ring[(size_t)w] = b.ring[(size_t)w + RING_SIZE] = y[1];
                w = w + 1 == RING_SIZE ? 0 : w + 1;
            }
            a.next = b.next = j;
            a.writeIndex = b.writeIndex = w;
        }

        /** fillUpTo for both streams through `last` (inside the sample), writing the filtered values of the
            source indices from `start` to `last` to linear buffers as well: index j to bufferA[j - start] and
            bufferB[j - start]. Those below the streams' `next` come from the rings, so base <= start <= next,
            next - start <= RING_SIZE and start >= 0. The rings and the state end up as fillUpTo leaves them.

            The four sections run as a pipeline, two per vector: in step n section k filters source index
            n - k (sections 0 and 1 of both streams in one vector, 2 and 3 in the other). Each lane computes
            what Biquad::process does; the steps at either end leave the lanes without a sample in their range
            unchanged. */
        inline void fillLinear(const float* sourceA, const float* sourceB, int last, float* bufferA,
                               float* bufferB, int start) noexcept
        {
            const int first = a.next;
            for (int j = start; j < first; ++j)
            {
                bufferA[j - start] = a.at(j);
                bufferB[j - start] = b.at(j);
            }
            if (last < first)
                return;

            const Mask absMask{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
            const Lanes threshold{1.0e-8f, 1.0e-8f, 1.0e-8f, 1.0e-8f};
            std::array<Lanes, 5> cLow, cHigh; // sections 0 and 1, sections 2 and 3
            for (size_t i = 0; i < 5; ++i)
            {
                cLow[i] = Lanes{coeff[0][i][0], coeff[0][i][1], coeff[1][i][0], coeff[1][i][1]};
                cHigh[i] = Lanes{coeff[2][i][0], coeff[2][i][1], coeff[3][i][0], coeff[3][i][1]};
            }
            const auto join = [](Lanes lo, Lanes hi) { return __builtin_shufflevector(lo, hi, 0, 1, 4, 5); };
            Lanes low1 = join(v1[0], v1[1]), low2 = join(v2[0], v2[1]);
            Lanes high1 = join(v1[2], v1[3]), high2 = join(v2[2], v2[3]);
            Lanes low{}, high{}; // the sections' outputs of the last step

            // One step; at the edges the lanes whose source index is outside first..last stay unchanged.
            const auto step = [&](int n, auto edge) __attribute__((always_inline))
            {
                Lanes in{};
                if (!edge || n <= last)
                    in = Lanes{sourceA[n], sourceB[n], 0.0f, 0.0f};
                const Lanes lowIn = __builtin_shufflevector(in, low, 0, 1, 4, 5);
                const Lanes highIn = __builtin_shufflevector(low, high, 2, 3, 4, 5);
                const Lanes oldLow1 = low1, oldLow2 = low2, oldHigh1 = high1, oldHigh2 = high2;
                low = section(lowIn, cLow, low1, low2, absMask, threshold);
                high = section(highIn, cHigh, high1, high2, absMask, threshold);
                if constexpr (edge)
                {
                    const Mask lowIndex = Mask{n, n, n - 1, n - 1};
                    const Mask highIndex = Mask{n - 2, n - 2, n - 3, n - 3};
                    const Mask lo{first, first, first, first}, hi{last, last, last, last};
                    const Mask lowOn = (lowIndex >= lo) & (lowIndex <= hi);
                    const Mask highOn = (highIndex >= lo) & (highIndex <= hi);
                    const auto keep = [](Lanes now, Lanes before, Mask on)
                    { return (Lanes)(((Mask)now & on) | ((Mask)before & ~on)); };
                    low1 = keep(low1, oldLow1, lowOn);
                    low2 = keep(low2, oldLow2, lowOn);
                    high1 = keep(high1, oldHigh1, highOn);
                    high2 = keep(high2, oldHigh2, highOn);
                    if (n - 3 < first)
                        return;
                }
                bufferA[n - 3 - start] = high[2];
                bufferB[n - 3 - start] = high[3];
            };

            int n = first; // the next step
            for (; n < std::min(first + 3, last + 1); ++n)
                step(n, std::true_type{});
            for (; n <= last; ++n)
                step(n, std::false_type{});
            for (; n <= last + 3; ++n)
                step(n, std::true_type{});

            const auto lowHalf = [](Lanes v) { return __builtin_shufflevector(v, v, 0, 1, 0, 1); };
            const auto highHalf = [](Lanes v) { return __builtin_shufflevector(v, v, 2, 3, 2, 3); };
            v1 = {lowHalf(low1), highHalf(low1), lowHalf(high1), highHalf(high1)};
            v2 = {lowHalf(low2), highHalf(low2), lowHalf(high2), highHalf(high2)};

            // The rings keep the last ten values, in the slots fillUpTo would have written.
            const int next = last + 1;
            for (int j = std::max(first, next - RING_SIZE); j < next; ++j)
            {
                const auto slot = (size_t)((j - a.base) % RING_SIZE);
                a.ring[slot] = a.ring[slot + RING_SIZE] = bufferA[j - start];
                b.ring[slot] = b.ring[slot + RING_SIZE] = bufferB[j - start];
            }
            a.next = b.next = next;
            a.writeIndex = b.writeIndex = (next - a.base) % RING_SIZE;
        }

        /** Stores the filter state back into the two streams. */
        void finish() noexcept
        {
            for (size_t k = 0; k < NUM_SECTIONS; ++k)
            {
                a.filters[k].v1 = v1[k][0];
                a.filters[k].v2 = v2[k][0];
                b.filters[k].v1 = v1[k][1];
                b.filters[k].v2 = v2[k][1];
            }
        }

    private:
        using Lanes = float __attribute__((vector_size(16)));
        using Mask = int __attribute__((vector_size(16)));

        /** One section for both lanes: exactly Biquad::process in each. */
        static inline Lanes section(Lanes y, const std::array<Lanes, 5>& c, Lanes& v1, Lanes& v2,
                                    Mask absMask, Lanes threshold) noexcept
        {
            const Lanes out = c[0] * y + v1;
            // JUCE_SNAP_TO_ZERO: |out| <= 1e-8 (or NaN) becomes 0. The products with the snapped value are
            // taken before the snap and cleared with it, off the recursion's critical path; they differ from
            // the products with the snapped 0 at most in the sign of a zero, which no output can show.
            const Mask big = (Lanes)((Mask)out & absMask) > threshold;
            const auto snap = [big](Lanes x) { return (Lanes)((Mask)x & big); };
            v1 = c[1] * y - snap(c[3] * out) + v2;
            v2 = c[2] * y - snap(c[4] * out);
            return snap(out);
        }

        LowpassStream& a;
        LowpassStream& b;
        std::array<std::array<Lanes, 5>, NUM_SECTIONS> coeff;
        std::array<Lanes, NUM_SECTIONS> v1, v2;
    };

    /** The filtered value of source index j (j >= base). */
    inline float at(int j) const noexcept { return ring[(size_t)((j - base) % RING_SIZE)]; }

    /** Ten consecutive values starting at source index `first` (first >= base). */
    inline const float* window(int first) const noexcept { return ring.data() + (first - base) % RING_SIZE; }
};
