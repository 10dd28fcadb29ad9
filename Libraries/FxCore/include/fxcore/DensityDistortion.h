#pragma once

namespace fxcore
{

// A sine waveshaper whose strength ("density") runs from an expander through neutral to many stacked sine
// clips, with an optional high-pass before the shaper, an output level and a dry/wet mix.
//
// All four settings are 0..1 knobs:
//   density   knob A, internally 5A - 1 (-1 .. 4). A = 0.2 is neutral, A = 0.4 is one full sine clip,
//             A = 0 is a full "starve" (1 - cos), A = 1 is sixteen stacked sine stages.
//   highpass  knob B: first-order high-pass ahead of the shaper, a = B^3 * 44100 / fs, run as two one-pole
//             states on alternate samples (each at half the rate). 0 switches it off.
//   output    knob C: output gain, applied only below 1.
//   mix       knob D: linear dry/wet mix, applied only below 1 (0 gives the dry input).
//
// Out-of-range knobs are clamped to 0..1; a value that is not finite leaves the setting as it was. No noise
// or dither is added, so the output is a deterministic function of the input.
//
// Nothing here allocates; setParameters, process and reset never lock or block.
class DensityDistortion
{
public:
    struct Parameters
    {
        float density = 0.2f;
        float highpass = 0.0f;
        float output = 1.0f;
        float mix = 1.0f;
    };

    // Ready to run at 44.1 kHz with the default (neutral) Parameters above.
    DensityDistortion();

    // Recomputes the high-pass coefficient for the rate and clears the state. Rates that are not positive
    // and finite are ignored.
    void setSampleRate(double newSampleRate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }

    void setParameters(float density, float highpass, float output, float mix) noexcept;
    const Parameters& getParameters() const noexcept { return params; }

    // In place on a channel pair. Left and right may be the same channel: a lone channel fed as both sides
    // is shaped once, and comes out as it would from a pair of two equal channels.
    void process(float* left, float* right, int numFrames) noexcept;

    // Clears the high-pass memories; keeps the parameters and the sample rate.
    void reset() noexcept;

private:
    static constexpr int chunkSize = 128;

    void updateDerived() noexcept;
    // One channel, in place, with its two high-pass states; `flip` is left for the caller to advance.
    void processChannel(float* samples, int numFrames, double (&state)[2]) noexcept;

    double sampleRate = 44100.0;
    Parameters params;

    // Derived from the knobs.
    double highpassCoefficient = 0.0;
    int fullPasses = 0;
    double blend = 0.0;
    bool boost = false;
    double wetGain = 1.0; // output level times the mix
    double dryGain = 0.0; // 1 - mix

    // High-pass states: [channel][alternate sample]; `flip` picks the state of the next frame.
    double highpassState[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    bool flip = false;
};

} // namespace fxcore
