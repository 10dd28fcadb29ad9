#include "Stretcher.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
/** Most grains one pull may run before it gives up and returns silence (a grain always yields frames; this
    only bounds a misbehaving instance). */
constexpr int MAX_GRAINS_PER_PULL = 8;

/** A frame index from a position, kept inside [0, limit]. */
int clampedFrame(double position, int limit) noexcept
{
    if (!(position == position))
        return 0;
    return (int)std::clamp(position, 0.0, (double)limit);
}
} // namespace

void GrainInput::reserve(int samples)
{
    if (samples > allocated)
    {
        block.free();
        block.malloc((size_t)samples);
        allocated = samples;
    }
}

void BungeeStretcher::InstanceDeleter::operator()(void* state) const noexcept
{
    grainstretch::getFunctions().destroy(state);
}

BungeeStretcher::BungeeStretcher(const juce::AudioBuffer<float>& s, int rate)
    : sample(s), sampleRate(rate), functions(&grainstretch::getFunctions())
{
}

BungeeStretcher::~BungeeStretcher() = default;

void BungeeStretcher::reset(int newSampleRate)
{
    sampleRate = newSampleRate;
    pitch = 1.0f;
    speed = 1.0f;
    inputFramesPerOutput = 0.0f;
    extraRatio = 1.0f;
    // Every sample load resets the stretchers of all voices and sets their rate again right after. The
    // instances stay until then and are taken back when the new sample needs them for the same rates and
    // channel count, so that a load does not make hundreds of instances again. Every playback starts with a
    // reset grain, so nothing of what they played before is heard.
    active = -1;
    outputRate = 0;
    request = {};
    chunk = {};
    inputFrames = 0;
    outputIndex = 0;
}

void BungeeStretcher::setOutputRate(int newOutputRate, float lowestPitch)
{
    outputRate = newOutputRate;

    // The instance held ready for the lowest pitch.
    int lowestRate = 0;
    if (lowestPitch > 0.0f && lowestPitch < stretching::MIN_PITCH)
        lowestRate = (int)((float)sampleRate / (stretching::MIN_PITCH / lowestPitch));
    if (lowestRate > 0 && !holds(LOWEST_SLOT, lowestRate))
        makeInstance(LOWEST_SLOT, lowestRate);
    else if (lowestRate <= 0 && held[LOWEST_SLOT].instance != nullptr)
        makeInstance(LOWEST_SLOT, 0);

    // The instance in use. The synthesiser hands a voice its rate again whenever it takes the voice into its
    // list, on the audio thread; the instances made for this output rate are kept then, so that nothing is
    // allocated there. (One in use made for a lowered declared rate serves as well: every note start takes
    // the instance its pitch needs.)
    if (active < 0 || !playsAtOutputRate(active))
    {
        active = -1;
        request = {};
        chunk = {};
        outputIndex = 0;
        if (!holds(NOTE_SLOT, sampleRate))
            makeInstance(NOTE_SLOT, sampleRate);
        if (held[NOTE_SLOT].instance != nullptr)
            active = NOTE_SLOT;
    }
    sizeInput();
}

bool BungeeStretcher::playsAtOutputRate(int slot) const noexcept
{
    const auto& h = held[(size_t)slot];
    return h.instance != nullptr && h.rates.output == outputRate && h.channels == sample.getNumChannels();
}

bool BungeeStretcher::holds(int slot, int inputRate) const noexcept
{
    return playsAtOutputRate(slot) && held[(size_t)slot].rates.input == inputRate;
}

void BungeeStretcher::makeInstance(int slot, int inputRate)
{
    auto& h = held[(size_t)slot];
    // The old instance goes first, so that the two never exist side by side; the new one takes over its
    // working memory when that holds it (a load of a sample with another rate or channel count replaces
    // hundreds of instances).
    if (active == slot)
    {
        active = -1;
        request = {};
        chunk = {};
        outputIndex = 0;
    }
    void* old = h.instance.release();
    h = {};

    // A rate or channel count that is not positive makes no instance (the old one goes all the same).
    const int channels = sample.getNumChannels();
    void* state = functions->recreate(old, {inputRate, outputRate}, channels, 0);
    if (state == nullptr)
        return;
    h.instance.reset(state);
    h.rates = {inputRate, outputRate};
    h.channels = channels;
}

void BungeeStretcher::sizeInput()
{
    // One channel holding a whole grain of every sample channel, sized once for the largest grain.
    long long frames = 0;
    for (const auto& h : held)
        if (h.instance != nullptr)
            frames = std::max(frames, (long long)h.channels *
                                          (long long)functions->maxInputFrameCount(h.instance.get()));
    inputFrames = (int)std::min<long long>(frames, INT_MAX);
    input->reserve(inputFrames);
}

void BungeeStretcher::useInstanceFor(int declaredRate, bool mayCreate)
{
    if (active >= 0 && holds(active, declaredRate))
        return;
    for (int slot : {NOTE_SLOT, LOWEST_SLOT})
        if (holds(slot, declaredRate))
        {
            active = slot;
            return;
        }
    if (mayCreate)
    {
        makeInstance(NOTE_SLOT, declaredRate);
        sizeInput();
        active = held[NOTE_SLOT].instance != nullptr ? NOTE_SLOT : -1;
        return;
    }

    // No instance is made now. An instance reaches the pitch when its declared rate is at most the one the
    // pitch asks for: the one in use plays on if it does, else the one that reaches the furthest.
    if (active >= 0 && playsAtOutputRate(active) && held[(size_t)active].rates.input <= declaredRate)
        return;
    for (int slot : {NOTE_SLOT, LOWEST_SLOT})
        if (playsAtOutputRate(slot) && (active < 0 || !playsAtOutputRate(active) ||
                                        held[(size_t)slot].rates.input < held[(size_t)active].rates.input))
            active = slot;
}

void BungeeStretcher::updateRatios(float newPitch, float newSpeed) noexcept
{
    speed = newSpeed;
    inputFramesPerOutput = outputRate > 0 ? newSpeed * (float)sampleRate / (float)outputRate : 0.0f;
    if (newPitch < stretching::MIN_PITCH)
    {
        pitch = stretching::MIN_PITCH;
        extraRatio = stretching::MIN_PITCH / newPitch;
    }
    else
    {
        pitch = newPitch;
        extraRatio = 1.0f;
    }
}

void BungeeStretcher::setPitchAndSpeed(float newPitch, float newSpeed) noexcept
{
    updateRatios(newPitch, newSpeed);
}

double BungeeStretcher::getGrainSpeed() const noexcept
{
    const int instanceInputRate = getInstanceInputRate();
    if (instanceInputRate <= 0 || instanceInputRate == (int)((float)sampleRate / extraRatio))
        return (double)speed * (double)extraRatio;
    // The instance was made for another declared rate (the pitch crossed the lowest ratio during the note, or
    // the head restarted on the instance held for the lowest pitch):
    // the speed is asked relative to the rate the instance has, so the playback keeps its timing.
    return (double)speed * (double)sampleRate / (double)instanceInputRate;
}

double BungeeStretcher::getGrainPitch() const noexcept
{
    const int instanceInputRate = getInstanceInputRate();
    if (instanceInputRate <= 0 || instanceInputRate == (int)((float)sampleRate / extraRatio))
        return (double)pitch;
    // Relative to the instance's rate as well; below what the instance can reach the pitch holds at its
    // lowest ratio until the head restarts on one that reaches it.
    const double wanted = (double)pitch / (double)extraRatio * (double)sampleRate / (double)instanceInputRate;
    return std::clamp(wanted, (double)stretching::MIN_PITCH, grainstretch::maxPitch);
}

void BungeeStretcher::prepareInstanceFor(float newPitch)
{
    const float extra = newPitch < stretching::MIN_PITCH ? stretching::MIN_PITCH / newPitch : 1.0f;
    useInstanceFor((int)((float)sampleRate / extra), true);
}

void BungeeStretcher::initialize(long double position, float newPitch, float newSpeed,
                                 bool mayReplaceInstance)
{
    updateRatios(newPitch, newSpeed);

    useInstanceFor((int)((float)sampleRate / extraRatio), mayReplaceInstance);

    chunk = {};
    outputIndex = 0;
    void* const instance = activeInstance();
    if (instance == nullptr)
    {
        request = {};
        return;
    }

    const double start = (double)position;
    request = {start, getGrainSpeed(), getGrainPitch(), true};
    functions->preroll(instance, request);

    // The pre-roll is fed only what lies ahead of the start position in playing direction, so that its
    // grains never sound what comes before the start. The grains after it read the sample as it is: those
    // that still reach back across the start hear the audio there, which the playback carries on.
    const int length = sample.getNumSamples();
    const bool reverse = request.speed < 0.0;
    const int fedFrom = reverse ? 0 : clampedFrame(std::ceil(start), length);
    const int fedTo = reverse ? clampedFrame(std::floor(start) + 1.0, length) : INT_MAX;

    for (int grain = 0; grain < MAX_PREROLL_GRAINS && !chunkCovers(start); ++grain)
        runGrain(fedFrom, fedTo);

    // The frame of the chunk whose source position is the start position. With speed 0 every frame of the
    // chunk has the same position, so the first one serves.
    if (chunk.request[0] == nullptr || !chunkCovers(start))
    {
        outputIndex = 0;
        return;
    }
    if (inputFramesPerOutput == 0.0f)
    {
        outputIndex = 0;
        return;
    }
    const double rounded = std::round((start - chunk.request[0]->position) / (double)inputFramesPerOutput);
    outputIndex = std::isfinite(rounded) ? (int)std::clamp(rounded, 0.0, (double)chunk.frameCount) : 0;
}

bool BungeeStretcher::chunkCovers(double position) const noexcept
{
    if (chunk.data == nullptr || chunk.frameCount <= 0 || chunk.request[0] == nullptr ||
        chunk.request[1] == nullptr)
        return false;
    const double first = chunk.request[0]->position;
    const double second = chunk.request[1]->position;
    if (!std::isfinite(first) || !std::isfinite(second))
        return false;
    // In reverse the first position is the larger one.
    return std::min(first, second) <= position && position <= std::max(first, second);
}

void BungeeStretcher::runGrain(int fedFrom, int fedTo) noexcept
{
    void* state = activeInstance();
    const auto range = functions->specifyGrain(state, request, 0.0);
    const long long stride = std::max<long long>(0, (long long)range.end - (long long)range.begin);
    const int channels = std::min(activeChannels(), sample.getNumChannels());

    const float* data = nullptr;
    if (stride > 0 && (long long)channels * stride <= (long long)inputFrames)
    {
        float* grain = input->data();
        juce::FloatVectorOperations::clear(grain, (int)(channels * stride));
        const int from = std::max({range.begin, fedFrom, 0});
        const int to = std::min({range.end, fedTo, sample.getNumSamples()});
        if (to > from)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::copy(grain + (long long)c * stride + (from - range.begin),
                                                  sample.getReadPointer(c, from), to - from);
        data = grain;
    }
    // A grain larger than the input buffer (which the instance never asks for) is analysed as silence
    // rather than read or written out of bounds.
    functions->analyseGrain(state, data, (intptr_t)stride, 0, 0);
    functions->synthesiseGrain(state, chunk);
    functions->next(state, request);
}

float BungeeStretcher::pull(juce::AudioBuffer<float>& stash, int frameIndex) noexcept
{
    const int channels = std::min(activeChannels(), sample.getNumChannels());
    const int stashed = std::min(channels - 1, stash.getNumChannels());
    const bool inStash = frameIndex >= 0 && frameIndex < stash.getNumSamples();

    int grains = 0;
    const bool playing = activeInstance() != nullptr;
    while (playing && outputIndex >= chunk.frameCount && grains++ < MAX_GRAINS_PER_PULL)
    {
        // Speed and pitch changes reach the instance here, with the next grain.
        request.speed = getGrainSpeed();
        request.pitch = getGrainPitch();
        runGrain(0, INT_MAX);
        outputIndex = 0;
    }

    if (!playing || outputIndex >= chunk.frameCount || chunk.data == nullptr)
    {
        if (inStash)
            for (int c = 0; c < stashed; ++c)
                stash.getWritePointer(c)[frameIndex] = 0.0f;
        return 0.0f;
    }

    if (inStash)
        for (int c = 0; c < stashed; ++c)
            stash.getWritePointer(c)[frameIndex] =
                chunk.data[(intptr_t)(c + 1) * chunk.channelStride + outputIndex];
    return chunk.data[outputIndex++];
}

void BungeeStretcher::shareGrainInput(std::shared_ptr<GrainInput> shared)
{
    input = std::move(shared);
    input->reserve(inputFrames);
}

void BungeeStretcher::exchangeWith(BungeeStretcher& other) noexcept
{
    jassert(&sample == &other.sample);
    std::swap(sampleRate, other.sampleRate);
    std::swap(outputRate, other.outputRate);
    std::swap(pitch, other.pitch);
    std::swap(speed, other.speed);
    std::swap(inputFramesPerOutput, other.inputFramesPerOutput);
    std::swap(extraRatio, other.extraRatio);
    std::swap(functions, other.functions);
    std::swap(held, other.held);
    std::swap(active, other.active);
    std::swap(request, other.request);
    std::swap(chunk, other.chunk);
    std::swap(input, other.input);
    std::swap(inputFrames, other.inputFrames);
    std::swap(outputIndex, other.outputIndex);
}
