// The grain stretcher's FFT against a direct DFT, and forward/inverse round trips, over every size the
// stretcher can use.

#include "Fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using grainstretch::Fft;

struct Buffers
{
    explicit Buffers(int n) : re(static_cast<size_t>(n)), im(re), workRe(re), workIm(re) {}
    std::vector<float> re, im, workRe, workIm;
};

void fillRandom(Buffers& b, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (size_t i = 0; i < b.re.size(); ++i)
    {
        b.re[i] = uniform(rng);
        b.im[i] = uniform(rng);
    }
}

// Direct DFT in double precision at some bins; sign -1 forward, +1 inverse (unscaled).
std::vector<std::complex<double>> directDft(const std::vector<float>& re, const std::vector<float>& im,
                                            const std::vector<size_t>& bins, int sign)
{
    const size_t n = re.size();
    std::vector<std::complex<double>> unit(n);
    for (size_t j = 0; j < n; ++j)
        unit[j] = std::polar(1.0, sign * 2.0 * M_PI * static_cast<double>(j) / static_cast<double>(n));
    std::vector<std::complex<double>> out;
    for (size_t k : bins)
    {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += std::complex<double>(re[j], im[j]) * unit[(j * k) % n];
        out.push_back(sum);
    }
    return out;
}

// The bins checked against the direct DFT: all of them for small sizes, else a spread over the whole
// range (an odd step visits every residue of every pass's index arithmetic), keeping the work bounded.
std::vector<size_t> checkedBins(int n)
{
    const int count = std::min(n, std::max(16, (1 << 18) / n));
    const size_t step = count == n ? 1 : (static_cast<size_t>(n / count) | 1u);
    std::vector<size_t> bins;
    for (int i = 0; i < count; ++i)
        bins.push_back((static_cast<size_t>(i) * step) % static_cast<size_t>(n));
    return bins;
}

std::string sizeName(const testing::TestParamInfo<int>& info)
{
    std::string name = "N";
    name += std::to_string(1 << info.param);
    return name;
}

// log2 of the size: the stretcher uses 64 to 262144 (8 x hop), and the smallest sizes have the fewest
// passes.
class FftAgainstDft : public testing::TestWithParam<int>
{
};

class FftRoundTrip : public testing::TestWithParam<int>
{
};

TEST_P(FftAgainstDft, ForwardAndInverseMatchADirectDft)
{
    const int log2Size = GetParam();
    const Fft fft(log2Size);
    const int n = fft.size();
    ASSERT_EQ(n, 1 << log2Size);
    for (int sign : {-1, 1})
    {
        Buffers b(n);
        fillRandom(b, static_cast<unsigned>(log2Size * 2 + (sign > 0)));
        const std::vector<float> re = b.re, im = b.im;
        if (sign < 0)
            fft.forward(b.re.data(), b.im.data(), b.workRe.data(), b.workIm.data());
        else
            fft.inverse(b.re.data(), b.im.data(), b.workRe.data(), b.workIm.data());
        // Random input of unit amplitude: the spectrum's values are about sqrt(N); allow float rounding
        // growing with the number of passes.
        const std::vector<size_t> bins = checkedBins(n);
        const auto expected = directDft(re, im, bins, sign);
        double worst = 0.0;
        for (size_t i = 0; i < bins.size(); ++i)
            worst =
                std::max(worst, std::abs(expected[i] - std::complex<double>(b.re[bins[i]], b.im[bins[i]])));
        EXPECT_LT(worst / std::sqrt(static_cast<double>(n)), 1e-6) << "sign " << sign;
    }
}

TEST_P(FftRoundTrip, ForwardThenInverseGivesNTimesTheInput)
{
    const Fft fft(GetParam());
    const int n = fft.size();
    Buffers b(n);
    fillRandom(b, 7u);
    const std::vector<float> re = b.re, im = b.im;
    fft.forward(b.re.data(), b.im.data(), b.workRe.data(), b.workIm.data());
    fft.inverse(b.re.data(), b.im.data(), b.workRe.data(), b.workIm.data());
    float worst = 0.0f;
    for (size_t i = 0; i < re.size(); ++i)
        worst = std::max({worst, std::abs(b.re[i] / static_cast<float>(n) - re[i]),
                          std::abs(b.im[i] / static_cast<float>(n) - im[i])});
    EXPECT_LT(worst, 2e-6f);
}

// The direct DFT up to 32768 (a stretcher at 192 kHz), the round trip at every size.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftAgainstDft, testing::Range(4, 16), sizeName);
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftRoundTrip, testing::Range(4, 19), sizeName);

TEST(FftTones, APureToneLandsInItsBinAlone)
{
    const Fft fft(12);
    const int n = fft.size();
    for (int bin : {0, 1, 511, 2048, 4095})
    {
        Buffers b(n);
        for (int j = 0; j < n; ++j)
        {
            const double phase = 2.0 * M_PI * static_cast<double>((static_cast<long long>(bin) * j) % n) / n;
            b.re[static_cast<size_t>(j)] = static_cast<float>(std::cos(phase));
            b.im[static_cast<size_t>(j)] = static_cast<float>(std::sin(phase));
        }
        fft.forward(b.re.data(), b.im.data(), b.workRe.data(), b.workIm.data());
        for (int k = 0; k < n; ++k)
        {
            const float wantRe = k == bin ? static_cast<float>(n) : 0.0f;
            ASSERT_NEAR(b.re[static_cast<size_t>(k)], wantRe, 2e-3f) << "bin " << bin << ", k " << k;
            ASSERT_NEAR(b.im[static_cast<size_t>(k)], 0.0f, 2e-3f) << "bin " << bin << ", k " << k;
        }
    }
}

TEST(FftCreate, RejectsSizesOutOfRange)
{
    EXPECT_THROW(Fft(Fft::minLog2Size - 1), std::invalid_argument);
    EXPECT_THROW(Fft(Fft::maxLog2Size + 1), std::invalid_argument);
}

} // namespace
