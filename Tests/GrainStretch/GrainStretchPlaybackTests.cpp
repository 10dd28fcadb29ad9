// The grain stretcher in playback: muted frames, reverse, seeking, flushing, and no allocation once
// created.

#include "AllocationCounter.h"
#include "GrainStretchSupport.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace grainstretch;
using namespace grainstretchtests;

// ---------------------------------------------------------------------------------------------
// Mutes: frames outside the supplied range are silence and are never read

TEST(GrainStretchMutes, MutedFramesActAsZeroPaddingAndAreNotRead)
{
    const int length = 12000;
    const int guard = 8192;
    const Signal source = richSignal(2, length);
    // The sample sits inside a larger buffer whose guard regions hold values that would show if read.
    const int stride = length + 2 * guard;
    // Every frame starts as 1e6, so a read of any guard frame would show up loudly in the muted
    // stretcher's output. With length 12000 and guard 8192, each channel occupies stride = 28384
    // floats.
    std::vector<float> guarded(static_cast<size_t>(stride) * 2, 1.0e6f);
    for (int c = 0; c < 2; ++c)
        std::copy(source[static_cast<size_t>(c)].begin(), source[static_cast<size_t>(c)].end(),
                  guarded.begin() + c * stride + guard);
    // Frame 0 of channel 0. Channel c starts stride floats further on, and frames before 0 or from
    // length on fall in the guards.
    const float* sample = guarded.data() + guard;

    Stretcher muted({48000, 48000}, 2), padded({48000, 48000}, 2);
    // Start at position 300, so the first grains' ranges begin before frame 0 and need muted head
    // frames.
    Request rm{300.0, 1.3, 0.8, true}, rp = rm;
    muted.preroll(rm);
    padded.preroll(rp);
    std::vector<float> input;
    for (int g = 0; g < 40; ++g)
    {
        const InputChunk range = muted.specifyGrain(rm);
        const InputChunk same = padded.specifyGrain(rp);
        ASSERT_EQ(range.begin, same.begin);
        const int frames = range.end - range.begin;
        // The frames before the sample, clamped to the range. For example, begin -500 and end 1548
        // give frames 2048 and head 500. The tail is clamped to what is left, so head + tail never
        // exceeds frames.
        const int head = std::clamp(-range.begin, 0, frames);
        const int tail = std::clamp(range.end - length, 0, frames - head);
        // The pointer may point into a guard. The stretcher is told that head and tail frames are
        // silent and must not touch them.
        muted.analyseGrain(sample + range.begin, stride, head, tail);

        // The padded stretcher gets a packed copy with real zeros outside [0, length), and frames
        // as its channel stride.
        input.assign(static_cast<size_t>(frames) * 2, 0.0f);
        for (int c = 0; c < 2; ++c)
            for (int f = std::max(range.begin, 0); f < std::min(range.end, length); ++f)
                input[static_cast<size_t>(c * frames + f - range.begin)] =
                    source[static_cast<size_t>(c)][static_cast<size_t>(f)];
        padded.analyseGrain(input.data(), frames);

        OutputChunk a{}, b{};
        muted.synthesiseGrain(a);
        padded.synthesiseGrain(b);
        ASSERT_EQ(a.frameCount, b.frameCount);
        // The outputs must match bit for bit: muting has to act exactly like zero padding, not
        // merely sound like it.
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < a.frameCount; ++j)
                ASSERT_EQ(a.data[c * a.channelStride + j], b.data[c * b.channelStride + j]);
        muted.next(rm);
        padded.next(rp);
    }
}

TEST(GrainStretchMutes, NullDataIsSilence)
{
    Stretcher s({48000, 48000}, 2);
    Request r{5000.0, 1.0, 1.5, true};
    s.preroll(r);
    for (int g = 0; g < 10; ++g)
    {
        s.specifyGrain(r);
        // No data and zero frames. The grain must still produce output of its usual shape, all
        // exact zeros.
        s.analyseGrain(nullptr, 0);
        OutputChunk c{};
        s.synthesiseGrain(c);
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < c.frameCount; ++j)
                ASSERT_EQ(c.data[ch * c.channelStride + j], 0.0f);
        s.next(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Reverse playback

TEST(GrainStretchReverse, PlaysTheSourceBackwards)
{
    const int length = 48000;
    Signal chirp(1, std::vector<float>(length));
    for (int i = 0; i < length; ++i)
    {
        const double t = i / 48000.0;
        chirp[0][static_cast<size_t>(i)] =
            static_cast<float>(0.5 * std::sin(2 * pi * (200.0 * t + 900.0 * t * t)));
    }
    // Playing backwards from 40000 for 30000 frames reaches down to frame 10001, so the reference
    // below never leaves the chirp.
    const int start = 40000;
    Player player({48000, 48000}, chirp);
    player.start(start, -1.0, 1.0);
    const int frames = 30000;
    const Signal out = player.play(frames);
    ASSERT_EQ(static_cast<int>(out[0].size()), frames);
    std::vector<float> reversed(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        reversed[static_cast<size_t>(i)] = chirp[0][static_cast<size_t>(start - i)];
    EXPECT_GT(correlation(out[0], reversed), 0.9);
}

// ---------------------------------------------------------------------------------------------
// Seeking with reset

TEST(GrainStretchReset, SeekCrossFadesWithoutAClick)
{
    const double hz = 440.0;
    const float amplitude = 0.5f;
    const Signal source = tone(1, 60000, hz, 48000, amplitude);
    for (double pitch : {1.0, 1.25})
    {
        Player player({48000, 48000}, source);
        player.start(2000.0, 1.0, pitch);
        std::vector<float> out;
        for (int g = 0; g < 60; ++g)
        {
            if (g == 30)
            {
                // The fractional position puts the tone at a different phase, so a hard cut at the
                // seek would jump.
                player.request.position = 30000.37; // a different phase of the tone
                player.request.reset = true;
            }
            const OutputChunk& c = player.grain();
            // Only grains from the fifth on are collected; the seek at grain 30 falls well inside
            // them. Only channel 0 is read.
            if (g >= 4)
                out.insert(out.end(), c.data, c.data + c.frameCount);
        }
        // The largest change per sample of a sine of this amplitude. At 440 Hz and pitch 1 it is
        // 2π·440/48000·0.5 ≈ 0.0288, so jumps up to about 0.058 pass. At pitch 1.25 the limit is
        // about 0.072.
        const double slope = 2 * pi * hz * pitch / 48000.0 * amplitude;
        float jump = 0;
        for (size_t i = 1; i < out.size(); ++i)
            jump = std::max(jump, std::abs(out[i] - out[i - 1]));
        EXPECT_LE(jump, 2.0 * slope) << "pitch " << pitch;
    }
}

// ---------------------------------------------------------------------------------------------
// Flushing with invalid grains

TEST(GrainStretchFlush, ThreeChunksCarryTheTailThenSilence)
{
    const Signal source = tone(2, 40000, 440.0, 48000);
    Player player({48000, 48000}, source);
    player.start(10000.0, 1.0, 1.0);
    for (int g = 0; g < 10; ++g)
        player.grain();
    EXPECT_FALSE(player.stretcher.isFlushed());

    auto level = [](const OutputChunk& c)
    {
        double e = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < c.frameCount; ++j)
                e += std::abs(c.data[ch * c.channelStride + j]);
        return e;
    };

    // A request with invalid position and speed asks for no input. Feeding it repeatedly drains
    // the stretcher.
    const Request invalid{invalidPosition, invalidPosition, 1.0, false};
    std::vector<double> levels;
    for (int g = 0; g < 8; ++g)
    {
        const InputChunk range = player.stretcher.specifyGrain(invalid);
        EXPECT_EQ(range.end - range.begin, 0);
        // Three chunks still carry the earlier grains, and only from the fourth call on does the
        // stretcher report itself flushed.
        EXPECT_EQ(player.stretcher.isFlushed(), g >= 3) << "grain " << g;
        player.stretcher.analyseGrain(nullptr, 0);
        OutputChunk c{};
        player.stretcher.synthesiseGrain(c);
        levels.push_back(level(c));
        // The chunk's two request pointers turn to NaN positions one at a time: the second from
        // grain 1, the first from grain 2.
        if (g == 0)
        {
            EXPECT_FALSE(std::isnan(c.request[0]->position));
            EXPECT_FALSE(std::isnan(c.request[1]->position));
        }
        if (g == 1)
        {
            EXPECT_FALSE(std::isnan(c.request[0]->position));
            EXPECT_TRUE(std::isnan(c.request[1]->position));
        }
        if (g >= 2)
        {
            EXPECT_TRUE(std::isnan(c.request[0]->position));
        }
    }
    EXPECT_GT(levels[0], 0.0);
    EXPECT_GT(levels[1], 0.0);
    EXPECT_GT(levels[2], 0.0); // the fade-out of the last grain
    EXPECT_LT(levels[2], levels[1]);
    for (size_t g = 3; g < levels.size(); ++g)
    {
        EXPECT_EQ(levels[g], 0.0) << "grain " << g;
    }
}

// ---------------------------------------------------------------------------------------------
// Real-time safety

TEST(GrainStretchRealTime, NoAllocationAfterCreate)
{
    const Signal source = richSignal(2, 50000);
    Stretcher s({44100, 48000}, 2);
    // The input buffer is sized once for the largest range, before counting starts, and is reused
    // for every grain.
    std::vector<float> input(static_cast<size_t>(s.maxInputFrameCount()) * 2, 0.0f);
    Request request{20000.0, 1.0, 1.0, true};
    s.preroll(request);
    const double speeds[] = {1.0, 0.5, 0.0, -1.0, 33.0, 2.0, -0.3};
    const double pitches[] = {1.0, 0.0625, 2.0, 64.0, 0.7, 1.0, 1000.0};

    // Counting starts only after construction and preroll, so it measures just the per-grain
    // calls.
    testsupport::AllocationCounter counter;
    for (int g = 0; g < 210; ++g)
    {
        // Seven blocks of 30 grains step through every speed and pitch pair. They include speed 0,
        // reverse, and pitches outside the supported range. Each block starts with a reset seek.
        request.speed = speeds[(g / 30) % 7];
        request.pitch = pitches[(g / 30) % 7];
        if (g % 30 == 0)
        {
            request.position = 20000.0;
            request.reset = true;
        }
        // Grains 46 to 49 of every 50 use the invalid request, so flushing and restarting are
        // counted too.
        const bool silent = g % 50 > 45;
        const Request invalid{invalidPosition, invalidPosition, 1.0, false};
        const InputChunk range = s.specifyGrain(silent ? invalid : request);
        // The range's length serves as the channel stride, so channel 1 starts stride floats in.
        const int stride = range.end - range.begin;
        for (int c = 0; c < 2; ++c)
            for (int f = std::max(range.begin, 0); f < std::min(range.end, 50000); ++f)
                input[static_cast<size_t>(c * stride + f - range.begin)] =
                    source[static_cast<size_t>(c)][static_cast<size_t>(f)];
        s.analyseGrain(input.data(), stride);
        OutputChunk chunk{};
        s.synthesiseGrain(chunk);
        s.next(request);
    }
    EXPECT_EQ(counter.count(), 0u);
}
