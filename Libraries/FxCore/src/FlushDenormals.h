#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define FXCORE_HAS_MXCSR 1
#endif

namespace fxcore::detail
{

// Turns on flush-to-zero and denormals-are-zero for the current thread while in scope, so that decaying
// feedback loops never fall into slow denormal arithmetic. Restores the previous mode when it leaves.
class FlushDenormals
{
public:
    FlushDenormals() noexcept
    {
#if defined(FXCORE_HAS_MXCSR)
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u); // FTZ (bit 15) | DAZ (bit 6)
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        const std::uint64_t flushed = saved | (std::uint64_t{1} << 24); // FZ
        asm volatile("msr fpcr, %0" : : "r"(flushed));
#endif
    }

    ~FlushDenormals()
    {
#if defined(FXCORE_HAS_MXCSR)
        _mm_setcsr(saved);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
#if defined(FXCORE_HAS_MXCSR)
    unsigned int saved = 0;
#else
    std::uint64_t saved = 0;
#endif
};

} // namespace fxcore::detail
