// A console VST3 host: loads the built module, lists what it offers and renders MIDI to a WAV file.
//
//   tovrel-host info   [--module PATH]
//   tovrel-host render [--module PATH] [--sample FILE | --reference FILE | --state FILE]
//                      [--set "Name=text"]... [--seconds S] [--rate HZ] [--block N] [--bits 16|24|32]
//                      --out FILE.wav
//   tovrel-host state  [--module PATH] [--sample FILE] [--out FILE]   (round trip; --out keeps the state)
//   tovrel-host reopen [--module PATH] --state FILE [--seconds S] [--out FILE]
//                      (restores a saved state as a host opening a project does, lets the plug-in work for
//                       S seconds, then saves its state again; --out keeps it)
//   tovrel-host tone   --out FILE.wav|.flac|.ogg      (writes a plucked tone to play with)
//   tovrel-host compare A.wav B.wav [--tolerance T]   (same shape, samples equal within T)
//   tovrel-host compare A.png B.png [--tolerance T] [--out DIFFERENCES.png]
//                      (same size, at most a share T of the pixels differ; --out marks them in red)
//   tovrel-host compare A1.png A2.png B1.png B2.png [--tolerance T] [--out CHANGES.png]
//                      (what changed from A1 to A2 changed from B1 to B2 in the same places, but for a
//                      share T of the changed pixels)
//   tovrel-host window [--module PATH] [--sample FILE] [--out FILE.png] [--shots FOLDER] [--restores N]
//                      (opens the editor in a real window, plays, takes screenshots; with --restores,
//                      restores N states from a thread of its own while the window is open)

#include "HostKit.h"
#include "Pictures.h"
#include "WindowCommand.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
struct Options
{
    juce::String command;
    juce::File module{juce::String(TOVREL_DEFAULT_MODULE)};
    juce::File sample;
    juce::File out;
    juce::File stateFile;
    juce::File reference;
    juce::File shots;
    juce::StringArray files;
    double tolerance = 1.0e-5;
    int bits = 24;
    juce::StringArray settings;
    double seconds = 3.5;
    double rate = 48000.0;
    int block = 512;
    int restores = 0;
};

bool parse(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.command = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        const auto value = [&]() -> juce::String
        { return i + 1 < argc ? juce::String(argv[++i]) : juce::String(); };
        if (arg == "--module")
            options.module = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (arg == "--sample")
            options.sample = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (arg == "--out")
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (arg == "--set")
            options.settings.add(value());
        else if (arg == "--seconds")
            options.seconds = value().getDoubleValue();
        else if (arg == "--rate")
            options.rate = value().getDoubleValue();
        else if (arg == "--block")
            options.block = value().getIntValue();
        else if (arg == "--bits")
            options.bits = value().getIntValue();
        else if (arg == "--reference")
            options.reference = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (arg == "--shots")
            options.shots = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (arg == "--state")
            options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile(value());
        else if (arg == "--restores")
            options.restores = value().getIntValue();
        else if (arg == "--tolerance")
            options.tolerance = value().getDoubleValue();
        else if (!arg.startsWith("--"))
            options.files.add(arg);
        else
            return false;
    }
    return true;
}

int info(const Options& options)
{
    juce::String error;
    const auto factory = hostkit::readFactory(options.module, error);
    if (error.isNotEmpty())
    {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << "Factory: vendor \"" << factory.vendor << "\", url \"" << factory.url << "\", e-mail \""
              << factory.email << "\"\n";
    for (const auto& c : factory.classes)
        std::cout << "  class " << c.classId << "  " << c.category << "  \"" << c.name << "\"  ["
                  << c.subCategories << "]  " << c.vendor << " " << c.version << " (" << c.sdkVersion
                  << ")\n";
    if (!factory.compatibilityJson.empty())
        std::cout << "Compatibility: " << factory.compatibilityJson << "\n";

    auto plugin = hostkit::loadPluginOrSayWhy(options.module, options.rate, options.block);
    if (plugin == nullptr)
        return 1;
    std::cout << plugin->getName() << ": " << plugin->getTotalNumOutputChannels() << " output channels, "
              << plugin->getParameters().size() << " parameters\n";
    int index = 0;
    for (auto* p : plugin->getParameters())
    {
        if (p->getName(64).startsWith("MIDI CC"))
        {
            ++index;
            continue;
        }
        std::cout << "  " << index++ << "  " << p->getName(64) << " = " << p->getCurrentValueAsText() << "\n";
    }
    std::cout << "  (" << (plugin->getParameters().size() - 49) << " MIDI CC parameters not shown)\n";
    return 0;
}

/** Hands the plug-in the sample, the referenced file or the saved state the options name, if any. */
bool restore(juce::AudioPluginInstance& plugin, const Options& options)
{
    juce::String error;
    if (options.sample != juce::File())
    {
        if (!hostkit::loadSampleThroughState(plugin, options.sample, error))
        {
            std::cerr << error << "\n";
            return false;
        }
        std::cout << "Loaded " << options.sample.getFullPathName() << "\n";
    }
    if (options.reference != juce::File())
    {
        if (!hostkit::loadSampleByReference(plugin, options.reference, error))
        {
            std::cerr << error << "\n";
            return false;
        }
        std::cout << "Opened " << options.reference.getFullPathName() << " by reference\n";
    }
    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock saved;
        if (!options.stateFile.loadFileAsData(saved) || saved.isEmpty())
        {
            std::cerr << "cannot read " << options.stateFile.getFullPathName() << "\n";
            return false;
        }
        const auto wanted = hostkit::parseStateBlock(hostkit::stripPrivateData(saved));
        hostkit::setComponentState(plugin, saved);
        // The sample is installed off the audio thread: wait until the plug-in reports it and its bounds.
        const auto hash = wanted.tree.getProperty("Sample Hash").toString();
        const auto end = wanted.tree.getProperty("Sample End");
        const bool installed = hostkit::pumpUntil(
            [&]
            {
                const auto now =
                    hostkit::parseStateBlock(hostkit::stripPrivateData(hostkit::getComponentState(plugin)));
                return now.valid && now.tree.getProperty("Sample Hash").toString() == hash &&
                       now.tree.getProperty("Sample End") == end;
            });
        if (!installed || (hash.isNotEmpty() && !hostkit::waitForSample(plugin)))
        {
            std::cerr << "the plug-in did not restore " << options.stateFile.getFullPathName() << "\n";
            return false;
        }
        std::cout << "Restored " << options.stateFile.getFullPathName() << " (sample " << hash << ")\n";
    }
    return true;
}

int render(const Options& options)
{
    if (options.out == juce::File())
    {
        std::cerr << "render needs --out FILE.wav\n";
        return 2;
    }
    auto plugin = hostkit::loadPluginOrSayWhy(options.module, options.rate, options.block);
    if (plugin == nullptr)
        return 1;
    if (!restore(*plugin, options))
        return 1;
    for (const auto& setting : options.settings)
    {
        const auto name = setting.upToFirstOccurrenceOf("=", false, false);
        const auto text = setting.fromFirstOccurrenceOf("=", false, false);
        juce::String refusal;
        if (!hostkit::setParameterText(*plugin, name, text, refusal))
        {
            std::cerr << refusal << "\n";
            return 1;
        }
    }

    const auto audio = hostkit::render(*plugin, hostkit::demoPhrase(options.rate),
                                       (int)(options.seconds * options.rate), options.block);
    if (!hostkit::writeWav(options.out, audio, options.rate, options.bits))
    {
        std::cerr << "cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.out.getFullPathName() << " (" << audio.getNumChannels() << " channels, "
              << audio.getNumSamples() << " frames, peak "
              << juce::Decibels::gainToDecibels(audio.getMagnitude(0, audio.getNumSamples())) << " dB)\n";
    plugin->releaseResources();
    return 0;
}

/** Writes a WAV file, or a FLAC or Ogg Vorbis file when the name ends so. */
bool writeAudio(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    const auto extension = file.getFileExtension().toLowerCase();
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 24, quality = 0;
    if (extension == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (extension == ".ogg")
    {
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        bits = 16;
        quality = 8;
    }
    else
        return hostkit::writeWav(file, audio, rate);

    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format->createWriterFor(stream.get(), rate, (unsigned int)audio.getNumChannels(), bits, {}, quality));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

int tone(const Options& options)
{
    if (options.out == juce::File())
    {
        std::cerr << "tone needs --out FILE.wav\n";
        return 2;
    }
    const double rate = options.rate;
    const auto audio = hostkit::pluckedTone(rate);
    if (!writeAudio(options.out, audio, rate))
    {
        std::cerr << "cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.out.getFullPathName() << "\n";
    return 0;
}

int state(const Options& options)
{
    auto plugin = hostkit::loadPluginOrSayWhy(options.module, options.rate, options.block);
    if (plugin == nullptr)
        return 1;
    if (!restore(*plugin, options))
        return 1;
    juce::MemoryBlock first, second;
    plugin->getStateInformation(first);
    plugin->setStateInformation(first.getData(), (int)first.getSize());
    plugin->getStateInformation(second);
    const auto block =
        hostkit::parseStateBlock(hostkit::stripPrivateData(hostkit::getComponentState(*plugin)));
    std::cout << "State: " << first.getSize() << " bytes, embedded sample " << block.wav.getSize()
              << " bytes; restored and saved again: " << (first == second ? "identical" : "DIFFERENT")
              << "\n";
    if (options.out != juce::File())
    {
        const auto component = hostkit::getComponentState(*plugin);
        if (!options.out.replaceWithData(component.getData(), component.getSize()))
        {
            std::cerr << "cannot write " << options.out.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "Wrote " << options.out.getFullPathName() << "\n";
    }
    return first == second ? 0 : 1;
}

/** Restores a saved state and saves again after a while, whatever the plug-in did with the state's sample
    meanwhile (a missing file, a dialog it could not show): as a headless session loader uses it. */
int reopen(const Options& options)
{
    juce::MemoryBlock saved;
    if (options.stateFile == juce::File() || !options.stateFile.loadFileAsData(saved) || saved.isEmpty())
    {
        std::cerr << "reopen needs a readable --state FILE\n";
        return 2;
    }
    auto plugin = hostkit::loadPluginOrSayWhy(options.module, options.rate, options.block);
    if (plugin == nullptr)
        return 1;
    hostkit::setComponentState(*plugin, saved);
    hostkit::pumpUntil([] { return false; }, (int)(options.seconds * 1000.0));

    const auto component = hostkit::getComponentState(*plugin);
    const auto block = hostkit::parseStateBlock(hostkit::stripPrivateData(component));
    if (!block.valid)
    {
        std::cerr << "the plug-in saved no readable state\n";
        return 1;
    }
    std::cout << "Reopened " << options.stateFile.getFullPathName() << ": sample "
              << block.tree.getProperty("Sample Hash").toString() << ", file \""
              << block.tree.getProperty("File Path").toString() << "\""
              << ((bool)block.tree.getProperty("Using File Reference") ? " (referenced)" : "")
              << ", embedded sample " << block.wav.getSize() << " bytes\n";
    if (options.out != juce::File() && !options.out.replaceWithData(component.getData(), component.getSize()))
    {
        std::cerr << "cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }
    plugin->releaseResources();
    return 0;
}

/** Compares two renderings: same channels and length, every sample within the tolerance. */
int compare(const Options& options)
{
    const auto file = [&options](int i)
    { return juce::File::getCurrentWorkingDirectory().getChildFile(options.files[i]); };
    if (options.files.size() == 4 && file(0).hasFileExtension(".png"))
        return pictures::compareChanges(file(0), file(1), file(2), file(3), options.tolerance, options.out);
    if (options.files.size() != 2)
    {
        std::cerr << "compare needs two WAV files, two PNG files or four PNG files\n";
        return 2;
    }
    if (file(0).hasFileExtension(".png"))
        return pictures::compareFiles(file(0), file(1), options.tolerance, options.out);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::AudioBuffer<float> audio[2];
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file(i)));
        if (reader == nullptr)
        {
            std::cerr << "cannot read " << file(i).getFullPathName() << "\n";
            return 1;
        }
        audio[i].setSize((int)reader->numChannels, (int)reader->lengthInSamples);
        reader->read(&audio[i], 0, (int)reader->lengthInSamples, 0, true, true);
    }
    if (audio[0].getNumChannels() != audio[1].getNumChannels() ||
        audio[0].getNumSamples() != audio[1].getNumSamples())
    {
        std::cout << "Shapes differ: " << audio[0].getNumChannels() << "x" << audio[0].getNumSamples()
                  << " and " << audio[1].getNumChannels() << "x" << audio[1].getNumSamples() << "\n";
        return 1;
    }
    double largest = 0.0;
    for (int c = 0; c < audio[0].getNumChannels(); ++c)
        for (int i = 0; i < audio[0].getNumSamples(); ++i)
            largest =
                std::max(largest, (double)std::abs(audio[0].getSample(c, i) - audio[1].getSample(c, i)));
    const bool equal = largest <= options.tolerance;
    std::cout << audio[0].getNumChannels() << " channels, " << audio[0].getNumSamples() << " frames, peak "
              << audio[0].getMagnitude(0, audio[0].getNumSamples()) << "; largest difference " << largest
              << (equal ? " (within " : " (OVER ") << options.tolerance << ")\n";
    return equal ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::cerr << "usage: tovrel-host info|render|state|reopen|tone|compare|window [--module PATH] "
                     "[--sample FILE]"
                     " [--reference FILE] [--state FILE] [--set Name=text]... [--seconds S] [--rate HZ]"
                     " [--block N] [--bits N] [--tolerance T] [--out FILE] [--shots FOLDER] [--restores N]"
                     " [A.wav B.wav]\n";
        return 2;
    }

    hostkit::Session session;
    if (options.command == "info")
        return info(options);
    if (options.command == "render")
        return render(options);
    if (options.command == "state")
        return state(options);
    if (options.command == "reopen")
        return reopen(options);
    if (options.command == "tone")
        return tone(options);
    if (options.command == "compare")
        return compare(options);
    if (options.command == "window")
        return runWindowCommand({options.module, options.sample, options.out, options.shots, options.rate,
                                 options.block, options.restores});
    std::cerr << "unknown command " << options.command << "\n";
    return 2;
}
