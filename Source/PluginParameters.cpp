/*
 * Builds the host parameter layout and the helpers it uses. The `add*` functions wrap the four
 * JUCE parameter types, with the name equal to the ID and a given version hint. `addSkew`,
 * `invertProportions`, `suffixI` and `suffixF` shape ranges and value text. The order of the four
 * effects is stored as one integer from 0 to 23: `decodeFxPermutation` and `encodeFxPermutation`
 * convert between that integer and an ordering, and `formatPermValue` shows it as letters.
 */
#include "PluginParameters.h"

#include "Sampler/BandEQ.h"
#include "Sampler/Chorus.h"
#include "Sampler/Distortion.h"
#include "Sampler/Reverb.h"

#include <algorithm>
#include <cmath>

namespace PluginParameters
{
// These names are references to the ranges that the effect classes define, so parameters and
// effects read the same objects.
const juce::NormalisableRange<float>& EQ_GAIN_RANGE = BandEQ::GAIN_RANGE;
const juce::NormalisableRange<float>& CHORUS_RATE_RANGE = Chorus::RATE_RANGE;
const juce::NormalisableRange<float>& CHORUS_DEPTH_RANGE = Chorus::DEPTH_RANGE;

// Reads `value` as digits in a factorial number system. Each digit picks one of the effects still
// unused, starting from distortion, chorus, reverb, EQ. Example: 23 gives digit 3, which is EQ,
// leaving remainder 5; 5/2 is 2, which is reverb, leaving 1; 1/1 is 1, which is chorus; distortion
// is left for last.
std::array<int, 4> decodeFxPermutation(int value)
{
    std::array<int, 4> remaining{DISTORTION, CHORUS, REVERB, EQ};
    std::array<int, 4> order{};
    // The place values are 3!, 2!, 1! and 0!; the last digit is always 0.
    constexpr int placeValues[4] = {6, 2, 1, 1};
    int available = 4;
    // Out-of-range values are clamped, so every int decodes to some order.
    int r = juce::jlimit(0, 23, value);

    for (int position = 0; position < 4; ++position)
    {
        const int index = juce::jmin(r / placeValues[position], available - 1);
        order[(size_t)position] = remaining[(size_t)index];
        for (int i = index; i < available - 1; ++i)
            remaining[(size_t)i] = remaining[(size_t)i + 1];
        --available;
        r %= placeValues[position];
    }
    return order;
}

// Does the reverse of `decodeFxPermutation`. Example: EQ, reverb, chorus, distortion gives EQ at
// index 3 for 18, reverb at index 2 of the three left for 4, and chorus at index 1 of the two left
// for 1, a total of 23.
int encodeFxPermutation(const std::array<int, 4>& order)
{
    std::array<int, 4> remaining{DISTORTION, CHORUS, REVERB, EQ};
    constexpr int placeValues[3] = {6, 2, 1};
    int available = 4;
    int value = 0;

    // The fourth effect is the one left over: it adds nothing.
    for (int position = 0; position < 3; ++position)
    {
        const auto end = remaining.begin() + available;
        const auto found = std::find(remaining.begin(), end, order[(size_t)position]);
        const int index = (int)(found - remaining.begin());
        jassert(found != end); // four distinct identifiers
        value += juce::jmin(index, available - 1) * placeValues[position];
        for (int i = index; i < available - 1; ++i)
            remaining[(size_t)i] = remaining[(size_t)i + 1];
        --available;
    }
    return value;
}

juce::String formatMidiNote(int value, int)
{
    // Notes use sharps and an octave number, with middle C as octave 3, so 60 reads C3; the length
    // argument is ignored.
    return juce::MidiMessage::getMidiNoteName(value, true, true, 3);
}

juce::String formatPermValue(int value, int)
{
    // Effect identifiers index this table directly, so they must lie between 0 and 3.
    static constexpr const char* letters[4] = {"D", "C", "R", "E"};
    juce::String text;
    for (const int effect : decodeFxPermutation(value))
        text << letters[effect];
    return text;
}

juce::NormalisableRange<float> addSkew(juce::NormalisableRange<float> range, float centre)
{
    const float length = juce::Range<float>(range.start, range.end).getLength();
    // The skew is chosen so that `centre` lands at the middle of the control. For -32 to 16 with a
    // centre of 0, the ratio is 32/48, giving a skew of log 0.5 / log 0.667, about 1.71.
    range.skew = std::log(0.5f) / std::log((centre - range.start) / length);
    return range;
}

juce::NormalisableRange<float> invertProportions(juce::NormalisableRange<float> range)
{
    // Proportion 0 maps to `end` and 1 maps to `start`, so the control runs backwards. For -10 to
    // 10, a proportion of 0.25 gives 10 + 0.25 × -20 = 5.
    juce::NormalisableRange<float> inverted(
        range.start, range.end,
        [](float start, float end, float proportion) { return end + proportion * (start - end); },
        [](float start, float end, float value) { return (value - end) / (start - end); });
    // Only the interval is copied, so values still snap to the same step; the custom mapping
    // replaces any skew.
    inverted.interval = range.interval;
    return inverted;
}

std::function<juce::String(int, int)> suffixI(const juce::String& suffix)
{
    return [suffix](int value, int) { return juce::String(value) + suffix; };
}

std::function<juce::String(float, int)> suffixF(const juce::String& suffix, float step)
{
    // The number of decimals is the digit count of 1/step minus one: a step of 0.01 gives 100,
    // three digits, so two decimals; a step of 0.1 gives one decimal; a step of 1 or 0.5 gives
    // none.
    const int decimals = juce::String((int)(1.0f / step)).length() - 1;
    return [suffix, decimals](float value, int maximumLength)
    {
        auto text = juce::String(value, decimals) + suffix;
        // A positive maximum length truncates the text, suffix included.
        return maximumLength > 0 ? text.substring(0, maximumLength) : text;
    };
}

void addInt(ParameterLayout& layout, const juce::String& id, int defaultValue,
            const juce::NormalisableRange<int>& range, int versionHint,
            const std::function<juce::String(int, int)>& toText)
{
    layout.add(std::make_unique<juce::AudioParameterInt>(
        juce::ParameterID{id, versionHint}, id, range.start, range.end, defaultValue,
        juce::AudioParameterIntAttributes().withStringFromValueFunction(toText)));
}

void addFloat(ParameterLayout& layout, const juce::String& id, float defaultValue,
              const juce::NormalisableRange<float>& range, int versionHint,
              const std::function<juce::String(float, int)>& toText)
{
    layout.add(std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID{id, versionHint}, id, range, defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(toText)));
}

void addBool(ParameterLayout& layout, const juce::String& id, bool defaultValue, int versionHint,
             const std::function<juce::String(bool, int)>& toText)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(
        juce::ParameterID{id, versionHint}, id, defaultValue,
        juce::AudioParameterBoolAttributes().withStringFromValueFunction(toText)));
}

void addChoice(ParameterLayout& layout, const juce::String& id, int defaultIndex,
               const juce::StringArray& choices, int versionHint,
               const std::function<juce::String(int, int)>& toText)
{
    layout.add(std::make_unique<juce::AudioParameterChoice>(
        juce::ParameterID{id, versionHint}, id, choices, defaultIndex,
        juce::AudioParameterChoiceAttributes().withStringFromValueFunction(toText)));
}

ParameterLayout createParameterLayout()
{
    using FloatRange = juce::NormalisableRange<float>;
    // These functions are left empty, so each such parameter falls back to JUCE's default text.
    const std::function<juce::String(int, int)> standardInt;
    const std::function<juce::String(float, int)> standardFloat;
    const std::function<juce::String(bool, int)> standardBool;

    const auto semitones = suffixI(" " + SEMITONE_UNIT);
    const auto cents = suffixI(CENT_UNIT);
    // Envelope times are skewed so 1000 sits at the middle of the control.
    const auto envelopeRange = addSkew(ENVELOPE_TIME_RANGE, 1000.0f);
    const auto envelopeText = suffixF(" " + TIME_UNIT, ENVELOPE_TIME_RANGE.interval);
    const auto eqGainRange = addSkew(EQ_GAIN_RANGE, 0.0f);
    const auto eqGainText = suffixF(" " + VOLUME_UNIT, EQ_GAIN_RANGE.interval);

    ParameterLayout layout;
    addInt(layout, SEMITONE_TUNING, 0, {-12, 12}, 100, semitones);
    addInt(layout, CENT_TUNING, 0, {-100, 100}, 100, cents);
    addInt(layout, WAVEFORM_SEMITONE_TUNING, 0, {-12, 12}, 100, semitones);
    addInt(layout, WAVEFORM_CENT_TUNING, 0, {-100, 100}, 100, cents);
    addBool(layout, SKIP_ANTIALIASING, false, 100, standardBool);
    addChoice(layout, PLAYBACK_MODE, 0, PLAYBACK_MODE_LABELS, 100, standardInt);
    // With a range of 0.01 to 5 centred on 1, the skew is log 0.5 / log(0.99/4.99), about 0.43.
    addFloat(layout, SPEED_FACTOR, 1.0f, addSkew(FloatRange(0.01f, 5.0f, 0.01f), 1.0f), 100,
             suffixF(SPEED_UNIT, 0.01f));
    addFloat(layout, OCTAVE_SPEED_FACTOR, 0.0f, FloatRange(0.0f, 0.6f, 0.15f), 100,
             suffixF(SPEED_UNIT, 0.15f));
    addBool(layout, LOOPING_HAS_START, false, 100, standardBool);
    addBool(layout, IS_LOOPING, false, 100, standardBool);
    addBool(layout, LOOPING_HAS_END, false, 100, standardBool);
    addFloat(layout, SAMPLE_GAIN, 0.0f, addSkew(FloatRange(-32.0f, 16.0f, 0.1f), 0.0f), 100,
             suffixF(" " + VOLUME_UNIT, 0.1f));
    addBool(layout, MONO_OUTPUT, false, 100, standardBool);
    // This parameter uses version hint 102, and the MIDI range parameters below use 101.
    addInt(layout, NUM_VOICES, 88, {1, 256}, 102, suffixI(" v"));
    addInt(layout, MIDI_START, 0, {0, 127}, 101, FORMAT_MIDI_NOTE);
    addInt(layout, MIDI_END, 127, {0, 127}, 101, FORMAT_MIDI_NOTE);
    addInt(layout, FX_PERM, 0, {0, 23}, 100, FORMAT_PERM_VALUE);
    addBool(layout, PRE_FX, false, 100, standardBool);
    addFloat(layout, ATTACK, 1.0f, envelopeRange, 100, envelopeText);
    addFloat(layout, RELEASE, 1.0f, envelopeRange, 100, envelopeText);
    // Only the attack shape is inverted; the release shape below keeps the normal direction.
    addFloat(layout, ATTACK_SHAPE, 0.0f, invertProportions(FloatRange(-10.0f, 10.0f, 0.1f)), 100,
             standardFloat);
    addFloat(layout, RELEASE_SHAPE, 2.0f, FloatRange(-10.0f, 10.0f, 0.1f), 100, standardFloat);
    addInt(layout, CROSSFADE_SAMPLES, 1000, {0, 50000}, 102, standardInt);
    addBool(layout, REVERB_ENABLED, false, 100, standardBool);
    addFloat(layout, REVERB_MIX, 0.5f, Reverb::MIX_RANGE, 100, standardFloat);
    // A medium room: the middle of the size range.
    addFloat(layout, REVERB_SIZE, 50.0f, Reverb::SIZE_RANGE, 100, standardFloat);
    addFloat(layout, REVERB_DAMPING, 0.5f, Reverb::DAMPING_RANGE, 100, standardFloat);
    addFloat(layout, REVERB_LOWS, 0.5f, Reverb::LOWS_RANGE, 100, standardFloat);
    addFloat(layout, REVERB_HIGHS, 0.5f, Reverb::HIGHS_RANGE, 100, standardFloat);
    addFloat(layout, REVERB_PREDELAY, 0.5f, Reverb::PREDELAY_RANGE, 100, suffixF(" " + TIME_UNIT, 0.5f));
    addBool(layout, DISTORTION_ENABLED, false, 100, standardBool);
    addFloat(layout, DISTORTION_MIX, 1.0f, Distortion::MIX_RANGE, 100, standardFloat);
    addFloat(layout, DISTORTION_HIGHPASS, 0.0f, Distortion::HIGHPASS_RANGE, 100, standardFloat);
    addFloat(layout, DISTORTION_DENSITY, 0.0f, addSkew(Distortion::DENSITY_RANGE, 0.0f), 100, standardFloat);
    addBool(layout, EQ_ENABLED, false, 100, standardBool);
    addFloat(layout, EQ_LOW_GAIN, 0.0f, eqGainRange, 100, eqGainText);
    addFloat(layout, EQ_MID_GAIN, 0.0f, eqGainRange, 100, eqGainText);
    addFloat(layout, EQ_HIGH_GAIN, 0.0f, eqGainRange, 100, eqGainText);
    addFloat(layout, EQ_LOW_FREQ, 200.0f, BandEQ::LOW_FREQ_RANGE, 100, suffixF(" " + FREQUENCY_UNIT, 1.0f));
    addFloat(layout, EQ_HIGH_FREQ, 2000.0f, BandEQ::HIGH_FREQ_RANGE, 100,
             suffixF(" " + FREQUENCY_UNIT, 1.0f));
    addBool(layout, CHORUS_ENABLED, false, 100, standardBool);
    addFloat(layout, CHORUS_RATE, 1.0f, CHORUS_RATE_RANGE, 100, suffixF(" " + FREQUENCY_UNIT, 1.0f));
    addFloat(layout, CHORUS_DEPTH, 0.25f, CHORUS_DEPTH_RANGE, 100, standardFloat);
    addFloat(layout, CHORUS_FEEDBACK, 0.0f, Chorus::FEEDBACK_RANGE, 100, standardFloat);
    addFloat(layout, CHORUS_CENTER_DELAY, 7.0f, Chorus::CENTRE_DELAY_RANGE, 100,
             suffixF(" " + TIME_UNIT, 1.0f));
    addFloat(layout, CHORUS_MIX, 0.5f, Chorus::MIX_RANGE, 100, standardFloat);
    // Whatever its value, this parameter's text is always the same fixed string.
    addBool(layout, State::UI_DUMMY_PARAM, true, 100, [](bool, int) { return juce::String("Dummy Param"); });
    return layout;
}
} // namespace PluginParameters
