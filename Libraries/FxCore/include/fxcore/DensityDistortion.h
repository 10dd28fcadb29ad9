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

    // In place on a channel pair; left and right may be the same channel (a lone channel fed as both sides).
    void process(float* left, float* right, int numFrames) noexcept;

    // Clears the high-pass memories; keeps the parameters and the sample rate.
    void reset() noexcept;

private:
    static constexpr int chunkSize = 64;

    void updateDerived() noexcept;
    void processChunk(float* left, float* right, int numFrames) noexcept;

    double sampleRate = 44100.0;
    Parameters params;

    // Derived from the knobs.
    double highpassCoefficient = 0.0;
    int fullPasses = 0;
    double blend = 0.0;
    bool boost = false;
    double outputGain = 1.0;
    bool outputOn = false;
    double mix = 1.0;
    bool mixOn = false;

    // High-pass states: [channel][alternate sample].
    double highpassState[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    bool flip = false;

    // Per-chunk working buffers: [channel][frame].
    double dryScratch[2][chunkSize] = {};
    double wetScratch[2][chunkSize] = {};
};

} // namespace fxcore
