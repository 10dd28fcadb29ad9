/*
 * Names every host parameter by the string the processor looks it up with, and adds units, shared
 * ranges, the effect-order encoding and the helpers that build the layout the processor hands its
 * value tree during construction. The State struct holds the saved settings that are not host
 * parameters. Each of its fields is a listenable atomic or mutex-guarded value with a key string
 * beside it. Listeners can watch any field, as the processor does for the file path and the
 * reference flag. Loading a sample ties both halves together: it writes the State bounds and
 * resets the loop parameters in one step.
 */
#pragma once

#include "ListenableValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace PluginParameters
{
using ParameterLayout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Parameter IDs; each is also the parameter's display name.
inline const juce::String SEMITONE_TUNING = "Semitone Tuning";
inline const juce::String CENT_TUNING = "Cent Tuning";
inline const juce::String WAVEFORM_SEMITONE_TUNING = "Waveform Semitone Tuning";
inline const juce::String WAVEFORM_CENT_TUNING = "Waveform Cent Tuning";
inline const juce::String SKIP_ANTIALIASING = "Lo-fi Resampling";
inline const juce::String PLAYBACK_MODE = "Playback Mode";
inline const juce::String SPEED_FACTOR = "Playback Speed";
inline const juce::String OCTAVE_SPEED_FACTOR = "Octave Speed Factor";
// Loading a sample with parameter reset sets this, "Loop" and "Loop With End" to 0 through
// setParameterAsUserEdit, so the reset is recorded by the undo manager like an editor change.
inline const juce::String LOOPING_HAS_START = "Loop With Start";
inline const juce::String IS_LOOPING = "Loop";
inline const juce::String LOOPING_HAS_END = "Loop With End";
inline const juce::String SAMPLE_GAIN = "Sample Gain";
inline const juce::String MONO_OUTPUT = "Mono Output";
// Read on every audio block to size the synthesiser. A value of 0 still gives one voice, and a
// value above the pool size is cut to the pool size. Nothing changes while no sample is loaded.
inline const juce::String NUM_VOICES = "Voice Count";
inline const juce::String MIDI_START = "MIDI Range Start";
inline const juce::String MIDI_END = "MIDI Range End";
inline const juce::String FX_PERM = "FX Ordering";
inline const juce::String PRE_FX = "FX Before Envelope";
inline const juce::String ATTACK = "Attack Time";
inline const juce::String RELEASE = "Release Time";
inline const juce::String ATTACK_SHAPE = "Attack Curve Shape";
inline const juce::String RELEASE_SHAPE = "Release Curve Shape";
inline const juce::String CROSSFADE_SAMPLES = "Crossfade Samples";
inline const juce::String REVERB_ENABLED = "Reverb Enabled";
inline const juce::String REVERB_MIX = "Reverb Mix";
inline const juce::String REVERB_SIZE = "Reverb Size";
inline const juce::String REVERB_DAMPING = "Reverb Damping";
inline const juce::String REVERB_LOWS = "Reverb Lows";
inline const juce::String REVERB_HIGHS = "Reverb Highs";
inline const juce::String REVERB_PREDELAY = "Reverb Predelay";
inline const juce::String DISTORTION_ENABLED = "Distortion Enabled";
inline const juce::String DISTORTION_MIX = "Distortion Mix";
inline const juce::String DISTORTION_HIGHPASS = "Distortion Highpass";
inline const juce::String DISTORTION_DENSITY = "Distortion Density";
inline const juce::String EQ_ENABLED = "EQ Enabled";
inline const juce::String EQ_LOW_GAIN = "EQ Low Gain";
inline const juce::String EQ_MID_GAIN = "EQ Mid Gain";
inline const juce::String EQ_HIGH_GAIN = "EQ High Gain";
inline const juce::String EQ_LOW_FREQ = "EQ Low Cutoff";
inline const juce::String EQ_HIGH_FREQ = "EQ High Cutoff";
inline const juce::String CHORUS_ENABLED = "Chorus Enabled";
inline const juce::String CHORUS_RATE = "Chorus Rate";
inline const juce::String CHORUS_DEPTH = "Chorus Depth";
inline const juce::String CHORUS_FEEDBACK = "Chorus Feedback";
inline const juce::String CHORUS_CENTER_DELAY = "Chorus Center Delay";
inline const juce::String CHORUS_MIX = "Chorus Mix";

// Units.
inline const juce::String SEMITONE_UNIT = "sm";
inline const juce::String CENT_UNIT = "%";
inline const juce::String TIME_UNIT = "ms";
inline const juce::String TIME_UNIT_LONG = "sec";
inline const juce::String SPEED_UNIT = "x";
inline const juce::String VOLUME_UNIT = "dB";
inline const juce::String FREQUENCY_UNIT = "Hz";

// Shared ranges (start, end, interval, skew). The effects' ranges are defined beside each effect
// (Source/Sampler); these name the ones the editor shares.
inline const juce::NormalisableRange<float> ENVELOPE_TIME_RANGE{0.0f, 5000.0f, 1.0f, 1.0f};
// Declared as references, so these name the range objects defined beside the effects rather than
// copies of them.
extern const juce::NormalisableRange<float>& EQ_GAIN_RANGE;
extern const juce::NormalisableRange<float>& CHORUS_RATE_RANGE;
extern const juce::NormalisableRange<float>& CHORUS_DEPTH_RANGE;

// Index order matters: choice 0 is "Basic" and choice 1 is "Bungee".
inline const juce::StringArray PLAYBACK_MODE_LABELS{"Basic", "Bungee"};

/** Effect identifiers, in the order the "FX Ordering" value enumerates them. */
enum FxTypes
{
    // These values are the digits that encodeFxPermutation ranks. Distortion, chorus, reverb, EQ
    // is value 0. Chorus, distortion, reverb, EQ is value 6, because a leading 1 skips the 3! = 6
    // orders that start with 0.
    DISTORTION = 0,
    CHORUS = 1,
    REVERB = 2,
    EQ = 3
};

/** Decodes an "FX Ordering" value (0 to 23) into the four effect identifiers in processing order. */
std::array<int, 4> decodeFxPermutation(int value);
/** The "FX Ordering" value of four distinct effect identifiers in processing order: the rank of the order
    among the 24 orders in lexicographic order (0 1 2 3 is 0, 3 2 1 0 is 23). */
int encodeFxPermutation(const std::array<int, 4>& order);

juce::String formatMidiNote(int value, int maximumLength);
juce::String formatPermValue(int value, int maximumLength);

// std::function wrappers of the two formatters, in the (value, maximumLength) shape that the
// toText arguments of addInt and addChoice take.
inline const std::function<juce::String(int, int)> FORMAT_MIDI_NOTE = formatMidiNote;
inline const std::function<juce::String(int, int)> FORMAT_PERM_VALUE = formatPermValue;

// These take their range by value, so a shared range passed in, such as ENVELOPE_TIME_RANGE, is
// never modified by the call.
juce::NormalisableRange<float> addSkew(juce::NormalisableRange<float> range, float centre);
juce::NormalisableRange<float> invertProportions(juce::NormalisableRange<float> range);
std::function<juce::String(int, int)> suffixI(const juce::String& suffix);
std::function<juce::String(float, int)> suffixF(const juce::String& suffix, float step);

void addInt(ParameterLayout& layout, const juce::String& id, int defaultValue,
            const juce::NormalisableRange<int>& range, int versionHint,
            const std::function<juce::String(int, int)>& toText);
void addFloat(ParameterLayout& layout, const juce::String& id, float defaultValue,
              const juce::NormalisableRange<float>& range, int versionHint,
              const std::function<juce::String(float, int)>& toText);
void addBool(ParameterLayout& layout, const juce::String& id, bool defaultValue, int versionHint,
             const std::function<juce::String(bool, int)>& toText);
void addChoice(ParameterLayout& layout, const juce::String& id, int defaultIndex,
               const juce::StringArray& choices, int versionHint,
               const std::function<juce::String(int, int)>& toText);

// The processor calls this in its member initialisers, before its constructor body looks up "Voice
// Count" by ID.
ParameterLayout createParameterLayout();

/** The settings the host saves with the plug-in that are not host parameters. */
struct State
{
    inline static const juce::String WIDTH = "Width";
    inline static const juce::String HEIGHT = "Height";
    inline static const juce::String FILE_PATH = "File Path";
    inline static const juce::String SAMPLE_HASH = "Sample Hash";
    inline static const juce::String USING_FILE_REFERENCE = "Using File Reference";
    inline static const juce::String RECENT_FILES = "Recent Files";
    inline static const juce::String UI_VIEW_START = "UI View Start";
    inline static const juce::String UI_VIEW_END = "UI View End";
    inline static const juce::String PIN_VIEW = "Pin View";
    inline static const juce::String PRIMARY_CHANNEL = "Primary Channel";
    inline static const juce::String SAMPLE_START = "Sample Start";
    inline static const juce::String SAMPLE_END = "Sample End";
    inline static const juce::String LOOP_START = "Loop Start";
    inline static const juce::String LOOP_END = "Loop End";
    inline static const juce::String SHOW_FX = "Show FX";
    inline static const juce::String DARK_MODE = "Dark Mode";
    // Unlike the keys above, these two have no field in this struct; the processor keeps
    // savedDeviceSettings itself.
    inline static const juce::String SAVED_DEVICE_SETTINGS = "Saved Device Settings";
    inline static const juce::String UI_DUMMY_PARAM = "UI Update";

    ListenableAtomic<int> width{0};
    ListenableAtomic<int> height{0};
    // The processor listens to this and to usingFileReference. A store from anyone but a running
    // restore ends the pending restore, so a later save writes these fields as they stand.
    ListenableMutex<juce::String> filePath{};
    ListenableMutex<juce::String> sampleHash{};
    // Set on a reset load when channels × samples × 16 exceeds 320,000,000. A stereo sample of
    // 10,000,001 frames gives 320,000,032, which sets the flag. A sample of exactly 10,000,000
    // frames gives 320,000,000 and leaves it false.
    ListenableAtomic<bool> usingFileReference{false};
    ListenableMutex<juce::StringArray> recentFiles{};
    // Both ends are inclusive frame indices: visibleSamples returns viewEnd − viewStart + 1, so 0
    // and 99 show 100 frames.
    ListenableAtomic<int> viewStart{0};
    ListenableAtomic<int> viewEnd{0};
    ListenableAtomic<bool> pinView{false};
    ListenableAtomic<int> primaryChannel{0};
    // A reset load sets the sample bounds and the loop bounds to the whole buffer, inclusive. For
    // a 48,000-frame sample that is 0 to 47,999.
    ListenableAtomic<int> sampleStart{0};
    ListenableAtomic<int> sampleEnd{0};
    ListenableAtomic<int> loopStart{0};
    ListenableAtomic<int> loopEnd{0};
    ListenableAtomic<bool> showFx{false};
    ListenableAtomic<bool> darkMode{false};
};
} // namespace PluginParameters
