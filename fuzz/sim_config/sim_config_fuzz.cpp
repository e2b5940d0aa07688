// The simulated gateway library's configuration text, as a user's PELLIX_SIM_CONFIG file
// gives it. Properties: a text is taken or refused with a reason, never both, and the same
// text gives the same verdict twice.

#include "pellix_lib/pellix_simulation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    PellixSimulation &sim = PellixSimulation::instance();
    std::string first;
    std::string second;
    const bool taken = sim.loadConfigJson(text, &first);
    const bool again = sim.loadConfigJson(text, &second);
    if (taken != again || taken != first.empty() || first != second) {
        std::fprintf(stderr, "property broken: verdicts differ (%d/%d: %s / %s)\n", taken, again, first.c_str(),
                     second.c_str());
        std::abort();
    }
    return 0;
}
