#include "SharedTables.h"

#include "PhaseMath.h"

#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace grainstretch::detail
{
SharedTables::SharedTables(int log2Hop) : fft(log2Hop + 3)
{
    const int hop = 1 << log2Hop;
    const int fftSize = fft.size();
    analysisWindow.resize(static_cast<size_t>(fftSize));
    for (int i = 0; i < fftSize; ++i)
    {
        const double j = i - fftSize / 2;
        analysisWindow[static_cast<size_t>(i)] =
            static_cast<float>(0.5 + 0.5 * std::cos(twoPi * j / fftSize));
    }

    // Synthesis window: a Hann window over the central 4 hops, divided by the overlap sum of
    // analysis x synthesis windows so that the windows sum exactly to 1 at hop H, and by the
    // inverse transform's gain.
    const int span = 4 * hop;
    std::vector<double> hann(static_cast<size_t>(span));
    for (int k = 0; k < span; ++k)
        hann[static_cast<size_t>(k)] = 0.5 + 0.5 * std::cos(twoPi * (k - 2 * hop) / span);
    std::vector<double> overlap(static_cast<size_t>(hop), 0.0);
    for (int k = 0; k < span; ++k)
    {
        const int j = k - 2 * hop;
        const double wa = 0.5 + 0.5 * std::cos(twoPi * j / fftSize);
        overlap[static_cast<size_t>(((j % hop) + hop) % hop)] += wa * hann[static_cast<size_t>(k)];
    }
    synthesisWindow.resize(static_cast<size_t>(span));
    for (int k = 0; k < span; ++k)
    {
        const int j = k - 2 * hop;
        const double sum = overlap[static_cast<size_t>(((j % hop) + hop) % hop)];
        synthesisWindow[static_cast<size_t>(k)] =
            static_cast<float>(hann[static_cast<size_t>(k)] / (sum * fftSize));
    }
}

// Creation runs on loading threads, never on the audio thread, so a lock is fine here.
const SharedTables& sharedTables(int log2Hop)
{
    static std::mutex mutex;
    static std::array<std::unique_ptr<const SharedTables>, maxLog2Hop + 1> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& entry = tables[static_cast<size_t>(log2Hop)];
    if (entry == nullptr)
        entry = std::make_unique<const SharedTables>(log2Hop);
    return *entry;
}
} // namespace grainstretch::detail
