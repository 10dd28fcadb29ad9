// The library's entry points: each hands the call to the instance it is given.

#include "grainstretch/GrainStretch.h"

#include "Engine.h"

#include <memory>
#include <new>

namespace grainstretch
{
namespace
{
using detail::Engine;

Engine* engine(void* p)
{
    return static_cast<Engine*>(p);
}

const Engine* engine(const void* p)
{
    return static_cast<const Engine*>(p);
}

const char* editionName()
{
    return "GrainStretch";
}

const char* versionName()
{
    return "1.0.0";
}

// An instance lives in memory of its own kind, so that a replacement can be made where the old one was: a
// caller that replaces hundreds of instances at once then allocates nothing but what a larger working memory
// needs.
constexpr std::align_val_t engineAlignment{alignof(Engine)};

// Frees with the same alignment the storage was allocated with at the operator new call in
// recreateEngine.
void freeEngineMemory(void* p) noexcept
{
    if (p != nullptr)
        ::operator delete(p, engineAlignment);
}

// Accepts null. The destructor runs before the raw storage is freed.
void destroyEngine(void* p)
{
    if (p != nullptr)
        engine(p)->~Engine();
    freeEngineMemory(p);
}

// Takes over the old instance's working memory and written flag, ends that instance, and builds
// the new one in its storage. On bad arguments or bad_alloc the old storage is freed and null
// returned, so the old instance is gone either way. Any other exception also frees the storage
// before being rethrown.
void* recreateEngine(void* p, SampleRates rates, int channelCount, int log2HopAdjust)
{
    std::unique_ptr<PageBlock> memory;
    bool written = false;
    if (p != nullptr)
    {
        written = engine(p)->hasWrittenMemory();
        memory = engine(p)->releaseMemory();
        engine(p)->~Engine();
    }
    // The hop adjustment must be -1, 0 or 1, and both rates and the channel count must be
    // positive.
    if (rates.input <= 0 || rates.output <= 0 || channelCount <= 0 || log2HopAdjust < -1 || log2HopAdjust > 1)
    {
        freeEngineMemory(p);
        return nullptr;
    }
    try
    {
        if (p == nullptr)
            p = ::operator new(sizeof(Engine), engineAlignment);
        // The released memory and flag go to the new instance, which may reuse that block.
        return new (p) Engine(rates, channelCount, log2HopAdjust, std::move(memory), written);
    }
    catch (const std::bad_alloc&)
    {
        freeEngineMemory(p);
        return nullptr;
    }
    catch (...)
    {
        freeEngineMemory(p);
        throw;
    }
}

void* createEngine(SampleRates rates, int channelCount, int log2HopAdjust)
{
    return recreateEngine(nullptr, rates, channelCount, log2HopAdjust);
}

// Accepts the call and does nothing.
void enableInstrumentation(void*, int) {}

int maxInputFrameCount(const void* p)
{
    return engine(p)->maxInputFrameCount();
}

void preroll(const void* p, Request& request)
{
    engine(p)->preroll(request);
}

void next(const void* p, Request& request)
{
    engine(p)->next(request);
}

InputChunk specifyGrain(void* p, const Request& request, double bufferStartPosition)
{
    return engine(p)->specifyGrain(request, bufferStartPosition);
}

void analyseGrain(void* p, const float* data, intptr_t stride, int muteHead, int muteTail)
{
    engine(p)->analyseGrain(data, stride, muteHead, muteTail);
}

void synthesiseGrain(void* p, OutputChunk& chunk)
{
    engine(p)->synthesiseGrain(chunk);
}

bool isFlushed(const void* p)
{
    return engine(p)->isFlushed();
}

int maxOutputFrameCount(const void* p)
{
    return engine(p)->maxOutputFrameCount();
}

int synthesisHop(const void* p)
{
    return engine(p)->synthesisHop();
}

} // namespace

const Functions& getFunctions()
{
    // Built once on first call. Aggregate initialisation is positional, so this order must match
    // the member order of Functions.
    static const Functions functions{
        editionName,           versionName,        createEngine,    destroyEngine,
        enableInstrumentation, maxInputFrameCount, preroll,         next,
        specifyGrain,          analyseGrain,       synthesiseGrain, isFlushed,
        maxOutputFrameCount,   synthesisHop,       recreateEngine};
    return functions;
}

} // namespace grainstretch
