/*
 * Implements CombReverb: setSampleRate sizes every delay line once for the largest room and
 * predelay, and setParameters only clamps the faders and recomputes lengths, feedback, gains and
 * filter coefficients inside those buffers. process cuts the block into chunks of at most 128
 * frames for processChunk, which uses tankInput and combSum as per-chunk scratch. Each chunk runs
 * mono sum, predelay, the twelve combs summed, then per sample the diffusers of each side, the
 * optional high-pass and low-pass, and the wet/dry mix. The constructor calls setSampleRate, so
 * the lines exist before any process call.
 */
#include "fxcore/CombReverb.h"

#include "FlushDenormals.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fxcore
{

namespace
{

// Comb lengths as multiples of the base room length. At roomSize 0.5 the base is 5 + 95 * 0.25 =
// 28.75 ms, so the last comb is 1.90 * 28.75 = 54.625 ms, lround(54.625 * 44.1) = 2409 samples at
// 44.1 kHz.
constexpr std::array<double, CombReverb::numCombs> combRatios{1.00, 1.09, 1.16, 1.23, 1.32, 1.41,
                                                              1.45, 1.56, 1.66, 1.71, 1.80, 1.90};
constexpr std::array<float, CombReverb::numCombs> combInputGains{0.49f, 0.76f, 1.00f, 0.91f, 0.79f, 0.71f,
                                                                 0.59f, 0.51f, 0.42f, 0.38f, 0.35f, 0.30f};
// The two sides differ only in these delays, which is where the stereo picture comes from.
constexpr std::array<double, CombReverb::numDiffusers> diffuserMsLeft{1.0, 3.5, 5.0};
constexpr std::array<double, CombReverb::numDiffusers> diffuserMsRight{2.0, 2.5, 6.0};
constexpr float diffuserGain = 0.6f;
constexpr float maxFeedback = 0.95f;
constexpr double filterRangeHz = 24000.0;
constexpr double twoPi = 6.283185307179586;

// A finite value clamped into [low, high]; anything else keeps the previous setting.
float sanitise(float value, float previous, float low, float high) noexcept
{
    // NaN and infinities return the previous setting, so a bad host value never reaches the
    // coefficients.
    if (!std::isfinite(value))
        return previous;
    return std::clamp(value, low, high);
}

double roomMs(float roomSize) noexcept
{
    const double r = roomSize;
    return 5.0 + 95.0 * r * r;
}

double predelayMs(float predelay) noexcept
{
    const double p = predelay;
    return 250.0 * p * p;
}

// p = exp(-2 pi fc / fs); a cutoff of 0 gives p = 1, and a higher cutoff gives a smaller p.
float onePoleCoefficient(double cutoffHz, double sampleRate) noexcept
{
    return static_cast<float>(std::exp(-twoPi * cutoffHz / sampleRate));
}

void clearLine(std::vector<float>& buffer) noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
}

} // namespace

CombReverb::CombReverb(double rate)
{
    // setSampleRate ignores bad rates, so the fallback is needed here or no line would ever be
    // allocated.
    setSampleRate(rate > 0.0 && std::isfinite(rate) ? rate : 44100.0);
}

int CombReverb::samplesForMs(double ms) const noexcept
{
    // At least one sample, so every line length can serve as a wrap limit; 1 ms at 44.1 kHz is 44
    // samples.
    return std::max(1, static_cast<int>(std::lround(ms * sampleRate / 1000.0)));
}

void CombReverb::setSampleRate(double newSampleRate)
{
    if (!(newSampleRate > 0.0) || !std::isfinite(newSampleRate))
        return;
    sampleRate = newSampleRate;

    // Sized for roomSize 1 plus one slot: the last comb at 44.1 kHz gets lround(190 * 44.1) + 1 =
    // 8380 floats, so no later fader move has to allocate.
    for (int k = 0; k < numCombs; ++k)
        combs[static_cast<size_t>(k)].buffer.assign(
            static_cast<size_t>(samplesForMs(combRatios[static_cast<size_t>(k)] * maxRoomMs)) + 1, 0.0f);
    predelayLine.buffer.assign(static_cast<size_t>(samplesForMs(maxPredelayMs)) + 1, 0.0f);

    for (int d = 0; d < numDiffusers; ++d)
    {
        auto& left = diffusersLeft[static_cast<size_t>(d)];
        auto& right = diffusersRight[static_cast<size_t>(d)];
        // Diffuser lengths depend only on the rate, so their buffers are exactly that long.
        left.length = samplesForMs(diffuserMsLeft[static_cast<size_t>(d)]);
        right.length = samplesForMs(diffuserMsRight[static_cast<size_t>(d)]);
        left.buffer.assign(static_cast<size_t>(left.length), 0.0f);
        right.buffer.assign(static_cast<size_t>(right.length), 0.0f);
    }

    // Forced, because the lengths must be recomputed for the new rate even where the sample count
    // happens to match the old one.
    updateRoom(true);
    updatePredelay(true);
    updateFeedback();
    updateFilters();
    reset();
}

void CombReverb::setParameters(float roomSize, float damping, float predelay, float lowpass, float highpass,
                               float wetLevel, float dryLevel) noexcept
{
    // Levels have no real upper bound, only the largest finite float.
    const float inf = std::numeric_limits<float>::max();
    params.roomSize = sanitise(roomSize, params.roomSize, 0.0f, 1.0f);
    params.damping = sanitise(damping, params.damping, 0.0f, 1.0f);
    // sqrt 2 gives 250 * 2 = 500 ms, the length the predelay buffer was sized for.
    params.predelay = sanitise(predelay, params.predelay, 0.0f, std::sqrt(2.0f));
    params.lowpass = sanitise(lowpass, params.lowpass, 0.0f, 1.0f);
    params.highpass = sanitise(highpass, params.highpass, 0.0f, 1.0f);
    params.wetLevel = sanitise(wetLevel, params.wetLevel, 0.0f, inf);
    params.dryLevel = sanitise(dryLevel, params.dryLevel, 0.0f, inf);

    // Not forced: only lines whose sample length actually changes are cleared, so small fader
    // moves keep the tail.
    updateRoom(false);
    updatePredelay(false);
    updateFeedback();
    updateFilters();
}

void CombReverb::updateRoom(bool forceClear) noexcept
{
    const double baseMs = roomMs(params.roomSize);
    for (int k = 0; k < numCombs; ++k)
    {
        auto& comb = combs[static_cast<size_t>(k)];
        const int maxLength = static_cast<int>(comb.buffer.size());
        // Clamped to the buffer so the position can never run past it.
        const int length = std::min(samplesForMs(combRatios[static_cast<size_t>(k)] * baseMs), maxLength);
        if (length != comb.length || forceClear)
        {
            comb.length = length;
            comb.position = 0;
            clearLine(comb.buffer);
        }
    }
}

void CombReverb::updatePredelay(bool forceClear) noexcept
{
    const int maxLength = static_cast<int>(predelayLine.buffer.size());
    const double ms = predelayMs(params.predelay);
    // Not through samplesForMs, so the length can be 0; 0 or 1 sample counts as off. Predelay 0.05
    // gives 0.625 ms, 28 samples at 44.1 kHz, so it is on.
    const int length = std::min(static_cast<int>(std::lround(ms * sampleRate / 1000.0)), maxLength);
    const bool on = length > 1;
    // While it stays off, length changes do not clear the line.
    if (on != predelayOn || (on && length != predelayLine.length) || forceClear)
    {
        predelayOn = on;
        // Keeps the length usable as a wrap limit even when off.
        predelayLine.length = std::max(1, length);
        predelayLine.position = 0;
        clearLine(predelayLine.buffer);
    }
}

void CombReverb::updateFeedback() noexcept
{
    const float damp = params.damping;
    // Damping 0.5 gives 0.75; damping 0 would give 1 and is held at 0.95; damping 1 gives 0, no
    // tail.
    feedback = std::min(1.0f - damp * damp, maxFeedback);
    // Scales the comb input down as feedback rises: 1 / 1.75 = 0.571 at feedback 0.75.
    inputScale = 1.0f / (1.0f + feedback);
    wetGain = 2.0f * params.wetLevel;
    dryGain = 2.0f * params.dryLevel;
}

void CombReverb::updateFilters() noexcept
{
    const double hp = params.highpass;
    const double lp = params.lowpass;
    const bool newHighpassOn = params.highpass > 0.0f;
    const bool newLowpassOn = params.lowpass < 1.0f;
    // Both coefficients are kept current even while a filter is off, so switching it on needs no
    // extra step.
    highpassFilter.coefficient = onePoleCoefficient(filterRangeHz * hp * hp * hp, sampleRate);
    lowpassFilter.coefficient = onePoleCoefficient(filterRangeHz * lp * lp * lp, sampleRate);
    // Memories are cleared only when a filter turns on, so old state from before it was off does
    // not leak into the wet signal.
    if (newHighpassOn && !highpassOn)
        highpassFilter.stateLeft = highpassFilter.stateRight = 0.0f;
    if (newLowpassOn && !lowpassOn)
        lowpassFilter.stateLeft = lowpassFilter.stateRight = 0.0f;
    highpassOn = newHighpassOn;
    lowpassOn = newLowpassOn;
}

void CombReverb::reset() noexcept
{
    for (auto& comb : combs)
    {
        clearLine(comb.buffer);
        comb.position = 0;
    }
    for (auto* side : {&diffusersLeft, &diffusersRight})
        for (auto& diffuser : *side)
        {
            clearLine(diffuser.buffer);
            diffuser.position = 0;
        }
    clearLine(predelayLine.buffer);
    predelayLine.position = 0;
    highpassFilter.stateLeft = highpassFilter.stateRight = 0.0f;
    lowpassFilter.stateLeft = lowpassFilter.stateRight = 0.0f;
}

void CombReverb::process(float* left, float* right, int numFrames) noexcept
{
    process(left, right, left, right, numFrames);
}

void CombReverb::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int numFrames) noexcept
{
    // Empty or negative blocks return before any state is touched.
    if (numFrames <= 0)
        return;
    // Held for the whole call, across every chunk.
    detail::FlushDenormals flush;
    // The scratch arrays hold chunkSize frames: 300 frames run as 128, 128 and 44.
    for (int start = 0; start < numFrames; start += chunkSize)
    {
        const int n = std::min(chunkSize, numFrames - start);
        processChunk(inLeft + start, inRight + start, outLeft + start, outRight + start, n);
    }
}

namespace
{

// Feedback comb: the output is the state written one loop ago, and the loop length is the line's length.
inline void runComb(std::vector<float>& buffer, int length, int& position, float gain, float feedback,
                    const float* input, float* sum, int n) noexcept
{
    float* data = buffer.data();
    int pos = position;
    for (int i = 0; i < n; ++i)
    {
        // Read before write, so a line of length L delays its input by exactly L samples.
        const float delayed = data[pos];
        data[pos] = input[i] * gain + delayed * feedback;
        sum[i] += delayed;
        if (++pos >= length)
            pos = 0;
    }
    position = pos;
}

// Diffuser: stores v = x + g v[n - M] and outputs x - g v.
inline float runDiffuser(float* data, int length, int& position, float x) noexcept
{
    // g is 0.6; the output uses the value just stored, not the delayed one alone.
    const float v = x + diffuserGain * data[position];
    data[position] = v;
    if (++position >= length)
        position = 0;
    return x - diffuserGain * v;
}

} // namespace

void CombReverb::processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              int n) noexcept
{
    float* tank = tankInput.data();
    float* sum = combSum.data();

    // Both input sides are summed into one mono tank signal before the predelay.
    for (int i = 0; i < n; ++i)
        tank[i] = (inLeft[i] + inRight[i]) * inputScale;

    if (predelayOn)
    {
        float* data = predelayLine.buffer.data();
        int pos = predelayLine.position;
        const int length = predelayLine.length;
        for (int i = 0; i < n; ++i)
        {
            // Swap in place: the tank sample goes into the line and the one written length samples
            // ago comes out.
            const float delayed = data[pos];
            data[pos] = tank[i];
            tank[i] = delayed;
            if (++pos >= length)
                pos = 0;
        }
        predelayLine.position = pos;
    }

    // Must be zeroed each chunk, because runComb adds into it.
    std::fill(sum, sum + n, 0.0f);
    for (int k = 0; k < numCombs; ++k)
    {
        auto& comb = combs[static_cast<size_t>(k)];
        runComb(comb.buffer, comb.length, comb.position, combInputGains[static_cast<size_t>(k)], feedback,
                tank, sum, n);
    }

    const float hpP = highpassFilter.coefficient;
    const float lpP = lowpassFilter.coefficient;
    for (int i = 0; i < n; ++i)
    {
        // Both sides start from the same comb sum.
        float wetL = sum[i];
        float wetR = sum[i];
        for (int d = 0; d < numDiffusers; ++d)
        {
            auto& dl = diffusersLeft[static_cast<size_t>(d)];
            auto& dr = diffusersRight[static_cast<size_t>(d)];
            wetL = runDiffuser(dl.buffer.data(), dl.length, dl.position, wetL);
            wetR = runDiffuser(dr.buffer.data(), dr.length, dr.position, wetR);
        }
        if (highpassOn)
        {
            // High-pass as input minus its one-pole low-pass, so the low end is taken away.
            highpassFilter.stateLeft = (1.0f - hpP) * wetL + hpP * highpassFilter.stateLeft;
            highpassFilter.stateRight = (1.0f - hpP) * wetR + hpP * highpassFilter.stateRight;
            wetL -= highpassFilter.stateLeft;
            wetR -= highpassFilter.stateRight;
        }
        if (lowpassOn)
        {
            lowpassFilter.stateLeft = (1.0f - lpP) * wetL + lpP * lowpassFilter.stateLeft;
            lowpassFilter.stateRight = (1.0f - lpP) * wetR + lpP * lowpassFilter.stateRight;
            wetL = lowpassFilter.stateLeft;
            wetR = lowpassFilter.stateRight;
        }
        // Read both inputs before writing either output: the pointers may alias.
        const float dryL = inLeft[i];
        const float dryR = inRight[i];
        // Default dryLevel 1.0 gives dryGain 2, twice the input.
        outLeft[i] = dryL * dryGain + wetL * wetGain;
        outRight[i] = dryR * dryGain + wetR * wetGain;
    }
}

} // namespace fxcore
