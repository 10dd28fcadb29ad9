// The parameter table: what a host lists, the defaults it reads, the texts it shows and the texts it takes.

#include "TestSupport.h"

namespace
{
// Holds the 47 names in the order the host lists the plug-in's own parameters. Entry i must match
// parameter i, and the count must agree with own below.
const char* const ownParameterNames[] = {"Semitone Tuning",
                                         "Cent Tuning",
                                         "Waveform Semitone Tuning",
                                         "Waveform Cent Tuning",
                                         "Lo-fi Resampling",
                                         "Playback Mode",
                                         "Playback Speed",
                                         "Octave Speed Factor",
                                         "Loop With Start",
                                         "Loop",
                                         "Loop With End",
                                         "Sample Gain",
                                         "Mono Output",
                                         "Voice Count",
                                         "MIDI Range Start",
                                         "MIDI Range End",
                                         "FX Ordering",
                                         "FX Before Envelope",
                                         "Attack Time",
                                         "Release Time",
                                         "Attack Curve Shape",
                                         "Release Curve Shape",
                                         "Crossfade Samples",
                                         "Reverb Enabled",
                                         "Reverb Mix",
                                         "Reverb Size",
                                         "Reverb Damping",
                                         "Reverb Lows",
                                         "Reverb Highs",
                                         "Reverb Predelay",
                                         "Distortion Enabled",
                                         "Distortion Mix",
                                         "Distortion Highpass",
                                         "Distortion Density",
                                         "EQ Enabled",
                                         "EQ Low Gain",
                                         "EQ Mid Gain",
                                         "EQ High Gain",
                                         "EQ Low Cutoff",
                                         "EQ High Cutoff",
                                         "Chorus Enabled",
                                         "Chorus Rate",
                                         "Chorus Depth",
                                         "Chorus Feedback",
                                         "Chorus Center Delay",
                                         "Chorus Mix",
                                         "UI Update"};

// Looks the id up in the processor's parameter tree; the non-fatal EXPECT_NE puts the missing id
// into the failure message before the reference is formed.
juce::RangedAudioParameter& parameter(TovrelAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.apvts.getParameter(id);
    EXPECT_NE(p, nullptr) << id;
    return *p;
}
} // namespace

TEST(HostParameters, ListsOwnParametersThenBypassThenMidiControllers)
{
    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    const auto& params = plugin->getParameters();
    constexpr int own = 47;
    // 47 own parameters, one Bypass and 16 * 130 = 2080 MIDI CC entries make 2128 in all.
    ASSERT_EQ(params.size(), own + 1 + 16 * 130);

    for (int i = 0; i < own; ++i)
        EXPECT_EQ(params[i]->getName(128), juce::String(ownParameterNames[i])) << "index " << i;
    EXPECT_EQ(params[own]->getName(128), "Bypass");
    // Past Bypass, each entry only has to start with MIDI CC. ASSERT stops at the first one that
    // does not, instead of reporting up to 2080 failures.
    for (int i = own + 1; i < params.size(); ++i)
        ASSERT_TRUE(params[i]->getName(128).startsWith("MIDI CC ")) << "index " << i;
}

// Defaults are read back as the host shows them, through getCurrentValueAsText on the loaded
// module, so each case checks the default value and its text formatting together. UI Update also
// sits at the top of its normalised range.
TEST(HostParameters, DefaultsAsTheHostReadsThem)
{
    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"Voice Count", "88 v"},     {"Reverb Damping", "1"},        {"Reverb Predelay", "1 ms"},
        {"Playback Speed", "1.00x"}, {"Release Curve Shape", "2.0"}, {"Crossfade Samples", "1000"},
        {"MIDI Range End", "G8"},    {"FX Ordering", "DCRE"},        {"UI Update", "Dummy Param"},
        {"Playback Mode", "Basic"},  {"Reverb Size", "50"},          {"Loop", "Off"},
    };
    for (const auto& [name, text] : cases)
    {
        auto* p = hostkit::findParameter(*plugin, name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(p->getCurrentValueAsText(), juce::String(text)) << name;
    }
    auto* uiUpdate = hostkit::findParameter(*plugin, "UI Update");
    EXPECT_EQ(uiUpdate->getValue(), 1.0f);
}

TEST(ParameterTexts, EdgeCases)
{
    TovrelAudioProcessor processor;
    struct Case
    {
        const char* id;
        float value; // in the parameter's own units
        int maximumLength;
        const char* text;
    };
    // Each value is first normalised with convertTo0to1 and then formatted. A maximum length of 0
    // returns the full text, while 3 cuts Playback Speed 1 from 1.00x to 1.0. Note names put 66 at
    // F#3, so 60 is C3, 0 is C-2 and 127 is G8. FX Ordering texts spell the decoded order with D,
    // C, R, E standing for 0 to 3.
    const Case cases[] = {
        {"Playback Speed", 1.0f, 0, "1.00x"},     {"Playback Speed", 1.0f, 3, "1.0"},
        {"Octave Speed Factor", 0.3f, 0, "0.3x"}, {"Sample Gain", -32.0f, 0, "-32.0 dB"},
        {"EQ Low Cutoff", 200.0f, 0, "200 Hz"},   {"Cent Tuning", -50.0f, 0, "-50%"},
        {"Semitone Tuning", 12.0f, 0, "12 sm"},   {"MIDI Range Start", 0.0f, 0, "C-2"},
        {"MIDI Range End", 127.0f, 0, "G8"},      {"MIDI Range Start", 66.0f, 0, "F#3"},
        {"FX Ordering", 0.0f, 0, "DCRE"},         {"FX Ordering", 1.0f, 0, "DCER"},
        {"FX Ordering", 6.0f, 0, "CDRE"},         {"FX Ordering", 12.0f, 0, "RDCE"},
        {"FX Ordering", 18.0f, 0, "EDCR"},        {"FX Ordering", 23.0f, 0, "ERCD"},
        {"UI Update", 0.0f, 0, "Dummy Param"},    {"Attack Time", 1000.0f, 0, "1000 ms"},
        {"Voice Count", 88.0f, 0, "88 v"},        {"Reverb Predelay", 7.0f, 0, "7 ms"},
        {"Chorus Rate", 1.0f, 0, "1 Hz"},         {"EQ High Gain", -3.5f, 0, "-3.5 dB"},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(processor, c.id);
        EXPECT_EQ(p.getText(p.convertTo0to1(c.value), c.maximumLength), juce::String(c.text))
            << c.id << " at " << c.value;
    }
}

// convertFrom0to1 and convertTo0to1 must agree in both directions. Attack Curve Shape falls from
// 10 at proportion 0, through 5 at 0.25, to 0 at 0.5, while Release Curve Shape reads -5 at 0.25,
// so the two run opposite ways. The skewed parameters put 1000 ms, 0 dB, 1.0 or 0 at proportion
// 0.5.
TEST(ParameterRanges, ProportionsAndSkews)
{
    TovrelAudioProcessor processor;
    struct Case
    {
        const char* id;
        float proportion;
        float value;
    };
    const Case cases[] = {
        {"Attack Curve Shape", 0.25f, 5.0f}, {"Attack Curve Shape", 0.0f, 10.0f},
        {"Attack Curve Shape", 0.5f, 0.0f},  {"Release Curve Shape", 0.25f, -5.0f},
        {"Attack Time", 0.5f, 1000.0f},      {"Release Time", 0.5f, 1000.0f},
        {"Sample Gain", 0.5f, 0.0f},         {"Playback Speed", 0.5f, 1.0f},
        {"Distortion Density", 0.5f, 0.0f},  {"EQ Mid Gain", 0.5f, 0.0f},
    };
    for (const auto& c : cases)
    {
        auto& p = parameter(processor, c.id);
        EXPECT_NEAR(p.convertFrom0to1(c.proportion), c.value, 1e-3f) << c.id;
        EXPECT_NEAR(p.convertTo0to1(c.value), c.proportion, 1e-4f) << c.id;
    }

    // JUCE computes proportion = ((v - start) / (end - start)) ^ skew, so a value placed at the
    // midpoint gives skew = log 0.5 / log((mid - start) / (end - start)). For Playback Speed, from
    // 0.01 to 5.00 with 1.0 in the middle, that is -0.6931 / log(0.99 / 4.99) = 0.42853.
    const std::pair<const char*, float> skews[] = {{"Playback Speed", 0.42853f},
                                                   {"Sample Gain", 1.70951f},
                                                   {"Attack Time", 0.43068f},
                                                   {"Distortion Density", 0.63093f},
                                                   {"EQ Low Gain", 1.35692f}};
    for (const auto& [id, skew] : skews)
        EXPECT_NEAR(parameter(processor, id).getNormalisableRange().skew, skew, 1e-5f) << id;
    // The two shared range constants stay linear; the skews above belong to each parameter's own
    // range.
    EXPECT_EQ(PluginParameters::ENVELOPE_TIME_RANGE.skew, 1.0f);
    EXPECT_EQ(PluginParameters::EQ_GAIN_RANGE.skew, 1.0f);
}

// Each listed parameter must report its exact version hint; three different hints appear: 100, 101
// and 102.
TEST(ParameterRanges, EveryParameterCarriesItsVersionHint)
{
    TovrelAudioProcessor processor;
    const std::pair<const char*, int> hints[] = {{"Voice Count", 102},      {"Crossfade Samples", 102},
                                                 {"MIDI Range Start", 101}, {"MIDI Range End", 101},
                                                 {"Semitone Tuning", 100},  {"UI Update", 100}};
    for (const auto& [id, hint] : hints)
        EXPECT_EQ(parameter(processor, id).getVersionHint(), hint) << id;
}

// Sorting each decoded order must give 0 to 3, so all 24 values are permutations. The expected
// orders follow one pattern: value / 6 picks the first effect and the remainder goes on over the
// effects left. For 7, that gives 1; then 1 / 2 = 0 picks 0 from {0, 2, 3}; then 1 picks 3 from
// {2, 3}, leaving 2, so {1, 0, 3, 2}.
TEST(FxOrdering, EveryValueDecodesToFourDistinctEffects)
{
    for (int value = 0; value < 24; ++value)
    {
        auto order = PluginParameters::decodeFxPermutation(value);
        std::sort(order.begin(), order.end());
        EXPECT_EQ(order, (std::array<int, 4>{0, 1, 2, 3})) << value;
    }
    EXPECT_EQ(PluginParameters::decodeFxPermutation(7), (std::array<int, 4>{1, 0, 3, 2}));
}

// getFxOrder and getPlaybackMode reflect a parameter change as soon as it is set, with no block
// processed in between.
TEST(SamplerParameters, FxOrderAndPlaybackModeReadLive)
{
    TovrelAudioProcessor processor;
    auto& params = processor.samplerParameters;
    const auto setParameter = [&](const char* id, float value)
    { parameter(processor, id).setValueNotifyingHost(parameter(processor, id).convertTo0to1(value)); };

    // The first effect in the lowest byte.
    const std::pair<int, uint32_t> orders[] = {{0, 0x03020100u}, {7, 0x02030001u}, {23, 0x00010203u}};
    for (const auto& [value, packed] : orders)
    {
        setParameter("FX Ordering", (float)value);
        // Value 7 decodes to {1, 0, 3, 2}, so its bytes from low to high are 01 00 03 02, which
        // reads as 0x02030001.
        EXPECT_EQ(params.getFxOrder(), packed) << value;
    }

    EXPECT_EQ(params.getPlaybackMode(), 0);
    setParameter("Playback Mode", 1.0f);
    EXPECT_EQ(params.getPlaybackMode(), 1);

    auto sample = testsupport::makeSignal(1, 100, 44100.0);
    // Loading a sample sets the sampler's rate to the loaded rate, and its sample reference is the
    // processor's own buffer rather than a separate one.
    processor.loadSample(sample, 44100, true, "");
    EXPECT_EQ(params.sampleRate, 44100);
    EXPECT_EQ(&params.sample, &processor.sampleBuffer);
}

// Each case sends one text through the host's setter. An accepted text must show the expected
// result. A refused one must make the setter return false and name the parameter and the text in
// quotes. It must also describe what the parameter takes and leave its value as it was. Choices,
// numbers, note names and FX orders are taken either as text or as an index.
TEST(HostTextEntry, ValuesAreTakenAndWhatAParameterCannotTakeIsRefusedByName)
{
    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    struct Case
    {
        const char* name;
        const char* text;
        const char* shown;   // what the parameter shows afterwards; null when the text is refused
        const char* refusal; // a part of the refusal, naming what the parameter takes
    };
    const Case cases[] = {
        {"Playback Mode", "Bungee", "Bungee", nullptr},
        {"Playback Mode", "1", "Bungee", nullptr},
        {"Playback Mode", "Bungie", nullptr, "one of Basic, Bungee"},
        {"Loop", "on", "On", nullptr},
        {"Loop", "maybe", nullptr, "one of Off, On"},
        {"Semitone Tuning", "-3", "-3 sm", nullptr},
        {"Semitone Tuning", "12 sm", "12 sm", nullptr},
        {"Semitone Tuning", "banana", nullptr, "a number from -12 to 12 sm"},
        {"Semitone Tuning", "13", nullptr, "a number from -12 to 12 sm"},
        {"Semitone Tuning", "3 dB", nullptr, "a number from -12 to 12 sm"},
        {"Playback Speed", "2x", "2.00x", nullptr},
        {"Playback Speed", "5.1", nullptr, "a number from 0.01 to 5.00 x"},
        {"Attack Curve Shape", "5", "5.0", nullptr},
        {"Attack Curve Shape", "-10.5", nullptr, "a number from -10.0 to 10.0"},
        {"MIDI Range Start", "C3", "C3", nullptr},
        {"MIDI Range Start", "61", "C#3", nullptr},
        {"MIDI Range Start", "C#9", nullptr,
         "C-2, C#-2, D-2, ..., G8 (128 values), or the index of one, 0 to 127"},
        {"FX Ordering", "ERCD", "ERCD", nullptr},
        {"FX Ordering", "1", "DCER", nullptr},
        {"FX Ordering", "24", nullptr, "one of DCRE, DCER,"},
        {"Crossfade Samples", "50000", "50000", nullptr},
        {"Crossfade Samples", "nan", nullptr, "a number from 0 to 50000"},
        {"No Such Parameter", "1", nullptr, "no parameter named \"No Such Parameter\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name) + " = " + c.text);
        auto* parameter = hostkit::findParameter(*plugin, c.name);
        // The value is read before the attempt so that a refusal can be shown to leave it
        // untouched.
        const auto before = parameter != nullptr ? parameter->getValue() : 0.0f;
        juce::String refusal;
        const bool taken = hostkit::setParameterText(*plugin, c.name, c.text, refusal);
        EXPECT_EQ(taken, c.shown != nullptr) << refusal;
        if (c.shown != nullptr)
        {
            EXPECT_EQ(parameter->getCurrentValueAsText(), juce::String(c.shown));
            continue;
        }
        EXPECT_TRUE(refusal.contains(c.refusal)) << refusal;
        // An unknown name has no parameter to quote or compare, so only the refusal's own wording
        // is checked.
        if (parameter == nullptr)
            continue;
        EXPECT_TRUE(refusal.contains("\"" + juce::String(c.name) + "\"")) << refusal;
        EXPECT_TRUE(refusal.contains("\"" + juce::String(c.text) + "\"")) << refusal;
        EXPECT_EQ(parameter->getValue(), before);
    }
}

// Runs the console host as a separate process. A --set value that cannot be applied must end it
// with a nonzero exit code, name the parameter in its output and leave no rendered file.
TEST(HostTextEntry, TheConsoleHostRefusesAValueItCannotSetInsteadOfPlayingTheDefault)
{
    testsupport::TempFolder temp;
    const auto out = temp.file("out.wav");
    for (const auto* setting : {"Playback Mode=Bungie", "Semitone Tuning=banana"})
    {
        SCOPED_TRACE(setting);
        juce::ChildProcess host;
        const juce::StringArray command{juce::String(TOVREL_HOST_PATH),
                                        "render",
                                        "--module",
                                        testsupport::builtModule().getFullPathName(),
                                        "--set",
                                        setting,
                                        "--seconds",
                                        "0.1",
                                        "--out",
                                        out.getFullPathName()};
        ASSERT_TRUE(host.start(command));
        // Output is collected before waiting, and the wait gives the process ten seconds to exit.
        const auto output = host.readAllProcessOutput();
        ASSERT_TRUE(host.waitForProcessToFinish(10000));
        EXPECT_NE(host.getExitCode(), 0u) << output;
        // Only the part before =, the parameter's name, is searched for.
        EXPECT_TRUE(output.contains(juce::String(setting).upToFirstOccurrenceOf("=", false, false)))
            << output;
        EXPECT_FALSE(out.existsAsFile());
    }
}
