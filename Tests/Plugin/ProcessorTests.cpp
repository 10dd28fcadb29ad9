// The processor as a host drives it: buses, programs, silence without a sample, the voice pool.

#include "TestSupport.h"

// The module has no input bus and one output, named Output with a stereo default; of the layouts
// offered, only mono and stereo are accepted.
TEST(Buses, MonoAndStereoOutputsAreAcceptedOthersRefused)
{
    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getBusCount(true), 0);
    ASSERT_EQ(plugin->getBusCount(false), 1);
    EXPECT_EQ(plugin->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(plugin->getBus(false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());

    // A host asks while the processor is inactive.
    plugin->releaseResources();

    // Each case offers a layout with a single output bus and no inputs.
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        {juce::AudioChannelSet::mono(), true},
        {juce::AudioChannelSet::stereo(), true},
        {juce::AudioChannelSet::create5point1(), false},
        {juce::AudioChannelSet::quadraphonic(), false},
    };
    for (const auto& [set, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(set);
        EXPECT_EQ(plugin->checkBusesLayoutSupported(layout), accepted) << set.getDescription();
    }
}

// Any program index, including -1 and indexes past the single program, gets an empty name.
TEST(Programs, OneProgramWithAnEmptyName)
{
    TovrelAudioProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    for (int i : {0, 1, 7, -1})
        EXPECT_EQ(processor.getProgramName(i), "");
    EXPECT_EQ(processor.getName(), "Tovrel");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
}

TEST(Silence, NotesWithoutASampleProduceSilenceThroughTheModule)
{
    auto plugin = testsupport::loadBuiltModule();
    ASSERT_NE(plugin, nullptr);
    // The loaded module renders the demo phrase at 48 kHz in 512-sample blocks with no sample
    // loaded; a stereo result with zero peak means every note stayed silent.
    const auto audio = hostkit::render(*plugin, hostkit::demoPhrase(48000.0), 48000, 512);
    EXPECT_EQ(audio.getNumChannels(), 2);
    EXPECT_EQ(audio.getMagnitude(0, audio.getNumSamples()), 0.0f);
}

// The voice pool is filled when the processor is prepared, but the synthesiser gets no voices
// before a sample loads. A note-on in a block, or a direct playVoice call, still gives silence.
TEST(VoicePool, PreparedPoolHas256VoicesAndTheSynthesiserNoneUntilASampleLoads)
{
    auto processor = testsupport::makeProcessor();
    EXPECT_EQ(processor->samplerVoices.size(), 256);
    EXPECT_EQ(processor->synth.getNumVoices(), 0);
    EXPECT_EQ(processor->synth.getNumSounds(), 1);

    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    processor->processBlock(block, midi);
    EXPECT_EQ(processor->synth.getNumVoices(), 0);
    EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);

    processor->playVoice();
    processor->processBlock(block, midi);
    EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);
}

TEST(VoicePool, SynthesiserHoldsVoiceCountVoicesOfThePoolOnceASampleIsLoaded)
{
    auto processor = testsupport::makeProcessor();
    auto sample = testsupport::makeSignal(2, 4800, 48000.0);
    processor->loadSample(sample, 48000, true, "");

    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    // A block runs before the count is read. The installed voices are the pool's first 88, in pool
    // order, matching the default Voice Count of 88.
    processor->processBlock(block, midi);
    ASSERT_EQ(processor->synth.getNumVoices(), 88);
    for (int i = 0; i < 88; ++i)
        ASSERT_EQ(processor->synth.getVoice(i), processor->samplerVoices[i]);

    // A Voice Count change takes effect at the next block: 10 shrinks the synthesiser to 10
    // voices, and 88 restores the pool's first 88, ending at pool entry 87.
    processor->apvts.getParameter("Voice Count")
        ->setValueNotifyingHost(processor->apvts.getParameter("Voice Count")->convertTo0to1(10.0f));
    processor->processBlock(block, midi);
    EXPECT_EQ(processor->synth.getNumVoices(), 10);

    processor->apvts.getParameter("Voice Count")
        ->setValueNotifyingHost(processor->apvts.getParameter("Voice Count")->convertTo0to1(88.0f));
    processor->processBlock(block, midi);
    EXPECT_EQ(processor->synth.getNumVoices(), 88);
    EXPECT_EQ(processor->synth.getVoice(87), processor->samplerVoices[87]);
}

TEST(VoicePool, PreparingAgainKeepsExactly256VoicesAndTheSample)
{
    auto processor = testsupport::makeProcessor();
    auto sample = testsupport::makeSignal(1, 4800, 48000.0);
    processor->loadSample(sample, 48000, true, "");
    juce::AudioBuffer<float> block(2, 256);
    juce::MidiBuffer midi;
    processor->processBlock(block, midi);

    // Preparing again leaves the pool at 256 and empties the synthesiser, which refills to 88 at
    // the next block. The loaded 4800-sample buffer survives.
    processor->prepareToPlay(44100.0, 256);
    EXPECT_EQ(processor->samplerVoices.size(), 256);
    EXPECT_EQ(processor->synth.getNumVoices(), 0);
    processor->processBlock(block, midi);
    EXPECT_EQ(processor->synth.getNumVoices(), 88);
    EXPECT_EQ(processor->sampleBuffer.getNumSamples(), 4800);
}

// The test thread holds sampleLock while another thread runs a block with a note-on. The second
// thread is needed because a JUCE CriticalSection can be re-entered by the thread that holds it.
// The block must come out silent and the synthesiser must stay without voices.
TEST(VoicePool, BlockDuringAnInstallationIsSilentAndDropsItsNotes)
{
    auto processor = testsupport::makeProcessor();
    auto sample = testsupport::makeSignal(1, 48000, 48000.0);
    processor->loadSample(sample, 48000, true, "");

    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
    {
        const juce::ScopedLock held(processor->sampleLock);
        std::thread audio([&] { processor->processBlock(block, midi); });
        audio.join();
    }
    EXPECT_EQ(block.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(processor->synth.getNumVoices(), 0);
}
