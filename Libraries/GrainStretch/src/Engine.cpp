// An instance's set-up and working memory, the grains it is asked for, and their analysis.

#include "Engine.h"

#include "SharedTables.h"

#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace grainstretch::detail
{
Engine::Engine(SampleRates rates, int channelCount, int log2HopAdjust, std::unique_ptr<PageBlock> reuse,
               bool reuseWritten)
    : channels(channelCount), inputRate(rates.input), outputRate(rates.output)
{
    const int log2Rate = static_cast<int>(std::floor(std::log2(static_cast<double>(inputRate))));
    const int log2Hop = std::clamp(log2Rate - 6 + log2HopAdjust, minLog2Hop, maxLog2Hop);
    hop = 1 << log2Hop;
    fftSize = 8 * hop;
    binCount = fftSize / 2 + 1;
    rateRatio = static_cast<double>(inputRate) / static_cast<double>(outputRate);

    const double longestChunk = std::ceil(hop / (minPitch * rateRatio)) + 2.0;
    maxOutput = static_cast<int>(std::min(longestChunk, static_cast<double>(INT_MAX / 4 / channels)));

    const SharedTables& shared = sharedTables(log2Hop);
    fft = &shared.fft;
    analysisWindow = shared.analysisWindow.data();
    synthesisWindow = shared.synthesisWindow.data();

    // Channels go through the transforms in pairs, as the real and imaginary parts of one complex
    // signal; an odd last channel goes alone, with a silent partner.
    //
    // One block holds every per-instance array. Scratch space shares memory with arrays that are
    // dead while it is in use:
    // - while analysing, the pair's frames (then spectrum) sit in this grain's summed and rotated
    //   spectra (written only when synthesising) and the transform's work arrays in the pair's own
    //   spectra (written only after the transform); a lone last channel has work arrays of its own;
    // - while synthesising, the rotation map, the peak list with each peak's rotation and the inverse
    //   transform's arrays sit in the output buffer: the previous chunk is given up when
    //   synthesiseGrain is called, and the new chunk is written after the transforms.
    const auto bins = static_cast<size_t>(binCount);
    const auto size = static_cast<size_t>(fftSize);
    const auto channelCountSize = static_cast<size_t>(channels);
    accumulatorStride = historyFrames + 4 * hop + padFrames;
    const size_t outputBytes = sizeof(float) * static_cast<size_t>(maxOutput) * channelCountSize;
    const size_t rotationBytes =
        roundUp(sizeof(Complex) * bins) + roundUp(sizeof(int) * bins) + 2 * roundUp(sizeof(float) * bins);
    const size_t transformBytes = 4 * sizeof(float) * size; // spectrum and work, split
    const size_t scratchBytes = std::max({outputBytes, rotationBytes, transformBytes});

    BlockLayout layout;
    const size_t spectraAt = layout.add(sizeof(Complex) * bins * channelCountSize);
    size_t spectrumPairAt[2];
    for (auto& at : spectrumPairAt)
        at = layout.add(2 * sizeof(Complex) * bins); // summed spectrum, then rotated spectrum
    size_t energyAt[2];
    for (auto& at : energyAt)
        at = layout.add(sizeof(float) * bins);
    const size_t accumulatorAt =
        layout.add(sizeof(float) * static_cast<size_t>(accumulatorStride) * channelCountSize);
    const size_t outputAt = layout.add(scratchBytes);
    const size_t loneWorkAt = channels % 2 != 0 ? layout.add(2 * sizeof(float) * size) : 0;

    // Most instances a host's voices make never run: their blocks are fenced when they first do.
    if (reuse != nullptr && reuse->canHold(layout))
    {
        storage = std::move(reuse);
        storage->relayout(layout, PageBlock::Fences::onFirstUse);
    }
    else
    {
        reuse.reset(); // the old memory goes before the new is made, so that the two never exist side by side
        reuseWritten = false;
        storage = std::make_unique<PageBlock>(layout, PageBlock::Fences::onFirstUse);
    }
    wroteMemory = reuseWritten;
    std::byte* base = storage->data();
    spectra = reinterpret_cast<Complex*>(base + spectraAt);
    for (size_t i = 0; i < 2; ++i)
    {
        sum[i] = reinterpret_cast<Complex*>(base + spectrumPairAt[i]);
        lapped[i] = sum[i] + bins;
        energy[i] = reinterpret_cast<float*>(base + energyAt[i]);
    }
    accumulator = reinterpret_cast<float*>(base + accumulatorAt);
    // A new block comes zeroed, so the overlap-add accumulator starts silent; one that holds what an earlier
    // instance wrote is cleared where the accumulator lies. Every other array is written before it is read.
    if (reuseWritten)
    {
        storage->fenceForUse();
        std::memset(accumulator, 0,
                    sizeof(float) * static_cast<size_t>(accumulatorStride) * channelCountSize);
    }
    output = reinterpret_cast<float*>(base + outputAt);
    rotation = reinterpret_cast<Complex*>(output);
    peaks = reinterpret_cast<int*>(base + outputAt + roundUp(sizeof(Complex) * bins));
    peakRe = reinterpret_cast<float*>(base + outputAt + roundUp(sizeof(Complex) * bins) +
                                      roundUp(sizeof(int) * bins));
    peakIm = peakRe + roundUp(sizeof(float) * bins) / sizeof(float);
    if (channels % 2 != 0)
        loneWork = reinterpret_cast<float*>(base + loneWorkAt);
}

InputChunk Engine::specifyGrain(const Request& request, double bufferStartPosition)
{
    const Slot& previous = slots[static_cast<size_t>(newest)];
    newest = (newest + 1) % slotCount;
    Slot& slot = slots[static_cast<size_t>(newest)];
    slot.request = request;
    slot.valid = std::isfinite(request.position);
    analysed = false;
    if (!slot.valid)
    {
        slot.continuous = false;
        slot.ratio = previous.ratio;
        return {0, 0};
    }

    slot.ratio =
        std::clamp(clampPitch(request.pitch) * rateRatio, minPitch * rateRatio, maxPitch * rateRatio);
    slot.centre = roundToFrame(request.position);
    slot.continuous = previous.valid && !request.reset;
    if (request.reset)
        forgetOlderGrains();
    if (slot.continuous)
    {
        slot.hop = slot.centre - previous.centre;
    }
    else
    {
        const double speed = std::isfinite(request.speed) ? request.speed : 0.0;
        slot.hop = roundToFrame(speed * unitHop(request));
    }
    if (slot.hop != 0)
        slot.reverse = slot.hop < 0;
    else
        slot.reverse = slot.continuous ? previous.reverse : request.speed < 0.0;
    if (slot.continuous && slot.reverse != previous.reverse)
        slot.continuous = false;

    const long long centre = roundToFrame(request.position - bufferStartPosition);
    return {clampToInt(centre - fftSize / 2), clampToInt(centre + fftSize / 2)};
}

void Engine::forgetOlderGrains()
{
    for (int k = 1; k < slotCount; ++k)
    {
        Slot& older = slots[static_cast<size_t>((newest + k) % slotCount)];
        older.valid = false;
        older.request.position = std::nan("");
    }
}

void Engine::analyseGrain(const float* data, intptr_t stride, int muteHead, int muteTail)
{
    storage->fenceForUse();
    wroteMemory = true;
    const Slot& slot = slots[static_cast<size_t>(newest)];
    if (!slot.valid)
        return;
    muteHead = std::clamp(muteHead, 0, fftSize);
    muteTail = std::clamp(muteTail, 0, fftSize - muteHead);
    const int readEnd = fftSize - muteTail;
    const int half = fftSize / 2;
    // With the whole chunk supplied, loading writes every frame slot; otherwise clear them first.
    const bool loadsEverything = data != nullptr && muteHead == 0 && readEnd == fftSize;

    // Windowed frame in zero-phase layout (the grain centre at index 0); non-finite input counts as
    // silence.
    auto load = [&](int c, float* target)
    {
        if (data == nullptr)
            return;
        const float* in = data + c * stride;
        const float* w = analysisWindow;
        const int firstHalfEnd = std::min(readEnd, half);
        for (int i = muteHead; i < firstHalfEnd; ++i)
        {
            const float x = in[i];
            target[i + half] = std::abs(x) <= std::numeric_limits<float>::max() ? x * w[i] : 0.0f;
        }
        for (int i = std::max(muteHead, half); i < readEnd; ++i)
        {
            const float x = in[i];
            target[i - half] = std::abs(x) <= std::numeric_limits<float>::max() ? x * w[i] : 0.0f;
        }
    };

    // Scratch (see the constructor): the pair's frames and spectrum in this grain's summed and rotated
    // spectra, the work arrays in the pair's own spectra.
    float* zr = reinterpret_cast<float*>(sum[static_cast<size_t>(previousIndex ^ 1)]);
    float* zi = zr + fftSize;
    for (int c = 0; c < channels; c += 2)
    {
        const bool pair = c + 1 < channels;
        if (!loadsEverything)
            std::fill(zr, zr + fftSize, 0.0f);
        load(c, zr);
        if (pair)
        {
            if (!loadsEverything)
                std::fill(zi, zi + fftSize, 0.0f);
            load(c + 1, zi);
        }
        else
        {
            std::fill(zi, zi + fftSize, 0.0f);
        }
        float* work = pair ? reinterpret_cast<float*>(channelSpectrum(c)) : loneWork;
        fft->forward(zr, zi, work, work + fftSize);
        // Separate the two real signals' spectra by conjugate symmetry.
        float* af = reinterpret_cast<float*>(channelSpectrum(c));
        if (!pair)
        {
            for (int k = 0; k < binCount; ++k)
            {
                af[2 * k] = zr[k];
                af[2 * k + 1] = zi[k];
            }
            continue;
        }
        separate(zr, zi, af, reinterpret_cast<float*>(channelSpectrum(c + 1)));
    }
    analysed = true;
}

void Engine::separate(const float* zr, const float* zi, float* af, float* bf) const
{
    using namespace simd;
    const int half = fftSize / 2;
    auto scalar = [&](int k)
    {
        const int m = (fftSize - k) & (fftSize - 1);
        const float ar = zr[k], ai = zi[k], mr = zr[m], mi = -zi[m];
        af[2 * k] = 0.5f * (ar + mr);
        af[2 * k + 1] = 0.5f * (ai + mi);
        bf[2 * k] = 0.5f * (ai - mi);
        bf[2 * k + 1] = -0.5f * (ar - mr);
    };
    scalar(0);
    int k = 1;
    const F4 h = broadcast(0.5f);
    for (; k + 3 < half; k += 4)
    {
        const F4 ar = load(zr + k), ai = load(zi + k);
        const F4 mr = reverse(load(zr + fftSize - k - 3)), mi = reverse(load(zi + fftSize - k - 3));
        const F4 aRe = h * (ar + mr), aIm = h * (ai - mi);
        const F4 bRe = h * (ai + mi), bIm = h * (mr - ar);
        store(af + 2 * k, interleaveLow(aRe, aIm));
        store(af + 2 * k + 4, interleaveHigh(aRe, aIm));
        store(bf + 2 * k, interleaveLow(bRe, bIm));
        store(bf + 2 * k + 4, interleaveHigh(bRe, bIm));
    }
    for (; k <= half; ++k)
        scalar(k);
}
} // namespace grainstretch::detail
