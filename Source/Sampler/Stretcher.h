#pragma once

#include <grainstretch/GrainStretch.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace stretching
{
/** The time-stretcher lowers the pitch by at most this many octaves; its buffers are built for that range. */
inline constexpr int MAX_PITCH_OCTAVES = 4;
/** The lowest pitch ratio the time-stretcher is ever asked for: 2^-MAX_PITCH_OCTAVES. */
inline constexpr float MIN_PITCH = 1.0f / (float)(1 << MAX_PITCH_OCTAVES);

static_assert(MAX_PITCH_OCTAVES == grainstretch::maxPitchOctaves,
              "the driver and the time-stretcher library must agree on the pitch range");
} // namespace stretching

/** Drives one grain time-stretcher instance over the loaded sample.

    It pre-rolls the instance so that its output starts exactly at a given source position, feeds it the
    sample grain by grain and hands its output out one frame at a time. Channel 0 pulls; the values of the
    other channels of the same frame go into a stash (channel c at index c - 1), which those channels read.

    Pitch ratios below MIN_PITCH are reached by declaring the sample's rate lower than it is (by the factor
    `extraRatio`), so that the instance's own rate conversion lowers the pitch by the rest; the speed asked
    of the instance grows by the same factor so that the playback keeps its timing.

    Everything runs on the audio thread except `reset` and `setOutputRate`, which the processor calls while no
    block renders. Pulling never allocates. */
class BungeeStretcher
{
public:
    BungeeStretcher(const juce::AudioBuffer<float>& sample, int sampleRate);
    ~BungeeStretcher();

    BungeeStretcher(const BungeeStretcher&) = delete;
    BungeeStretcher& operator=(const BungeeStretcher&) = delete;

    /** Back to a fresh, unprepared stretcher over the sample at this rate: no instance. The old instance is
        kept aside for the rate set-up that follows, which takes it back when it fits the new sample. */
    void reset(int newSampleRate);

    /** Creates the instance for the sample's rate and this output rate (kept when it already has exactly
        those rates) and sizes the grain input for it. A rate that is not positive leaves no instance. */
    void setOutputRate(int newOutputRate);

    /** The note's pitch ratio and time-stretch speed; they reach the instance with the next grain. */
    void setPitchAndSpeed(float newPitch, float newSpeed) noexcept;

    /** Prepares the stretcher so that the next frame it hands out is the stretched sound at source
       `position`; the pre-roll is fed nothing from before that position (the grains after it read the sample
       as it is). When the pitch needs another declared input rate
       than the current instance has, a new instance is created, unless `mayReplaceInstance` is false (as
       during a block): then the instance is kept and the grains are asked relative to its rate. */
    void initialize(long double position, float newPitch, float newSpeed, bool mayReplaceInstance = true);

    /** Gives the current instance the declared rate `pitch` needs, without preparing any playback. */
    void prepareInstanceFor(float newPitch);

    /** Channel 0's pull of the next frame: returns channel 0's value and writes channel c's value of the same
        frame to stash[c - 1][frameIndex] for every further sample channel. Silence without an instance. */
    float pull(juce::AudioBuffer<float>& stash, int frameIndex) noexcept;

    /** Exchanges everything (instance and spare, request, chunk, grain input, read index, rates) with
        `other`; both must run over the same sample. */
    void exchangeWith(BungeeStretcher& other) noexcept;

    bool hasInstance() const noexcept { return instance != nullptr; }
    int getSampleRate() const noexcept { return sampleRate; }
    int getOutputRate() const noexcept { return outputRate; }
    float getPitch() const noexcept { return pitch; }
    float getSpeed() const noexcept { return speed; }
    float getInputFramesPerOutput() const noexcept { return inputFramesPerOutput; }
    float getExtraRatio() const noexcept { return extraRatio; }
    int getInstanceInputRate() const noexcept { return instanceInputRate; }
    const grainstretch::Request& getRequest() const noexcept { return request; }
    const grainstretch::OutputChunk& getChunk() const noexcept { return chunk; }
    int getOutputIndex() const noexcept { return outputIndex; }
    /** Frames of the grain input buffer (all channels of one grain). */
    int getInputCapacity() const noexcept { return input.getNumSamples(); }
    /** Speed and pitch the next grain asks of the instance. */
    double getGrainSpeed() const noexcept;
    double getGrainPitch() const noexcept;

    /** Most grains a pre-roll runs before it gives up looking for the start position. */
    static constexpr int MAX_PREROLL_GRAINS = 32;

private:
    struct InstanceDeleter
    {
        void operator()(void* state) const noexcept;
    };
    using Instance = std::unique_ptr<void, InstanceDeleter>;

    void createInstance(int inputRate);
    void updateRatios(float newPitch, float newSpeed) noexcept;
    /** Specifies, feeds, analyses and synthesises one grain for the current request, then advances it. Frames
        outside the sample, and outside [fedFrom, fedTo), are fed as silence. */
    void runGrain(int fedFrom, int fedTo) noexcept;
    bool chunkCovers(double position) const noexcept;

    const juce::AudioBuffer<float>& sample;
    int sampleRate;
    int outputRate = 0;
    float pitch = 1.0f;
    float speed = 1.0f;
    float inputFramesPerOutput = 0.0f;
    float extraRatio = 1.0f;
    int instanceInputRate = 0;
    const grainstretch::Functions* functions;
    Instance instance;
    int instanceChannels = 0;
    // The instance a reset put aside, with the rates and channel count it was made for.
    Instance spare;
    grainstretch::SampleRates spareRates{};
    int spareChannels = 0;
    grainstretch::Request request{};
    grainstretch::OutputChunk chunk{};
    juce::AudioBuffer<float> input;
    int outputIndex = 0;
};
