// A console VST3 host: loads the built module, lists what it offers and renders MIDI to a WAV file.
//
//   tovrel-host info   [--module PATH]
//   tovrel-host render [--module PATH] [--sample FILE] [--set "Name=text"]... [--seconds S]
//                      [--rate HZ] [--block N] --out FILE.wav
//   tovrel-host state  [--module PATH]
//   tovrel-host tone   --out FILE.wav      (writes a plucked tone to play with)

#include "HostKit.h"

#include <iostream>

namespace
{
struct Options
{
    juce::String command;
    juce::File module{juce::String(TOVREL_DEFAULT_MODULE)};
    juce::File sample;
    juce::File out;
    juce::StringArray settings;
    double seconds = 3.5;
    double rate = 48000.0;
    int block = 512;
};

bool parse(int argc, char** argv, Options& options)
{
    if (argc < 2)
        return false;
    options.command = argv[1];
    for (int i = 2; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        const auto value = [&]() -> juce::String { return i + 1 < argc ? juce::String(argv[++i]) : juce::String(); };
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
        std::cout << "  class " << c.classId << "  " << c.category << "  \"" << c.name << "\"  [" << c.subCategories
                  << "]  " << c.vendor << " " << c.version << " (" << c.sdkVersion << ")\n";
    if (!factory.compatibilityJson.empty())
        std::cout << "Compatibility: " << factory.compatibilityJson << "\n";

    auto plugin = hostkit::loadPlugin(options.module, options.rate, options.block, error);
    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }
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

int render(const Options& options)
{
    if (options.out == juce::File())
    {
        std::cerr << "render needs --out FILE.wav\n";
        return 2;
    }
    juce::String error;
    auto plugin = hostkit::loadPlugin(options.module, options.rate, options.block, error);
    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }
    if (options.sample != juce::File())
    {
        if (!hostkit::loadSampleThroughState(*plugin, options.sample, error))
        {
            std::cerr << error << "\n";
            return 1;
        }
        std::cout << "Loaded " << options.sample.getFullPathName() << "\n";
    }
    for (const auto& setting : options.settings)
    {
        const auto name = setting.upToFirstOccurrenceOf("=", false, false);
        const auto text = setting.fromFirstOccurrenceOf("=", false, false);
        if (!hostkit::setParameterText(*plugin, name, text))
        {
            std::cerr << "no parameter named \"" << name << "\"\n";
            return 1;
        }
    }

    const auto audio = hostkit::render(*plugin, hostkit::demoPhrase(options.rate),
                                       (int)(options.seconds * options.rate), options.block);
    if (!hostkit::writeWav(options.out, audio, options.rate))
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

int tone(const Options& options)
{
    if (options.out == juce::File())
    {
        std::cerr << "tone needs --out FILE.wav\n";
        return 2;
    }
    // A decaying tone with a few harmonics, slightly different on each side.
    const double rate = options.rate;
    const int length = (int)(1.5 * rate);
    juce::AudioBuffer<float> audio(2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(juce::MathConstants<double>::twoPi * 261.63 * h * t * (1.0 + 0.0005 * c)) / (h * h)
                     * std::exp(-t * (1.5 + h));
            audio.setSample(c, i, (float)(0.5 * v * std::min(1.0, t * 400.0)));
        }
    if (!hostkit::writeWav(options.out, audio, rate))
    {
        std::cerr << "cannot write " << options.out.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "Wrote " << options.out.getFullPathName() << "\n";
    return 0;
}

int state(const Options& options)
{
    juce::String error;
    auto plugin = hostkit::loadPlugin(options.module, options.rate, options.block, error);
    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }
    juce::MemoryBlock first, second;
    plugin->getStateInformation(first);
    plugin->setStateInformation(first.getData(), (int)first.getSize());
    plugin->getStateInformation(second);
    std::cout << "State: " << first.getSize() << " bytes; restored and saved again: "
              << (first == second ? "identical" : "DIFFERENT") << "\n";
    return first == second ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
    {
        std::cerr << "usage: tovrel-host info|render|state|tone [--module PATH] [--sample FILE] [--set Name=text]..."
                     " [--seconds S] [--rate HZ] [--block N] [--out FILE.wav]\n";
        return 2;
    }

    hostkit::Session session;
    if (options.command == "info")
        return info(options);
    if (options.command == "render")
        return render(options);
    if (options.command == "state")
        return state(options);
    if (options.command == "tone")
        return tone(options);
    std::cerr << "unknown command " << options.command << "\n";
    return 2;
}
