#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qolva {

enum class Counter { Incident, Photoelectric, Coherent, Incoherent, TransmittedPrimary };

// The counts a run shows; they accumulate over runs until the displays are reset.
struct RunCounters {
  std::uint64_t incident = 0;
  std::uint64_t photoelectric = 0;  // absorptions, and scattered photons stopped below 5 keV
  std::uint64_t coherent = 0;
  std::uint64_t incoherent = 0;
  std::uint64_t transmittedPrimary = 0;  // left the phantom without scattering

  // Adds one to a count and returns its new value.
  std::uint64_t increment(std::uint64_t RunCounters::*count) { return ++(this->*count); }

  // Adds the counts of other runs, counter by counter.
  void add(const RunCounters& other);
};

// One counter as every output names it: the count the history loop shows, the key of the JSON and
// of the CSV rows, the label of the text report, and where RunCounters keeps it.
struct CounterField {
  Counter counter;
  const char* key;
  const char* label;
  std::uint64_t RunCounters::*member;
};

// The five counters, in the order the simulation window shows them and every output lists them.
inline constexpr std::array<CounterField, 5> kCounterFields{{
    {Counter::Incident, "incident", "Incident photons", &RunCounters::incident},
    {Counter::Photoelectric, "photoelectric", "Photoelectric absorptions",
     &RunCounters::photoelectric},
    {Counter::Coherent, "coherent", "Coherent scatterings", &RunCounters::coherent},
    {Counter::Incoherent, "incoherent", "Incoherent scatterings", &RunCounters::incoherent},
    {Counter::TransmittedPrimary, "transmittedPrimary", "Transmitted primary photons",
     &RunCounters::transmittedPrimary},
}};

// The place of a counter in kCounterFields.
constexpr std::size_t counterIndex(Counter counter) {
  return static_cast<std::size_t>(counter);
}
static_assert([] {
  for (std::size_t i = 0; i < kCounterFields.size(); ++i) {
    if (counterIndex(kCounterFields[i].counter) != i) return false;
  }
  return true;
}());

inline void RunCounters::add(const RunCounters& other) {
  for (const CounterField& field : kCounterFields)
    this->*field.member += other.*field.member;
}

}  // namespace qolva
