#pragma once

// Grain (phase-vocoder) time-stretcher and pitch-shifter.
//
// The caller drives the stretcher one grain at a time through an operation table:
//   specifyGrain  -> the input frame range the grain needs
//   analyseGrain  -> hand over those frames
//   synthesiseGrain -> receive the next piece of output
//   next          -> advance the request to the following grain
// Each output chunk carries the requests of the two grains that bracket it, so the caller knows the
// source position of every output frame (linear interpolation between the two positions).

#include <cstdint>

namespace grainstretch
{

// Buffers are sized for pitch ratios down to 2^-maxPitchOctaves.
inline constexpr int maxPitchOctaves = 4;
inline constexpr double minPitch = 1.0 / (1 << maxPitchOctaves);
// Pitch ratios above this are clamped to it (and below minPitch to minPitch).
inline constexpr double maxPitch = 128.0;

struct SampleRates
{
    int input;  // Hz
    int output; // Hz
};

struct Request
{
    double position; // input frame at the grain's centre; NaN marks an invalid (silent, flushing) grain
    double speed;    // output speed, used when the hop cannot be taken from the position difference
    double pitch;    // frequency multiplier, 1 = unchanged
    bool reset;      // drop the phase history and restart on this grain
};

struct InputChunk
{
    int begin; // [begin, end) relative to the buffer start position
    int end;
};

struct OutputChunk
{
    float* data; // channel n starts at data + n * channelStride
    int frameCount;
    intptr_t channelStride;
    const Request* request[2]; // requests matching the first frame and the frame one past the last
};

struct Functions
{
    const char* (*edition)();
    const char* (*version)();
    // Returns nullptr for non-positive rates or channel counts, or a hop adjust outside -1..1.
    void* (*create)(SampleRates sampleRates, int channelCount, int log2SynthesisHopAdjust);
    void (*destroy)(void* implementation);
    void (*enableInstrumentation)(void* implementation, int enable);
    int (*maxInputFrameCount)(const void* implementation);
    void (*preroll)(const void* implementation, Request& request);
    void (*next)(const void* implementation, Request& request);
    InputChunk (*specifyGrain)(void* implementation, const Request& request, double bufferStartPosition);
    void (*analyseGrain)(void* implementation, const float* data, intptr_t channelStride,
                         int muteFrameCountHead, int muteFrameCountTail);
    void (*synthesiseGrain)(void* implementation, OutputChunk& outputChunk);
    bool (*isFlushed)(const void* implementation);
    // Largest frameCount synthesiseGrain can ever return for this instance.
    int (*maxOutputFrameCount)(const void* implementation);
    // Output frames per grain before pitch and rate conversion.
    int (*synthesisHop)(const void* implementation);
    // Destroys the instance (null for none) and creates one as create does, taking over the old one's working
    // memory when it can hold the new one's: a caller that replaces instances for a new sample spares the
    // system a release and a fresh mapping for each. The new instance may have the old one's handle. Returns
    // nullptr, the old instance gone, where create would.
    void* (*recreate)(void* implementation, SampleRates sampleRates, int channelCount,
                      int log2SynthesisHopAdjust);
};

const Functions& getFunctions();

// Owning convenience wrapper over the operation table.
class Stretcher
{
public:
    Stretcher(SampleRates sampleRates, int channelCount, int log2SynthesisHopAdjust = 0)
        : functions(getFunctions()),
          state(functions.create(sampleRates, channelCount, log2SynthesisHopAdjust))
    {
    }
    ~Stretcher()
    {
        if (state != nullptr)
            functions.destroy(state);
    }
    Stretcher(const Stretcher&) = delete;
    Stretcher& operator=(const Stretcher&) = delete;

    // Replaces the instance by one for these rates and channels, in the old one's memory when it can hold it.
    void recreate(SampleRates sampleRates, int channelCount, int log2SynthesisHopAdjust = 0)
    {
        state = functions.recreate(state, sampleRates, channelCount, log2SynthesisHopAdjust);
    }

    bool isValid() const { return state != nullptr; }
    int maxInputFrameCount() const { return functions.maxInputFrameCount(state); }
    int maxOutputFrameCount() const { return functions.maxOutputFrameCount(state); }
    int synthesisHop() const { return functions.synthesisHop(state); }
    void preroll(Request& request) const { functions.preroll(state, request); }
    void next(Request& request) const { functions.next(state, request); }
    InputChunk specifyGrain(const Request& request, double bufferStartPosition = 0.0)
    {
        return functions.specifyGrain(state, request, bufferStartPosition);
    }
    void analyseGrain(const float* data, intptr_t channelStride, int muteFrameCountHead = 0,
                      int muteFrameCountTail = 0)
    {
        functions.analyseGrain(state, data, channelStride, muteFrameCountHead, muteFrameCountTail);
    }
    void synthesiseGrain(OutputChunk& outputChunk) { functions.synthesiseGrain(state, outputChunk); }
    bool isFlushed() const { return functions.isFlushed(state); }

private:
    const Functions& functions;
    void* state;
};

} // namespace grainstretch
