#pragma once

#include <grainstretch/GrainStretch.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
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

/** Room for one grain of every sample channel: what a stretcher hands its instance to analyse. It holds
    nothing from one grain to the next, so stretchers that never run grains at the same time can share one
    (the voices of one synthesiser render one after another), instead of each keeping its own at the size of
    the largest sample it ever played. */
class GrainInput
{
public:
    /** Makes room for at least `samples`; what was there is not kept. Never shrinks. Called while no
       stretcher that shares it runs a grain. */
    void reserve(int samples);

    float* data() noexcept { return block.get(); }

private:
    juce::HeapBlock<float> block;
    int allocated = 0;
};

/** Drives one grain time-stretcher instance over the loaded sample.

    It pre-rolls the instance so that its output starts exactly at a given source position, feeds it the
    sample grain by grain and hands its output out one frame at a time. Channel 0 pulls; the values of the
    other channels of the same frame go into a stash (channel c at index c - 1), which those channels read.

    Pitch ratios below MIN_PITCH are reached by declaring the sample's rate lower than it is (by the factor
    `extraRatio`), so that the instance's own rate conversion lowers the pitch by the rest; the speed asked
    of the instance grows by the same factor so that the playback keeps its timing. An instance reaches the
    pitches down to MIN_PITCH times its declared rate over the sample's. Besides the instance a note start
    makes for its pitch, the rate set-up can make a second one, held ready for the lowest pitch the caller
    will ever ask for: a head restarted during a block (a loop wrap, an end-portion jump) below its
    instance's reach plays on that one, so that no instance is made during a block.

    Everything runs on the audio thread except `reset` and `setOutputRate`, which the processor calls while no
    block renders. Pulling never allocates. */
class BungeeStretcher
{
public:
    BungeeStretcher(const juce::AudioBuffer<float>& sample, int sampleRate);
    ~BungeeStretcher();

    BungeeStretcher(const BungeeStretcher&) = delete;
    BungeeStretcher& operator=(const BungeeStretcher&) = delete;

    /** Back to a fresh, unprepared stretcher over the sample at this rate: no instance in use. The instances
        are kept for the rate set-up that follows, which takes them back when they fit the new sample. */
    void reset(int newSampleRate);

    /** Makes the instance for the sample's rate and this output rate (an instance in use for this output rate
        is kept) and, when `lowestPitch` lies below MIN_PITCH, a second one held ready for that pitch (kept
        when it fits); sizes the grain input for both. A rate that is not positive leaves no instance. */
    void setOutputRate(int newOutputRate, float lowestPitch = stretching::MIN_PITCH);

    /** The note's pitch ratio and time-stretch speed; they reach the instance with the next grain. */
    void setPitchAndSpeed(float newPitch, float newSpeed) noexcept;

    /** Prepares the stretcher so that the next frame it hands out is the stretched sound at source
       `position`; the pre-roll is fed nothing from before that position (the grains after it read the sample
       as it is). When the pitch needs another declared input rate than the instance in use has, an instance
       held for that rate is taken, or else a new one is created. With `mayReplaceInstance` false (as during a
       block) none is created: the one in use plays on if it reaches the pitch, else the one held for the
       lowest pitch, and the grains are asked relative to the rate of the instance that plays. */
    void initialize(long double position, float newPitch, float newSpeed, bool mayReplaceInstance = true);

    /** Puts an instance with the declared rate `pitch` needs in use (creating it if none is held), without
        preparing any playback. */
    void prepareInstanceFor(float newPitch);

    /** Channel 0's pull of the next frame: returns channel 0's value and writes channel c's value of the same
        frame to stash[c - 1][frameIndex] for every further sample channel. Silence without an instance. */
    float pull(juce::AudioBuffer<float>& stash, int frameIndex) noexcept;

    /** Exchanges everything (instance and spare, request, chunk, grain input, read index, rates) with
        `other`; both must run over the same sample. */
    void exchangeWith(BungeeStretcher& other) noexcept;

    /** Runs its grains in `shared` (sized for what this stretcher needs) rather than in room of its own; no
        other stretcher that uses it may run a grain at the same time. */
    void shareGrainInput(std::shared_ptr<GrainInput> shared);

    bool hasInstance() const noexcept { return activeInstance() != nullptr; }
    int getSampleRate() const noexcept { return sampleRate; }
    int getOutputRate() const noexcept { return outputRate; }
    float getPitch() const noexcept { return pitch; }
    float getSpeed() const noexcept { return speed; }
    float getInputFramesPerOutput() const noexcept { return inputFramesPerOutput; }
    float getExtraRatio() const noexcept { return extraRatio; }
    /** Declared input rate of the instance in use; 0 without one. */
    int getInstanceInputRate() const noexcept { return active >= 0 ? held[(size_t)active].rates.input : 0; }
    const grainstretch::Request& getRequest() const noexcept { return request; }
    const grainstretch::OutputChunk& getChunk() const noexcept { return chunk; }
    int getOutputIndex() const noexcept { return outputIndex; }
    /** Frames of grain input the instances held need (all channels of one grain). */
    int getInputCapacity() const noexcept { return inputFrames; }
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

    /** An instance with the rates and channel count it was made for. */
    struct Held
    {
        Instance instance;
        grainstretch::SampleRates rates{};
        int channels = 0;
    };
    /** The instance a note's pitch asks for lives in NOTE_SLOT, the one held for the lowest pitch in
        LOWEST_SLOT. */
    static constexpr int NOTE_SLOT = 0, LOWEST_SLOT = 1;

    /** Whether a slot holds an instance for the output rate and the sample's channels. */
    bool playsAtOutputRate(int slot) const noexcept;
    /** The same, and made for this declared rate. */
    bool holds(int slot, int inputRate) const noexcept;
    /** Replaces the instance of a slot by a new one for this declared rate (the old one goes first). */
    void makeInstance(int slot, int inputRate);
    /** Puts an instance for the declared rate in use: the one in use, one held, or (with `mayCreate`) a new
        one; without `mayCreate`, the held instance that reaches the furthest when none fits. */
    void useInstanceFor(int declaredRate, bool mayCreate);
    /** Sizes the grain input for the largest grain of the instances held. */
    void sizeInput();
    void* activeInstance() const noexcept
    {
        return active >= 0 ? held[(size_t)active].instance.get() : nullptr;
    }
    int activeChannels() const noexcept { return active >= 0 ? held[(size_t)active].channels : 0; }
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
    const grainstretch::Functions* functions;
    std::array<Held, 2> held;
    int active = -1; // the slot in use; -1 for none
    grainstretch::Request request{};
    grainstretch::OutputChunk chunk{};
    std::shared_ptr<GrainInput> input = std::make_shared<GrainInput>();
    int inputFrames = 0;
    int outputIndex = 0;
};
