/*
 * Helpers for tests: locate and load the built plug-in module, give each test a private temporary
 * folder, synthesise signals and write them as audio files, measure rendered audio, and make or
 * load a processor. loadBuiltModuleWithSample chains file writing, module loading and hostkit's
 * state loading. Failures are recorded as non-fatal test failures and returned as null or false,
 * so a test can stop on its own checks.
 */
#include "TestSupport.h"

#include <unistd.h>

namespace testsupport
{
juce::File builtModule()
{
    return juce::File(juce::String(TOVREL_VST3_PATH));
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltModule(double sampleRate, int blockSize)
{
    juce::String error;
    auto plugin = hostkit::loadPlugin(builtModule(), sampleRate, blockSize, error);
    // Records a failure with the loader's message but still returns, leaving the null check to the
    // caller.
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

TempFolder::TempFolder()
    // Test programs run side by side: a name of this process's own keeps them out of each other's folders.
    : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getNonexistentChildFile(
                     "tovrel-test-" + juce::String(juce::Random::getSystemRandom().nextInt64() & 0x7fffffff) +
                         "-" + juce::String((int)getpid()),
                     ""))
{
    folder.createDirectory();
}

// Removes the folder and everything written into it.
TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

juce::AudioBuffer<float> makeSignal(int numChannels, int numSamples, double sampleRate, juce::uint32 seed)
{
    juce::AudioBuffer<float> audio(numChannels, numSamples);
    // A fixed seed makes the noise, and so the whole signal, repeat from run to run.
    juce::Random random((juce::int64)seed);
    for (int c = 0; c < numChannels; ++c)
    {
        // Each channel gets its own pitch: channel 1 with seed 3 sounds at 443 Hz, with noise of
        // at most ±0.005 on top.
        const double frequency = 220.0 * (c + 1) + seed;
        auto* data = audio.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
            data[i] =
                (float)(0.5 * std::sin(juce::MathConstants<double>::twoPi * frequency * i / sampleRate) +
                        0.01 * (random.nextFloat() - 0.5f));
    }
    return audio;
}

bool writeAudioFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                    const juce::String& formatName, int bitsPerSample, int quality)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension(file.getFileExtension());
    // The format found from the extension is kept only when its name matches ignoring spaces;
    // otherwise formats are searched by the name's part before "-", so "WAV" matches a format
    // whose name contains it.
    if (format == nullptr ||
        format->getFormatName().removeCharacters(" ") != formatName.removeCharacters(" "))
        format = nullptr;
    for (int i = 0; format == nullptr && i < formats.getNumKnownFormats(); ++i)
        if (formats.getKnownFormat(i)->getFormatName().containsIgnoreCase(
                formatName.upToFirstOccurrenceOf("-", false, false)))
            format = formats.getKnownFormat(i);
    if (format == nullptr)
        return false;

    // JUCE's file output stream appends to an existing file, so any old file is removed first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), sampleRate, (unsigned int)audio.getNumChannels(), bitsPerSample, {}, quality));
    if (writer == nullptr)
        return false;
    // The stream is handed to the writer only once a writer exists; on failure the unique_ptr
    // still frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

std::unique_ptr<juce::AudioPluginInstance>
loadBuiltModuleWithSample(const juce::AudioBuffer<float>& audio, double sampleRate, int blockSize,
                          const TempFolder& temp,
                          std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    const auto file = temp.file("sample.wav");
    // The sample goes to disk as 24-bit WAV at the given rate.
    if (!writeAudioFile(file, audio, sampleRate, "WAV", 24))
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return {};
    }
    auto plugin = loadBuiltModule(sampleRate, blockSize);
    if (plugin == nullptr)
        return {};
    juce::String error;
    if (!hostkit::loadSampleThroughState(*plugin, file, error) ||
        !hostkit::setStateProperties(*plugin, properties))
    {
        ADD_FAILURE() << "the module did not take the sample: " << error;
        return {};
    }
    return plugin;
}

float largestStep(const juce::AudioBuffer<float>& audio, int channel, int start, int end)
{
    const float* x = audio.getReadPointer(channel);
    float largest = 0.0f;
    // Starting at max(1, start + 1) keeps x[i - 1] in range; fewer than two frames give 0.
    for (int i = juce::jmax(1, start + 1); i < end; ++i)
        largest = juce::jmax(largest, std::abs(x[i] - x[i - 1]));
    return largest;
}

double zeroCrossingFrequency(const juce::AudioBuffer<float>& audio, int channel, int start, int length,
                             double sampleRate)
{
    const float* x = audio.getReadPointer(channel);
    int first = -1, last = -1, count = 0;
    // Counts upward crossings only; with crossings at 10, 110 and 210 at 48000 Hz there are two
    // periods over 200 frames, giving 480 Hz.
    for (int i = start + 1; i < start + length; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++count;
        }
    return count < 2 ? 0.0 : (double)(count - 1) * sampleRate / (double)(last - first);
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return hostkit::pumpUntil(done, timeoutMs);
}

std::unique_ptr<TovrelAudioProcessor> makeProcessor(double sampleRate, int blockSize)
{
    auto processor = std::make_unique<TovrelAudioProcessor>();
    // The rate and block size are set on the processor before prepareToPlay is called.
    processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor->prepareToPlay(sampleRate, blockSize);
    return processor;
}

bool loadAndWait(TovrelAudioProcessor& processor, const juce::File& file, bool resetParameters,
                 const juce::String& expectedHash, bool allowMismatch, int timeoutMs)
{
    std::optional<bool> result;
    processor.loadSampleFromPath(file.getFullPathName(), resetParameters, expectedHash, allowMismatch,
                                 [&](bool loaded) { result = loaded; });
    // Pumping the message loop lets the load's callback arrive; on timeout `result` stays empty
    // and the load counts as failed.
    pumpUntil([&] { return result.has_value(); }, timeoutMs);
    return result.value_or(false);
}
} // namespace testsupport
