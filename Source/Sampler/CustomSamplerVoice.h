#pragma once

#include "Effect.h"
#include "LanczosKernel.h"
#include "LowpassStream.h"
#include "SamplerParameters.h"
#include "Stretcher.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

/** Playback state of a voice. */
enum VoiceState
{
    PLAYING = 0,             // start portion, loop or plain playback
    PLAYING_END_PORTION = 1, // released into the portion after "Sample End"
    STOPPED = 2              // silent (effect tails may still run)
};

/** The playback state that rendering advances frame by frame; stored after every block. */
struct VoiceContext
{
    VoiceState state = STOPPED;
    long double position = 0; // head source position
    bool isAttacking = false;
    bool isLoopCrossfading = false;
    bool isEndCrossfading = false;
    bool isReleasing = false;
    long double tailPosition = 0; // source position of the end-crossfade tail
    float attackCounter = 0;      // frames since the note started
    float releaseCounter = 0;     // frames since the release started
    int stoppedCounter = 0;       // frames rendered since the voice stopped
};

/** One entry of a voice's effects chain. */
struct EffectSlot
{
    PluginParameters::FxTypes type = PluginParameters::DISTORTION;
    std::unique_ptr<Effect> effect;
    juce::AudioParameterBool* enableParameter = nullptr;
    bool initialized = false;
    bool finished = false;
};

/** One voice of the synthesiser: plays the loaded sample for one note.

    The data members are public: the engine's tests inspect the note's derived values. Everything happens on
    the audio thread under the synthesiser's lock, or under the processor's sample lock while no block
    renders, except `getPlayhead()`, which any thread may call: the waveform views read it while the voice
    plays. */
class CustomSamplerVoice : public juce::SynthesiserVoice
{
public:
    using LowpassSet = std::vector<std::unique_ptr<LowpassStream>>;

    /** Largest number of frames a hard stop renders ahead and then fades out. */
    static constexpr int HALT_FADE_FRAMES = 50;

    CustomSamplerVoice(const SamplerParameters& params, int blockSize, bool initialize);
    ~CustomSamplerVoice() override;

    /** Has the voice's time-stretchers run their grains in `shared`, which the other voices of its
       synthesiser (rendered one after another) use as well. */
    void shareGrainInput(const std::shared_ptr<GrainInput>& shared);

    bool canPlaySound(juce::SynthesiserSound*) override { return true; }
    void startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound*,
                   int currentPitchWheelPosition) override;
    void stopNote(float velocity, bool allowTailOff) override;
    void pitchWheelMoved(int newPitchWheelValue) override;
    void controllerMoved(int controllerNumber, int newControllerValue) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock(juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    void setCurrentPlaybackSampleRate(double newRate) override;

    /** Stops the voice at once: no release, no fade. */
    void immediateHalt();
    /** Rebuilds everything that depends on the loaded sample; call after every load, before rendering it. */
    void initializeSample();
    /** Recomputes pitch, time-stretch speed and reading speed (and the anti-aliasing filter) for a note. */
    void updateSpeedAndPitch(int midiNote, int wheel);
    /** Envelope gain of the stored context, 0 to 1. */
    float getEnvelopeGain() const;

    /** Where the voice reads the sample and how loud its envelope is, as of the last block boundary. */
    struct Playhead
    {
        bool playing = false; // has a sound and has not stopped
        double position = 0.0;
        float envelopeGain = 0.0f;
    };
    /** The playhead the audio thread last published (once per block, and when a note starts or stops). Any
        thread may read it; its fields may come from two neighbouring blocks. */
    Playhead getPlayhead() const noexcept;
    /** Whether the voice had a sound at the last block boundary: while its note plays, and after the note has
        stopped while its effect tails still ring. Any thread may call it. */
    bool hasSound() const noexcept { return publishedSounding.load(std::memory_order_relaxed); }
    /** Brings the effects chain into the order of "FX Ordering" (keeps it when the order is unchanged). */
    void initializeFx();

    /** The sample value at a fractional source position: silence outside the sample, else a Lanczos read
        (or the frame below the position with "Lo-fi Resampling"). */
    float fetchSample(int channel, long double position, LowpassSet& streams) const;
    /** Ten-tap Lanczos read of one channel, through that channel's stream of `streams` while the low-pass is
     * on. */
    float lanczosInterpolate(int channel, long double position, LowpassSet& streams) const;
    /** The next time-stretched frame of `channel`: channel 0 pulls it from `stretcher` (stashing the further
        channels' values of the frame), the others read the stash at `frameIndex`. */
    float nextSample(int channel, BungeeStretcher* stretcher, juce::AudioBuffer<float>& stash,
                     int frameIndex) const;

    /** The envelope curve: x (0 to 1) shaped by s; linear when |s| <= 0.001. */
    static float curve(float x, float shape) noexcept
    {
        if (std::abs(shape) > 0.001f)
            return (std::exp(x * shape) - 1.0f) / (std::exp(shape) - 1.0f);
        return x;
    }

    const int blockSize;
    const SamplerParameters& params;

    float sampleRateConversion = 0.0f; // sample rate / output rate, taken at note start
    float speed = 0.0f;                // source samples the head advances per frame
    int playStart = 0;
    int playEnd = 0;
    bool isWaveform = false;
    int notePlaybackMode = 0; // 0 Basic, 1 Bungee
    float pitch = 1.0f;
    int pitchWheel = 8192;
    float stretchSpeed = 1.0f;
    float velocity = 0.0f;
    bool doLoop = false;
    bool doStartPortion = false;
    bool doEndPortion = false;
    int noteSampleStart = 0, noteSampleEnd = 0, noteLoopStart = 0, noteLoopEnd = 0;
    float attackSamples = 0.0f;
    float releaseSamples = 0.0f;
    float attackCurve = 0.0f;
    float releaseCurve = 0.0f;
    float crossfadeLength = 0.0f;
    /** The playback state as of the last block boundary. */
    VoiceContext context;
    bool noteReleased = false;
    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> envelopeBuffer;
    int haltFadeIndex = HALT_FADE_FRAMES; // nothing to fade
    /** A hard stop's last frames, one channel per sample channel, faded out over the next blocks. */
    juce::AudioBuffer<float> haltBuffer;
    BungeeStretcher mainStretcher, loopTailStretcher, endTailStretcher;
    // Channel 0's pulls leave the further channels' frames of a block here (channel c at index c - 1).
    juce::AudioBuffer<float> mainStash, loopTailStash, endTailStash;
    int scratchChannels = 0; // sample channels the buffers above last had their memory made for
    bool lowpassActive = false;
    LowpassSet mainLowpass, loopTailLowpass, endTailLowpass;
    bool effectsActive = false;
    int fxUpdateCountdown = 0;
    std::vector<EffectSlot> effects;

    /** Whether the last block read with "Lo-fi Resampling", past the anti-aliasing streams. */
    bool readingLofi = false;
    /** Cutoff of the anti-aliasing low-pass while it is on, in Hz. */
    float lowpassCutoff = 0.0f;

    /** When false every frame goes through the general per-frame path (the tests compare the two paths). */
    bool useFastRuns = true;

private:
    /** Where one playback point reads in the current frame; shared by all channels. */
    struct ReadPoint
    {
        bool silent = true;
        int index = 0; // floor of the position
        lanczos::Weights weights{};
    };

    // Set-up (CustomSamplerVoice.cpp).
    bool isReadyForSample() const noexcept;
    /** The lowest pitch ratio any note can ask for (the lowest note, wheel and tuning): the stretchers hold
       an instance ready for it. */
    float lowestPitch() const noexcept;
    /** Starts the anti-aliasing streams afresh at the head and at any crossfading tail. */
    void restartLowpass() noexcept;
    /** Called once a block with "Lo-fi Resampling": when it goes off, the streams restart (see above). */
    void followLofi(bool lofi) noexcept;
    /** Grows the block buffers for a segment longer than they are (only ever past twice the block size). */
    void fitBuffersTo(int numSamples);

    // Sample reads (VoiceReading.h, inline: both frame paths read through them).
    inline void prepareRead(long double position, bool lofi, ReadPoint& point) const noexcept;
    inline float readChannel(int channel, const ReadPoint& point, bool lofi,
                             LowpassStream* stream) const noexcept;
    inline float applyTaps(int channel, int i0, const lanczos::Weights& w,
                           LowpassStream* stream) const noexcept;

    // The per-frame path and the playback state machine (VoicePlayback.cpp).
    void renderFrames(int numSamples);
    void advanceState(VoiceContext& c);
    void endCheck(VoiceContext& c) const noexcept;
    void automaticRelease(VoiceContext& c) const noexcept;
    void releaseTransition(VoiceContext& c);
    void loopStep(VoiceContext& c);
    static void exchangeAndReset(LowpassSet& main, LowpassSet& tail, int index) noexcept;
    /** Bungee hand-over at a wrap or a jump: `tail` takes the running playback, the head restarts there. */
    void handOver(BungeeStretcher& tail, long double position);

    // Quiet runs (VoiceReading.cpp).
    /** Number of frames from here on (at most `limit`) in which nothing but the head read, the attack and
        the gains can change: no crossfade, release, wrap or stop. */
    int quietRunLength(const VoiceContext& c, int limit) const noexcept;
    /** Renders `count` such frames from frame `start` on, exactly as the per-frame path would. */
    void renderQuietRun(VoiceContext& c, int start, int count, float velocityGain);

    // Effects chain and envelope (VoiceEffects.cpp).
    bool runEffectsAndEnvelope(int numSamples);
    void applyEnvelope(int numSamples);

    // Output (VoiceMixing.cpp).
    void mixInto(juce::AudioBuffer<float>& output, int startSample, int numSamples) const;
    /** Adds what is left of a hard stop's fade to the voice's own frames. */
    void addHaltFade(int numSamples);

    // A bound as a note uses it. A saved state may hold any int as a bound; a note keeps each within
    // -2^29 .. 2^30 frames (a sample of 2^30 frames takes four gigabytes a channel). Outside the sample a
    // note reads silence, and within this reach no position or length worked out from the bounds leaves int.
    static int withinReach(int bound) noexcept { return std::clamp(bound, -(1 << 29), 1 << 30); }

    float loopShift() const noexcept
    {
        return (float)(noteSampleEnd - noteSampleStart + 1) - crossfadeLength;
    }

    /** Publishes the playhead for the views (audio thread). */
    void publishPlayhead() noexcept;
    void renderBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples);
    /** Renders the voice's own channels of a block into `voiceBuffer`, effects, envelope and any pending halt
        fade included; false when the voice has nothing to add (it is idle or has just ended). */
    bool renderOwnFrames(int numSamples);

    // The playhead as last published; each field on its own, so reading needs no lock.
    std::atomic<bool> publishedPlaying{false};
    std::atomic<bool> publishedSounding{false};
    std::atomic<double> publishedPosition{0.0};
    std::atomic<float> publishedGain{0.0f};

    float lastGainDb = 0.0f, lastGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomSamplerVoice)
};
