// Speed and quality of the grain stretcher, side by side with Rubber Band (R3 engine, real-time mode)
// when it is available.
//
// Material: a sustained harmonic tone and a drum-like pattern, stereo at 48 kHz, stretched at speeds
// 0.5, 1 and 2 and pitch shifts of -7, 0 and +7 semitones. Each timing benchmark produces one second of
// output per iteration; the summary printed at the end gives the CPU per second of output (percent of
// one core per stereo voice), the ratio of the two stretchers, and for the tone the pitch error in
// cents and the energy outside the expected harmonics in dB below the tone.

#include "BenchMain.h"
#include "Signals.h"

#include <grainstretch/GrainStretch.h>

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#if GRAINSTRETCH_BENCH_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr int rate = 48000;
constexpr int channels = 2;
constexpr int materialFrames = 2 * rate; // both materials repeat seamlessly after two seconds
constexpr double toneHz = 220.0;
// The number of harmonics in the tone; spuriousEnergyDb marks this many multiples of the
// fundamental as tone bins, so the two stay in step.
constexpr int toneHarmonics = 8;

using Signal = std::vector<std::vector<float>>;

// Harmonic k has amplitude 0.3/k and phase 0.9·k·(c+1), so the channels share a spectrum but
// differ in phase; 220 Hz makes 440 whole cycles in two seconds, as does every harmonic, so the
// buffer loops without a seam.
Signal makeTone()
{
    Signal s(channels, std::vector<float>(materialFrames));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < materialFrames; ++i)
        {
            double v = 0;
            for (int k = 1; k <= toneHarmonics; ++k)
                v += 0.3 / k * std::sin(2 * pi * toneHz * k * i / rate + 0.9 * k * (c + 1));
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(v);
        }
    return s;
}

// Quarter-second beats of 12000 frames alternate a kick (even beats) with a louder,
// slower-decaying noise hit (odd beats); eight beats fill the two seconds exactly.
Signal makeDrums()
{
    Signal s(channels, std::vector<float>(materialFrames, 0.0f));
    // A fixed seed makes the noise, and so the input, identical on every run.
    uint32_t seed = 1u;
    const int beat = rate / 4;
    for (int i = 0; i < materialFrames; ++i)
    {
        const int t = i % beat;
        const double seconds = static_cast<double>(t) / rate;
        const bool kick = (i / beat) % 2 == 0;
        // Kick: a falling sine with a fast decay; in between, a noise hit (snare / hat).
        const double body =
            kick ? 0.8 * std::exp(-seconds * 18.0) *
                       std::sin(2 * pi * (50.0 * seconds + 60.0 * (1 - std::exp(-seconds * 30.0))))
                 : 0.0;
        for (int c = 0; c < channels; ++c)
        {
            // One generator step per channel and frame, so the two channels take alternate values
            // and their noise differs.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits of the seed divided by 2^23 lie in [0, 2); subtracting one gives
            // noise in [-1, 1).
            const double noise = static_cast<double>(seed >> 8) / (1 << 23) - 1.0;
            const double hit = (kick ? 0.15 : 0.5) * std::exp(-seconds * (kick ? 60.0 : 25.0)) * noise;
            s[static_cast<size_t>(c)][static_cast<size_t>(i)] = static_cast<float>(body + hit);
        }
    }
    return s;
}

// Built once on first use and shared by every timing run and quality check; 0 picks the tone and
// any other value the drums.
const Signal& material(int which)
{
    static const Signal tone = makeTone();
    static const Signal drums = makeDrums();
    return which == 0 ? tone : drums;
}

const char* materialName(int which)
{
    return which == 0 ? "tone" : "drums";
}

// CPU time of the whole process, all its threads included, so time the machine spends on other
// processes is not counted.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Common shape of both stretchers: produce `frames` output frames per channel into `out` (appended
// when `out` is not null).
class Runner
{
public:
    virtual ~Runner() = default;
    virtual void produce(int frames, Signal* out) = 0;
};

class GrainRunner final : public Runner
{
public:
    // The input buffer holds the largest grain the stretcher can ask for on each channel; the
    // preroll starts the request at position 0 with the given speed and pitch.
    GrainRunner(const Signal& source, double speed, double pitch)
        : stretcher({rate, rate}, channels), source(source)
    {
        input.resize(static_cast<size_t>(stretcher.maxInputFrameCount()) * channels);
        request = {0.0, speed, pitch, true};
        stretcher.preroll(request);
    }

    // Copies from the current synthesised chunk and builds a new grain whenever it runs out, so
    // one call may span several grains or stop part way through one; index keeps the rest for the
    // next call.
    void produce(int frames, Signal* out) override
    {
        int done = 0;
        while (done < frames)
        {
            if (index >= chunk.frameCount)
                grain();
            // For example, with 1000 frames still wanted, a chunk of 256 frames and index 100, n =
            // min(1000, 156) = 156.
            const int n = std::min(frames - done, chunk.frameCount - index);
            if (out != nullptr)
                for (int c = 0; c < channels; ++c)
                {
                    const float* d = chunk.data + c * chunk.channelStride + index;
                    (*out)[static_cast<size_t>(c)].insert((*out)[static_cast<size_t>(c)].end(), d, d + n);
                }
            index += n;
            done += n;
        }
    }

private:
    // The steps run in this order: ask which input range the grain needs, fill it from the looping
    // source, analyse, synthesise into chunk, then advance the request; index restarts at the
    // chunk's first frame.
    void grain()
    {
        const grainstretch::InputChunk range = stretcher.specifyGrain(request, 0.0);
        // Channels sit one after another in input, each stride frames long, which is why the
        // buffer was sized as maxInputFrameCount times channels.
        const int stride = range.end - range.begin;
        for (int c = 0; c < channels; ++c)
        {
            const std::vector<float>& s = source[static_cast<size_t>(c)];
            float* d = input.data() + c * stride;
            // The material is periodic: read it as an endless loop.
            long long f =
                ((static_cast<long long>(range.begin) % materialFrames) + materialFrames) % materialFrames;
            for (int i = 0; i < stride; ++i)
            {
                d[i] = s[static_cast<size_t>(f)];
                if (++f == materialFrames)
                    f = 0;
            }
        }
        stretcher.analyseGrain(input.data(), stride);
        stretcher.synthesiseGrain(chunk);
        stretcher.next(request);
        index = 0;
    }

    grainstretch::Stretcher stretcher;
    const Signal& source;
    grainstretch::Request request{};
    grainstretch::OutputChunk chunk{};
    std::vector<float> input;
    int index = 0;
};

#if GRAINSTRETCH_BENCH_RUBBERBAND
class RubberBandRunner final : public Runner
{
public:
    // Rubber Band takes a time ratio, the inverse of speed, so speed 2 becomes 0.5 and speed 0.5
    // becomes 2; the pitch scale passes through unchanged.
    RubberBandRunner(const Signal& source, double speed, double pitch)
        : stretcher(rate, channels,
                    RubberBand::RubberBandStretcher::OptionProcessRealTime |
                        RubberBand::RubberBandStretcher::OptionEngineFiner,
                    1.0 / speed, pitch),
          source(source)
    {
        // Caps each process call at 512 frames, the most feed ever passes.
        stretcher.setMaxProcessSize(block);
        for (auto& b : inBuffer)
            b.resize(block);
        for (auto& b : outBuffer)
            b.resize(4096);
    }

    // Feeds input until output is ready, then retrieves at most 4096 frames at a time (the size of
    // outBuffer); done advances by what retrieve actually returned, not by what was asked.
    void produce(int frames, Signal* out) override
    {
        int done = 0;
        while (done < frames)
        {
            int available = stretcher.available();
            while (available <= 0)
            {
                feed();
                available = stretcher.available();
            }
            const int n = std::min({frames - done, available, 4096});
            float* o[channels] = {outBuffer[0].data(), outBuffer[1].data()};
            const auto got = static_cast<int>(stretcher.retrieve(o, static_cast<size_t>(n)));
            if (out != nullptr)
                for (int c = 0; c < channels; ++c)
                    (*out)[static_cast<size_t>(c)].insert((*out)[static_cast<size_t>(c)].end(),
                                                          outBuffer[static_cast<size_t>(c)].begin(),
                                                          outBuffer[static_cast<size_t>(c)].begin() + got);
            done += got;
        }
    }

private:
    void feed()
    {
        // Feeds what the stretcher says it needs, at least one frame and at most 512: a request
        // for 1500 frames is met 512 at a time over several calls.
        const int n =
            static_cast<int>(std::min<size_t>(std::max<size_t>(stretcher.getSamplesRequired(), 1), block));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                inBuffer[static_cast<size_t>(c)][static_cast<size_t>(i)] =
                    source[static_cast<size_t>(c)][static_cast<size_t>((position + i) % materialFrames)];
        // The read position wraps at the material's length, as the grain runner's does, so both
        // stretchers see the same endless loop.
        position = (position + n) % materialFrames;
        const float* in[channels] = {inBuffer[0].data(), inBuffer[1].data()};
        // false marks the block as not the last, so the stream never ends.
        stretcher.process(in, static_cast<size_t>(n), false);
    }

    static constexpr size_t block = 512;
    RubberBand::RubberBandStretcher stretcher;
    const Signal& source;
    std::vector<float> inBuffer[channels];
    std::vector<float> outBuffer[channels];
    long long position = 0;
};
#endif

// Engine values index corePercent and are the first benchmark argument.
enum Engine
{
    ours = 0,
    rubberBand = 1
};

// Without Rubber Band compiled in, every engine value gets the grain stretcher.
std::unique_ptr<Runner> makeRunner(int engine, const Signal& source, double speed, double pitch)
{
#if GRAINSTRETCH_BENCH_RUBBERBAND
    if (engine == rubberBand)
        return std::make_unique<RubberBandRunner>(source, speed, pitch);
#endif
    (void)engine;
    return std::make_unique<GrainRunner>(source, speed, pitch);
}

// Orders results for the maps: material (0 tone, 1 drums), an index into speeds, and a shift in
// semitones (a value, not an index).
struct Key
{
    int material;
    int speedIndex;
    int semitones;
    bool operator<(const Key& o) const
    {
        return std::tie(material, speedIndex, semitones) < std::tie(o.material, o.speedIndex, o.semitones);
    }
};

const double speeds[] = {0.5, 1.0, 2.0};
const int semitoneSteps[] = {-7, 0, 7};

// Percent of one core per second of stereo output, by engine.
std::map<Key, double> corePercent[2];

// Arguments: engine, material, speed index, semitones.
void stretchBenchmark(benchmark::State& state)
{
    const int engine = static_cast<int>(state.range(0));
    const Key key{static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                  static_cast<int>(state.range(3))};
    const double speed = speeds[key.speedIndex];
    // Semitones become a frequency ratio: +7 gives 2^(7/12), about 1.498, and -7 about 0.667.
    const double pitch = std::exp2(key.semitones / 12.0);
    auto runner = makeRunner(engine, material(key.material), speed, pitch);
    runner->produce(rate / 2, nullptr); // past the start-up

    double cpu = 0;
    long long frames = 0;
    for (auto _ : state)
    {
        // Timed by process CPU time around each second of output; the percent is CPU seconds over
        // output seconds times 100, so 0.02 s of CPU for each second of output reads 2 %.
        const double before = processSeconds();
        runner->produce(rate, nullptr);
        cpu += processSeconds() - before;
        frames += rate;
    }
    const double percent = 100.0 * cpu / (static_cast<double>(frames) / rate);
    state.counters["core_pct"] = percent;
    // Kept for the summary printed after the run; a later run of the same key replaces the figure.
    corePercent[engine][key] = percent;
}

// --- Instance creation ------------------------------------------------------------------------------

// Heap bytes in use (small blocks plus separately mapped large ones), counting operator new and malloc.
size_t heapBytesInUse()
{
    // glibc's counters: bytes allocated from the main heap plus bytes in separately mapped blocks.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    // The second field of statm is the resident page count, counted here as 4096 bytes a page.
    return resident * 4096;
}

// A sample load creates one stereo stretcher per voice and stretch channel group at once (the plug-in
// creates 768); this creates and destroys such a batch, and reports the time per instance and the heap
// and resident memory each instance holds while the batch is alive.
void createBenchmark(benchmark::State& state)
{
    const int batch = static_cast<int>(state.range(0));
    const auto& functions = grainstretch::getFunctions();
    // The same vector is reused each iteration, so its own allocation stays out of the heap
    // difference.
    std::vector<void*> instances(static_cast<size_t>(batch));
    // The first creation of a size builds the process-wide tables; keep them out of the figures.
    functions.destroy(functions.create({rate, rate}, channels, 0));

    double heapPerInstance = 0, residentPerInstance = 0, seconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const size_t heapBefore = heapBytesInUse();
        const size_t residentBefore = residentBytes();
        for (auto& instance : instances)
            instance = functions.create({rate, rate}, channels, 0);
        // Measured while the whole batch is alive: 768 instances adding 96 MiB report 128 kB each.
        heapPerInstance = static_cast<double>(heapBytesInUse() - heapBefore) / batch;
        residentPerInstance = static_cast<double>(residentBytes() - residentBefore) / batch;
        for (auto* instance : instances)
            functions.destroy(instance);
        benchmark::DoNotOptimize(instances.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Create plus destroy, wall clock (the memory probes between them are included; they are cheap).
    state.counters["us_per_instance"] = 1e6 * seconds / static_cast<double>(state.iterations() * batch);
    state.counters["heap_kB_per_instance"] = heapPerInstance / 1024.0;
    state.counters["resident_kB_per_instance"] = residentPerInstance / 1024.0;
}
// UseRealTime makes the benchmark's own clock wall time as well, matching the per-instance
// counter.
BENCHMARK(createBenchmark)->Arg(768)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Tone quality ---------------------------------------------------------------------------------

struct Quality
{
    double cents;
    double spurDb;
};

// Energy away from the expected harmonics (each allowed the window's main lobe plus a little), relative
// to the energy at the harmonics.
double spuriousEnergyDb(const std::vector<float>& x, size_t offset, double fundamental)
{
    // 65536 points at 48 kHz give bins about 0.732 Hz apart.
    constexpr int n = 1 << 16;
    std::vector<float> frame(n);
    for (int i = 0; i < n; ++i)
    {
        const double t = 2 * pi * i / n;
        // A four-term cosine window, to keep each harmonic's leakage within a few bins of its
        // centre.
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        frame[static_cast<size_t>(i)] = static_cast<float>(w * x[offset + static_cast<size_t>(i)]);
    }
    std::vector<kiss_fft_cpx> spectrum(n / 2 + 1);
    // The FFT plan is made and freed on every call; this runs only in the summary, outside the
    // timed code.
    kiss_fftr_cfg cfg = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr(cfg, frame.data(), spectrum.data());
    kiss_fftr_free(cfg);

    const double binHz = static_cast<double>(rate) / n;
    // Each harmonic claims 13 bins, its centre plus or minus 6, about ±4.4 Hz around it.
    const int halfWidth = 6;
    std::vector<bool> toneBin(n / 2 + 1, false);
    for (int k = 1; k <= toneHarmonics; ++k)
    {
        // For the unshifted tone's fundamental, 220 / 0.7324 is about 300.4, so bins 294 to 306
        // count as tone.
        const int centre = static_cast<int>(std::lround(k * fundamental / binHz));
        for (int b = centre - halfWidth; b <= centre + halfWidth; ++b)
            if (b >= 0 && b <= n / 2)
                toneBin[static_cast<size_t>(b)] = true;
    }
    double tone = 0, spur = 0;
    for (int b = 0; b <= n / 2; ++b)
    {
        const double e =
            static_cast<double>(spectrum[static_cast<size_t>(b)].r) * spectrum[static_cast<size_t>(b)].r +
            static_cast<double>(spectrum[static_cast<size_t>(b)].i) * spectrum[static_cast<size_t>(b)].i;
        (toneBin[static_cast<size_t>(b)] ? tone : spur) += e;
    }
    // The floor keeps the logarithm finite when no energy falls outside the harmonics.
    return 10 * std::log10(std::max(spur, 1e-30) / tone);
}

// Settles for one second, then records 2^16 + 16 frames, enough for the 2^16-point spectrum from
// offset 0; of the two channels, it reports the larger pitch error and the higher spur level.
Quality measureTone(int engine, int speedIndex, int semitones)
{
    const double pitch = std::exp2(semitones / 12.0);
    auto runner = makeRunner(engine, material(0), speeds[speedIndex], pitch);
    runner->produce(rate, nullptr); // settle
    Signal out(channels);
    runner->produce((1 << 16) + 16, &out);
    const double expected = toneHz * pitch;
    // Starting at -400 dB lets the first measured spur level replace the initial value.
    double worstCents = 0, worstSpur = -400;
    for (int c = 0; c < channels; ++c)
    {
        // Looks for the strongest frequency within 3 % of the expected pitch over the first 2^15
        // frames.
        const double hz = testsupport::strongestFrequency(out[static_cast<size_t>(c)], 0, 1 << 15, rate,
                                                          expected * 0.97, expected * 1.03, 8);
        // For example, 221 Hz against 220 Hz expected is about +7.9 cents.
        const double cents = 1200 * std::log2(hz / expected);
        if (std::abs(cents) > std::abs(worstCents))
            worstCents = cents;
        worstSpur = std::max(worstSpur, spuriousEnergyDb(out[static_cast<size_t>(c)], 0, expected));
    }
    return {worstCents, worstSpur};
}

// Quality is measured here, after all timing runs and only for the tone, by running fresh
// stretchers, so it adds nothing to the timed figures.
void printSummary(bool haveRubberBand)
{
    std::printf("\nSummary (stereo, 48 kHz; %%core = percent of one core per second of output)\n");
    std::printf("%-6s %5s %5s | %8s %8s %6s | %9s %9s | %9s %9s\n", "signal", "speed", "semi", "ours%", "rb%",
                "ratio", "ours_ct", "ours_dB", "rb_ct", "rb_dB");
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 3; ++s)
            for (int semis : semitoneSteps)
            {
                const Key key{m, s, semis};
                const auto o = corePercent[ours].find(key);
                const auto r = corePercent[rubberBand].find(key);
                // Keys with no timed run by either engine, for instance ones left out by a filter,
                // print no line.
                if (o == corePercent[ours].end() && r == corePercent[rubberBand].end())
                    continue;
                char oursText[16] = "-", rbText[16] = "-", ratioText[16] = "-";
                if (o != corePercent[ours].end())
                    std::snprintf(oursText, sizeof oursText, "%.3f", o->second);
                if (r != corePercent[rubberBand].end())
                    std::snprintf(rbText, sizeof rbText, "%.3f", r->second);
                if (o != corePercent[ours].end() && r != corePercent[rubberBand].end())
                    std::snprintf(ratioText, sizeof ratioText, "%.3f", o->second / r->second);
                char quality[64] = "";
                if (m == 0)
                {
                    const Quality q = measureTone(ours, s, semis);
                    char rb[32] = "        -         -";
                    if (haveRubberBand)
                    {
                        const Quality qr = measureTone(rubberBand, s, semis);
                        std::snprintf(rb, sizeof rb, "%+9.3f %9.1f", qr.cents, qr.spurDb);
                    }
                    std::snprintf(quality, sizeof quality, "%+9.3f %9.1f | %s", q.cents, q.spurDb, rb);
                }
                std::printf("%-6s %5.1f %+5d | %8s %8s %6s | %s\n", materialName(m), speeds[s], semis,
                            oursText, rbText, ratioText, quality);
            }
}

// Both stretchers (ours alone where Rubber Band is missing) on every material, speed and shift; the summary
// follows the run.
bool registerStretchBenchmarks()
{
#if GRAINSTRETCH_BENCH_RUBBERBAND
    const bool haveRubberBand = true;
#else
    const bool haveRubberBand = false;
#endif
    // Rubber Band's runs are registered only when it is compiled in, so engine 1 never reaches
    // makeRunner without it.
    for (int engine = 0; engine < (haveRubberBand ? 2 : 1); ++engine)
        for (int m = 0; m < 2; ++m)
            for (int s = 0; s < 3; ++s)
                for (int semis : semitoneSteps)
                {
                    // to_string gives six decimals, and the first three characters are kept: 0.5
                    // becomes "0.5", 1.0 "1.0" and 2.0 "2.0".
                    const std::string name = std::string(engine == ours ? "GrainStretch" : "RubberBandR3") +
                                             "/" + materialName(m) +
                                             "/speed:" + std::to_string(speeds[s]).substr(0, 3) +
                                             "/semitones:" + std::to_string(semis);
                    benchmark::RegisterBenchmark(name.c_str(), stretchBenchmark)
                        ->Args({engine, m, s, semis})
                        ->Unit(benchmark::kMillisecond);
                }
    // The summary is handed to the shared main to print after the run; its return value becomes
    // registered.
    return benchsupport::reportAfterRun([haveRubberBand] { printSummary(haveRubberBand); });
}

// Registration happens during static initialisation, so the benchmarks exist before the benchmark
// main runs.
const bool registered = registerStretchBenchmarks();

} // namespace
