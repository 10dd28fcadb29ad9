#pragma once

#include <array>
#include <vector>

namespace fxcore
{

// A stereo reverb built from twelve parallel feedback combs fed with the mono sum of the input, followed by
// three short diffusers per output side, an optional one-pole high-pass and low-pass on the wet signal, and a
// wet/dry mix. The stereo picture comes only from the different diffuser delays of the two sides.
//
// All parameters are 0..1 faders:
//   roomSize   base comb length L = 5 + 95 * roomSize^2 ms; comb k is ratio_k * L long
//   damping    comb feedback min(1 - damping^2, 0.95): the decay control (1 = no tail)
//   predelay   250 * predelay^2 ms before the combs (a fader of sqrt(p / 250) gives p ms, up to 500 ms)
//   lowpass    wet low-pass at 24000 * lowpass^3 Hz; exactly 1 switches it off
//   highpass   wet high-pass at 24000 * highpass^3 Hz; exactly 0 switches it off
//   wetLevel   wet gain 2 * wetLevel (0.5 is unity)
//   dryLevel   dry gain 2 * dryLevel (0.5 is unity)
//
// A change of room size that changes any comb length clears the combs, and a change of predelay that
// changes its length clears the predelay line, so a moved fader restarts the tail.
//
// setSampleRate allocates; setParameters, process and reset never allocate, lock or block.
class CombReverb
{
public:
    static constexpr int numCombs = 12;
    static constexpr int numDiffusers = 3;
    static constexpr double maxRoomMs = 100.0;
    static constexpr double maxPredelayMs = 500.0;

    struct Parameters
    {
        float roomSize = 0.5f;
        float damping = 0.5f;
        float predelay = 0.0f;
        float lowpass = 1.0f;
        float highpass = 0.0f;
        float wetLevel = 0.5f;
        float dryLevel = 1.0f;
    };

    // Ready to run at this rate (44.1 kHz when it is not positive and finite) with the default Parameters
    // above; the delay lines are made once, for this rate.
    explicit CombReverb(double sampleRate = 44100.0);

    // Sizes every delay line for this rate, recomputes every length and filter coefficient from the current
    // parameters and clears the state. Rates that are not positive and finite are ignored.
    void setSampleRate(double newSampleRate);
    double getSampleRate() const noexcept { return sampleRate; }

    // Out-of-range values are clamped (room, damping, lowpass and highpass to 0..1, predelay to 0..sqrt 2,
    // levels to 0 and above); a value that is not finite leaves that setting as it was.
    void setParameters(float roomSize, float damping, float predelay, float lowpass, float highpass,
                       float wetLevel, float dryLevel) noexcept;
    const Parameters& getParameters() const noexcept { return params; }

    // In place on a channel pair. left and right may be the same channel (a lone channel fed as both
    // sides); the right output is what remains in it then.
    void process(float* left, float* right, int numFrames) noexcept;

    // Separate inputs and outputs; any of the four pointers may alias another.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 int numFrames) noexcept;

    // Clears the tail and filter memories; keeps the parameters and the sample rate.
    void reset() noexcept;

private:
    struct DelayLine
    {
        std::vector<float> buffer;
        int length = 1;
        int position = 0;
    };

    struct OnePole
    {
        float coefficient = 0.0f; // p in y = (1 - p) x + p y[n-1]
        float stateLeft = 0.0f;
        float stateRight = 0.0f;
    };

    static constexpr int chunkSize = 128;

    void updateRoom(bool forceClear) noexcept;
    void updatePredelay(bool forceClear) noexcept;
    void updateFeedback() noexcept;
    void updateFilters() noexcept;
    int samplesForMs(double ms) const noexcept;
    void processChunk(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                      int numFrames) noexcept;

    double sampleRate = 44100.0;
    Parameters params;

    std::array<DelayLine, numCombs> combs;
    std::array<DelayLine, numDiffusers> diffusersLeft;
    std::array<DelayLine, numDiffusers> diffusersRight;
    DelayLine predelayLine;
    bool predelayOn = false;

    float feedback = 0.0f;
    float inputScale = 1.0f;
    float wetGain = 1.0f;
    float dryGain = 2.0f;
    bool highpassOn = false;
    bool lowpassOn = false;
    OnePole highpassFilter;
    OnePole lowpassFilter;

    std::array<float, chunkSize> tankInput{};
    std::array<float, chunkSize> combSum{};
};

} // namespace fxcore
