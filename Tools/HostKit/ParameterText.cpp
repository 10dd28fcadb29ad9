// Setting a hosted parameter from text, as a host's text entry does, with a clear refusal for text the
// parameter cannot take: the plug-in itself would quietly turn it into some value (a choice it does not know
// into its first, a word into 0).

#include "HostKit.h"

#include <cmath>
#include <optional>
#include <vector>

namespace hostkit
{
namespace
{
/** A number at the start of `text` as it was written, and the rest of the text (trimmed). */
struct LeadingNumber
{
    juce::String written;
    double value = 0.0;
    juce::String rest;
};

std::optional<LeadingNumber> leadingNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto* start = trimmed.toRawUTF8();
    const auto* p = start;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++digits;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p)
            ++digits;
    if (digits == 0)
        return std::nullopt;
    if (*p == 'e' || *p == 'E')
    {
        const auto* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (*exponent >= '0' && *exponent <= '9')
        {
            p = exponent;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
    }
    const auto written = juce::String::fromUTF8(start, (int)(p - start));
    return LeadingNumber{written, written.getDoubleValue(), juce::String::fromUTF8(p).trim()};
}

/** A parameter whose texts are numbers: its range as shown at both ends, and its unit. */
struct NumericRange
{
    LeadingNumber low, high;

    const LeadingNumber& first() const { return low.value <= high.value ? low : high; }
    const LeadingNumber& last() const { return low.value <= high.value ? high : low; }

    /** Whether `x` lies in the range; the ends as shown may be rounded, by up to half their last digit. */
    bool contains(double x) const
    {
        const auto slack = [](const LeadingNumber& n)
        {
            const auto decimals =
                n.written.containsChar('.') ? n.written.fromLastOccurrenceOf(".", false, false).length() : 0;
            return 0.5 * std::pow(10.0, -decimals);
        };
        return x >= first().value - slack(first()) && x <= last().value + slack(last());
    }

    juce::String describe() const
    {
        return "a number from " + first().written + " to " + last().written +
               (low.rest.isEmpty() ? juce::String() : " " + low.rest);
    }
};

std::optional<NumericRange> numericRange(const juce::AudioProcessorParameter& parameter)
{
    const auto low = leadingNumber(parameter.getText(0.0f, 1024));
    const auto high = leadingNumber(parameter.getText(1.0f, 1024));
    if (!low || !high || low->rest != high->rest)
        return std::nullopt;
    return NumericRange{*low, *high};
}

/** The values a parameter that shows words (or note names, or letters) can take, in order, each with the
    normalised value that selects it. A stepped parameter is asked at each step; one that does not say how
    many steps it has is asked across its whole travel. */
struct ListedValues
{
    juce::StringArray texts;
    std::vector<float> values;
};

ListedValues listedValues(const juce::AudioProcessorParameter& parameter)
{
    const int steps =
        parameter.isDiscrete() && parameter.getNumSteps() >= 2 && parameter.getNumSteps() <= 4096
            ? parameter.getNumSteps()
            : 4097;
    ListedValues listed;
    float firstOfRun = 0.0f, lastOfRun = 0.0f;
    const auto endRun = [&]
    {
        if (!listed.texts.isEmpty())
            listed.values.push_back(parameter.isDiscrete() ? firstOfRun : 0.5f * (firstOfRun + lastOfRun));
    };
    for (int i = 0; i < steps; ++i)
    {
        const float value = (float)i / (float)(steps - 1);
        const auto text = parameter.getText(value, 1024);
        if (parameter.isDiscrete() || listed.texts.isEmpty() || text != listed.texts[listed.texts.size() - 1])
        {
            endRun();
            listed.texts.add(text);
            firstOfRun = value;
        }
        lastOfRun = value;
    }
    endRun();
    return listed;
}

juce::String listed(const juce::StringArray& texts)
{
    if (texts.size() <= 32)
        return texts.joinIntoString(", ");
    return texts[0] + ", " + texts[1] + ", " + texts[2] + ", ..., " + texts[texts.size() - 1] + " (" +
           juce::String(texts.size()) + " values)";
}

bool setNumber(juce::AudioProcessorParameter& parameter, const juce::String& name, const juce::String& text,
               const NumericRange& range, juce::String& error)
{
    const auto number = leadingNumber(text);
    const bool unitFits = number && (number->rest.isEmpty() || number->rest.equalsIgnoreCase(range.low.rest));
    if (!unitFits || !std::isfinite(number->value) || !range.contains(number->value))
    {
        error = "\"" + name + "\" takes " + range.describe() + ", not \"" + text + "\"";
        return false;
    }
    parameter.setValueNotifyingHost(parameter.getValueForText(number->written));
    return true;
}

bool setListedValue(juce::AudioProcessorParameter& parameter, const juce::String& name,
                    const juce::String& text, const ListedValues& values, juce::String& error)
{
    const auto& texts = values.texts;
    int index = texts.indexOf(text.trim(), true);
    if (index < 0)
    {
        const auto number = leadingNumber(text);
        const bool isIndex = number && number->rest.isEmpty() && !number->written.containsAnyOf(".eE+") &&
                             number->value >= 0.0 && number->value < texts.size();
        if (isIndex)
            index = (int)number->value;
    }
    if (index < 0)
    {
        error = "\"" + name + "\" has no value \"" + text + "\"; it takes one of " + listed(texts) +
                ", or the index of one, 0 to " + juce::String(texts.size() - 1);
        return false;
    }
    parameter.setValueNotifyingHost(values.values[(size_t)index]);
    return true;
}
} // namespace

bool setParameterText(juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text,
                      juce::String& error)
{
    auto* parameter = findParameter(plugin, name);
    if (parameter == nullptr)
    {
        error = "no parameter named \"" + name + "\"";
        return false;
    }
    if (const auto range = numericRange(*parameter))
        return setNumber(*parameter, name, text, *range, error);
    return setListedValue(*parameter, name, text, listedValues(*parameter), error);
}

bool setParameterText(juce::AudioPluginInstance& plugin, const juce::String& name, const juce::String& text)
{
    juce::String error;
    return setParameterText(plugin, name, text, error);
}
} // namespace hostkit
