// Pitch detection of a region of the sample and the retuning to A440 that follows it.

#include "TestSupport.h"

#include <cmath>
#include <thread>

namespace pitchdetectiontests
{
using PluginParameters::CENT_TUNING;
using PluginParameters::SEMITONE_TUNING;

int parameterValue(TovrelAudioProcessor& processor, const juce::String& id)
{
    // Parameters are read rounded to the nearest integer, so stored whole numbers compare exactly.
    return (int)std::lround(processor.apvts.getRawParameterValue(id)->load());
}

void setTuning(TovrelAudioProcessor& processor, int semitones, int cents)
{
    processor.apvts.getParameterAsValue(SEMITONE_TUNING) = semitones;
    processor.apvts.getParameterAsValue(CENT_TUNING) = cents;
}

/** Runs the message loop until everything posted before this call has run. */
void drainMessages()
{
    bool reached = false;
    // callAsync queues behind everything already posted. Once `reached` is set, all earlier posts
    // have run, including a tuning write-back.
    juce::MessageManager::callAsync([&] { reached = true; });
    testsupport::pumpUntil([&] { return reached; });
}

/** Waits for the running detection and for the tuning it posted. */
void waitForDetection(TovrelAudioProcessor& processor)
{
    // The thread must end first, and only then is its posted tuning run on the message thread.
    testsupport::pumpUntil([&] { return !processor.pitchDetector.isThreadRunning(); });
    drainMessages();
}

double sine(double frequency, int i, double rate)
{
    return std::sin(juce::MathConstants<double>::twoPi * frequency * i / rate);
}

// The rate argument is unused; `value` alone fills every channel and frame.
juce::AudioBuffer<float> tone(int channels, int frames, double /*rate*/,
                              const std::function<float(int channel, int i)>& value)
{
    juce::AudioBuffer<float> audio(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample(c, i, value(c, i));
    return audio;
}

void install(TovrelAudioProcessor& processor, juce::AudioBuffer<float> audio, int rate)
{
    processor.loadSample(audio, rate, true, "");
}

double centsBetween(double a, double b)
{
    // For example, 880 against 440 gives 1200 cents, one octave.
    return 1200.0 * std::log2(a / b);
}

TEST(TuningWriteBack, DetectedPitchBecomesSemitonesAndCentsFoldedByOctaves)
{
    struct Case
    {
        double pitch;
        int semitones;
        int cents;
    };
    // The offset is 12 × log2(440 / pitch): 300 Hz gives 6.63, so 6 semitones and 63 cents. Plus
    // and minus 12 stay as they are, while 25.65 (100 Hz) becomes 1.65, -14.21 (1000 Hz) becomes
    // -2.21 and 48 becomes 0. Cents keep the sign and are not rounded up: an offset of -0.9999
    // gives -99, not -100.
    const Case cases[] = {
        {220.0, 12, 0},
        {300.0, 6, 63},
        {100.0, 1, 65},
        {1000.0, -2, -21},
        {880.0, -12, 0},
        {440.0, 0, 0},
        {440.0 * std::pow(2.0, 0.9999 / 12.0), 0, -99},
        {440.0 * std::pow(2.0, -0.5 / 12.0), 0, 50},
        {27.5, 0, 0},      // four octaves down: folded to exactly 0
        {20000.0, -6, -7}, // -66.08 semitones folds to -6.08
    };
    auto processor = testsupport::makeProcessor();
    for (const auto& c : cases)
    {
        setTuning(*processor, 5, 50);
        // The new transaction makes the undo below take back only the write-back, restoring 5 and
        // 50.
        processor->undoManager.beginNewTransaction();
        processor->pitchDetector.detectedPitch = c.pitch;
        // Called directly, as at the end of a detection thread. It posts the write-back, which
        // drainMessages then runs.
        processor->exitSignalSent();
        drainMessages();
        EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), c.semitones) << c.pitch;
        EXPECT_EQ(parameterValue(*processor, CENT_TUNING), c.cents) << c.pitch;

        // Written like a user edit: the undo manager takes it back.
        EXPECT_TRUE(processor->undoManager.undo()) << c.pitch;
        EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), 5) << c.pitch;
        EXPECT_EQ(parameterValue(*processor, CENT_TUNING), 50) << c.pitch;
    }
}

TEST(TuningWriteBack, NoPitchChangesNothing)
{
    auto processor = testsupport::makeProcessor();
    // Zero, negative, NaN and infinite pitches each leave the 3 / -7 tuning untouched.
    for (double pitch : {0.0, -220.0, std::nan(""), (double)INFINITY})
    {
        setTuning(*processor, 3, -7);
        processor->pitchDetector.detectedPitch = pitch;
        processor->exitSignalSent();
        drainMessages();
        EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), 3) << pitch;
        EXPECT_EQ(parameterValue(*processor, CENT_TUNING), -7) << pitch;
    }
}

TEST(Detection, WithoutASampleNothingStarts)
{
    auto processor = testsupport::makeProcessor();
    // With no sample installed, the start is refused and no thread runs.
    EXPECT_FALSE(processor->startPitchDetectionRoutine(0, 1000));
    EXPECT_FALSE(processor->pitchDetector.isThreadRunning());
    EXPECT_EQ(processor->pitchDetector.getThreadName(), "Pitch_Detector");
}

TEST(Detection, StereoIsAnalysedAsTheMeanOfItsChannelsOtherwiseChannelZero)
{
    // Channel 0 holds 300 Hz; the mean of channels 0 and 1 holds 400 Hz.
    const double rate = 48000.0;
    // Channel 1 is -a + 0.8 × sin(400 Hz), so the mean of channels 0 and 1 cancels the 300 Hz part
    // and leaves 0.4 × sin(400 Hz). Channel 2 holds 1234 Hz, so a three-channel result of 300 Hz
    // shows only channel 0 was read.
    const auto value = [rate](int channel, int i)
    {
        const double a = 0.5 * sine(300.0, i, rate);
        if (channel == 0)
            return (float)a;
        if (channel == 1)
            return (float)(-a + 2.0 * 0.4 * sine(400.0, i, rate));
        return (float)(0.5 * sine(1234.0, i, rate));
    };
    struct Case
    {
        int channels;
        int semitones;
        int cents;
    };
    // 400 Hz gives 12 × log2(1.1) = 1.65, so 1 semitone and 65 cents.
    const Case cases[] = {{1, 6, 63}, {2, 1, 65}, {3, 6, 63}}; // 300 Hz -> 6.63, 400 Hz -> 1.65
    for (const auto& c : cases)
    {
        auto processor = testsupport::makeProcessor();
        install(*processor, tone(c.channels, 48000, rate, value), (int)rate);
        setTuning(*processor, -9, 9);
        ASSERT_TRUE(processor->startPitchDetectionRoutine(0, 47999));
        waitForDetection(*processor);
        EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), c.semitones) << c.channels << " channels";
        EXPECT_NEAR(parameterValue(*processor, CENT_TUNING), c.cents, 2) << c.channels << " channels";
    }
}

TEST(Detection, RegionIsReadFromItsStartToItsLastSampleAndNeverOutsideTheSample)
{
    // Silence never yields a pitch, so the whole region (the part inside the sample) is fed.
    const int frames = 10000;
    struct Case
    {
        int start;
        int end;
        juce::int64 fed;
    };
    // The end is inclusive and the region is clamped to 0..9999. Thus -50..49 feeds 50 frames,
    // 9990..20000 feeds 10, and -5..2147483647 feeds all 10000. Regions wholly outside or reversed
    // feed nothing, yet the start still succeeds.
    const Case cases[] = {
        {0, 0, 1},         {9999, 9999, 1},   {100, 199, 100}, {0, 9999, 10000}, {-50, 49, 50},
        {9990, 20000, 10}, {20000, 30000, 0}, {-100, -1, 0},   {50, 10, 0},      {-5, 2147483647, 10000},
    };
    auto processor = testsupport::makeProcessor();
    juce::AudioBuffer<float> silence(2, frames);
    silence.clear();
    install(*processor, silence, 44100);
    auto& detector = processor->pitchDetector;
    for (const auto& c : cases)
    {
        setTuning(*processor, 4, 4);
        ASSERT_TRUE(processor->startPitchDetectionRoutine(c.start, c.end));
        waitForDetection(*processor);
        EXPECT_EQ(detector.getSamplesFed(), c.fed) << c.start << ".." << c.end;
        EXPECT_EQ(detector.detectedPitch.load(), 0.0);
        EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), 4);
        EXPECT_EQ(parameterValue(*processor, CENT_TUNING), 4);
    }
}

TEST(Detection, SilenceAndWhiteNoiseChangeNoParameter)
{
    juce::Random random(7);
    // Seeded noise with values in [-1, 1), so each run is the same.
    auto noise = tone(1, 96000, 48000.0, [&](int, int) { return random.nextFloat() * 2.0f - 1.0f; });
    juce::AudioBuffer<float> silence(2, 96000);
    silence.clear();
    for (auto* audio : {&noise, &silence})
    {
        auto processor = testsupport::makeProcessor();
        install(*processor, *audio, 48000);
        setTuning(*processor, -3, 33);
        ASSERT_TRUE(processor->startPitchDetectionRoutine(0, 95999));
        waitForDetection(*processor);
        EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), -3);
        EXPECT_EQ(parameterValue(*processor, CENT_TUNING), 33);
    }
}

TEST(Detection, StopsAtTheFirstAcceptedFrame)
{
    auto processor = testsupport::makeProcessor();
    // Ten seconds of 440 Hz are available, but the detection must stop well before one second has
    // been fed.
    install(*processor,
            tone(1, 480000, 48000.0, [](int, int i) { return (float)(0.5 * sine(440.0, i, 48000.0)); }),
            48000);
    ASSERT_TRUE(processor->startPitchDetectionRoutine(0, 479999));
    waitForDetection(*processor);
    EXPECT_NEAR(centsBetween(processor->pitchDetector.detectedPitch.load(), 440.0), 0.0, 5.0);
    EXPECT_GT(processor->pitchDetector.getSamplesFed(), 0);
    EXPECT_LT(processor->pitchDetector.getSamplesFed(), 48000);
}

TEST(Detection, RequestDuringARunningDetectionStartsAndChangesNothing)
{
    juce::CriticalSection guard;
    juce::uint32 generation = 1;
    juce::AudioBuffer<float> sample(1, 20000);
    sample.clear();
    juce::AudioBuffer<float> other(1, 500);
    other.clear();

    PitchDetector detector;
    {
        // Holding the guard keeps the detection at its first read.
        const juce::ScopedLock sl(guard);
        // The detection thread blocks on the guard held here, so it is still running when the
        // second request arrives.
        ASSERT_TRUE(detector.startDetection(sample, 10, 19999, 44100.0, guard, generation));
        // The refused request leaves the sample, region and rate exactly as the first start set
        // them.
        EXPECT_FALSE(detector.startDetection(other, 0, 99, 8000.0, guard, generation));
        EXPECT_EQ(detector.sampleToAnalyse, &sample);
        EXPECT_EQ(detector.startSample, 10);
        EXPECT_EQ(detector.endSample, 19999);
        EXPECT_EQ(detector.sampleRate, 44100.0);
    }
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !detector.isThreadRunning(); }));
    // Frames 10 to 19999 make 19990; silence is never accepted, so all of them are fed.
    EXPECT_EQ(detector.getSamplesFed(), 19990);
}

TEST(Detection, SampleInstalledDuringADetectionEndsItWithoutAResult)
{
    juce::CriticalSection guard;
    juce::uint32 generation = 1;
    auto sample = tone(1, 48000, 48000.0, [](int, int i) { return (float)(0.5 * sine(440.0, i, 48000.0)); });

    PitchDetector detector;
    {
        const juce::ScopedLock sl(guard);
        // Replacing the buffer and bumping the generation happen before the detection can take the
        // guard. It then ends having fed nothing and found no pitch.
        ASSERT_TRUE(detector.startDetection(sample, 0, 47999, 48000.0, guard, generation));
        // What an install does under the guard: the old data goes away.
        sample = juce::AudioBuffer<float>(1, 10);
        ++generation;
    }
    ASSERT_TRUE(testsupport::pumpUntil([&] { return !detector.isThreadRunning(); }));
    EXPECT_EQ(detector.detectedPitch.load(), 0.0);
    EXPECT_EQ(detector.getSamplesFed(), 0);
}

TEST(Detection, SampleLoadedWhileTheProcessorDetectsKeepsItsDataAndTuning)
{
    auto processor = testsupport::makeProcessor();
    // Thirty seconds of silence keep the detection running while the replacement is installed.
    juce::AudioBuffer<float> silence(2, 48000 * 30);
    silence.clear();
    install(*processor, silence, 48000);
    setTuning(*processor, 2, 2);
    ASSERT_TRUE(processor->startPitchDetectionRoutine(0, 48000 * 30 - 1));

    auto replacement = testsupport::makeSignal(1, 1000, 48000.0);
    const auto expected = replacement;
    // The install lands mid-detection: the new 1000 frames must stay intact, and the stale
    // detection must not alter the 2 / 2 tuning.
    install(*processor, replacement, 48000);
    waitForDetection(*processor);

    ASSERT_EQ(processor->sampleBuffer.getNumSamples(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(processor->sampleBuffer.getSample(0, i), expected.getSample(0, i));
    EXPECT_EQ(parameterValue(*processor, SEMITONE_TUNING), 2);
    EXPECT_EQ(parameterValue(*processor, CENT_TUNING), 2);
}

TEST(Detection, SustainedTonesLandCloseToTheirPitchWithoutOctaveErrors)
{
    // Run as the processor runs it: from the region start up to the first accepted frame. Clean tones within
    // 5 cents, with noise at 20 dB SNR within 10 cents, with +-20 cents vibrato within 25 cents of the
    // centre.
    const double rate = 48000.0;
    using Wave = std::function<double(double phase)>;
    const auto tau = juce::MathConstants<double>::twoPi;
    const std::pair<const char*, Wave> waves[] = {
        {"sine", [](double p) { return std::sin(p); }},
        {"saw", [tau](double p) { return 2.0 * (std::fmod(p, tau) / tau) - 1.0; }},
        {"square", [](double p) { return std::sin(p) >= 0.0 ? 0.8 : -0.8; }},
        {"weak fundamental", [](double p)
         { return 0.1 * std::sin(p) + std::sin(2 * p) + 0.8 * std::sin(3 * p) + 0.6 * std::sin(4 * p); }},
    };
    struct Condition
    {
        const char* name;
        double noiseDb; // noise level relative to the tone's RMS; 0 for none
        double vibratoCents;
        double tolerance;
    };
    const Condition conditions[] = {
        {"clean", 0.0, 0.0, 5.0}, {"noise", -20.0, 0.0, 10.0}, {"vibrato", 0.0, 20.0, 25.0}};

    int outside = 0, octaveErrors = 0, total = 0;
    for (const auto& condition : conditions)
        for (double frequency : {50.0, 55.0, 98.0, 220.0, 440.0, 1000.0, 2500.0, 4000.0})
            for (const auto& [name, wave] : waves)
            {
                juce::AudioBuffer<float> audio(1, (int)rate);
                double phase = 0.0, power = 0.0;
                for (int i = 0; i < audio.getNumSamples(); ++i)
                {
                    // Vibrato at 5.5 Hz. Phase is accumulated sample by sample, so the frequency
                    // glides without jumps.
                    const double cents = condition.vibratoCents * std::sin(tau * 5.5 * i / rate);
                    phase += tau * frequency * std::pow(2.0, cents / 1200.0) / rate;
                    const double value = 0.3 * wave(phase);
                    // The summed square gives the tone's RMS, which scales the noise below.
                    power += value * value;
                    audio.setSample(0, i, (float)value);
                }
                if (condition.noiseDb != 0.0)
                {
                    // The seed changes with `total`, so each case gets different but repeatable
                    // noise.
                    juce::Random random(11 + total);
                    const double rms = std::sqrt(power / audio.getNumSamples());
                    // Uniform noise in [-n, n] has RMS n / √3, so multiplying by √3 makes the
                    // noise RMS equal to rms × gain. At -20 dB that is one tenth of the tone's
                    // RMS.
                    const double noise =
                        rms * juce::Decibels::decibelsToGain(condition.noiseDb) * std::sqrt(3.0);
                    for (int i = 0; i < audio.getNumSamples(); ++i)
                        audio.setSample(
                            0, i, audio.getSample(0, i) + (float)(noise * (2.0 * random.nextDouble() - 1.0)));
                }

                PitchDetector detector;
                detector.sampleToAnalyse = &audio;
                detector.startSample = 0;
                detector.endSample = audio.getNumSamples() - 1;
                detector.sampleRate = rate;
                // The fields are set by hand and detectPitch runs on this thread, with no
                // detection thread started.
                detector.detectPitch();
                ++total;
                const double error = centsBetween(detector.detectedPitch.load(), frequency);
                // 1200 cents is an octave. 1902 cents is about 1200 × log2(3), the third harmonic.
                if (std::abs(std::abs(error) - 1200.0) < 100.0 || std::abs(std::abs(error) - 1902.0) < 100.0)
                    ++octaveErrors;
                // Written as a negation, so a NaN error also counts as outside.
                if (!(std::abs(error) <= condition.tolerance))
                {
                    ++outside;
                    ADD_FAILURE() << condition.name << " " << name << " at " << frequency
                                  << " Hz: " << detector.detectedPitch.load() << " Hz";
                }
            }
    EXPECT_EQ(outside, 0) << "of " << total;
    // 96 cases run (3 conditions × 8 frequencies × 4 waves). Errors × 50 ≤ total allows at most 2
    // %.
    EXPECT_LE(octaveErrors * 50, total) << "octave errors in more than 2 % of " << total;
}

TEST(Detection, ProcessorDestroyedDuringADetectionEndsItAtOnce)
{
    auto processor = testsupport::makeProcessor();
    juce::AudioBuffer<float> silence(2, 48000 * 120);
    silence.clear();
    install(*processor, silence, 48000);
    ASSERT_TRUE(processor->startPitchDetectionRoutine(0, 48000 * 120 - 1));
    ASSERT_TRUE(processor->pitchDetector.isThreadRunning());
    processor.reset(); // would trip JUCE's forced kill (and leave a thread reading freed data) otherwise
    drainMessages();
    SUCCEED();
}

TEST(Detection, StoppingTheThreadEndsADetectionWithoutAResult)
{
    juce::CriticalSection guard;
    juce::uint32 generation = 0;
    // Two minutes of silence keep the detection feeding long enough for stopThread to cut it
    // short.
    juce::AudioBuffer<float> silence(1, 48000 * 120);
    silence.clear();
    PitchDetector detector;
    ASSERT_TRUE(detector.startDetection(silence, 0, silence.getNumSamples() - 1, 48000.0, guard, generation));
    // This returns true only if the thread ended within 5000 ms.
    EXPECT_TRUE(detector.stopThread(5000));
    EXPECT_LT(detector.getSamplesFed(), silence.getNumSamples());
    EXPECT_EQ(detector.detectedPitch.load(), 0.0);
}
} // namespace pitchdetectiontests
