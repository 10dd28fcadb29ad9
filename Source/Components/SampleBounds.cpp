#include "SampleBounds.h"

#include <array>

namespace
{
template <size_t N>
void storeInOrder(const std::array<ListenableAtomic<int>*, N>& fields, const std::array<int, N>& from,
                  const std::array<int, N>& to)
{
    for (size_t i = 0; i < N; ++i)
        if (to[i] < from[i])
            fields[i]->store(to[i]);
    for (size_t i = N; i-- > 0;)
        if (to[i] > from[i])
            fields[i]->store(to[i]);
}
} // namespace

void storeChanges(PluginParameters::State& state, const SampleBounds& from, const SampleBounds& to)
{
    storeInOrder<2>({&state.viewStart, &state.viewEnd}, {from.viewStart, from.viewEnd},
                    {to.viewStart, to.viewEnd});
    storeInOrder<4>({&state.loopStart, &state.sampleStart, &state.sampleEnd, &state.loopEnd},
                    {from.loopStart, from.sampleStart, from.sampleEnd, from.loopEnd},
                    {to.loopStart, to.sampleStart, to.sampleEnd, to.loopEnd});
}
