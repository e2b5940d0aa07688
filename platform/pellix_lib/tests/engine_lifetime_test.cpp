// The engine built into the test program (the library hides it): its threads against
// its own destruction.

#include "pellix_lib/sim_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pellix_sim;

// Unloading the library destroys the engine; a scan reporting with no pause must not
// post to a worker that is already gone.
TEST(EngineLifetime, DestroyedWhileScanningWithoutPause)
{
    const std::string config = R"({"timing": {"scanIntervalMs": 0, "linkStepMs": 0},
        "gateways": [{"macAddress": "C0:FF:EE:00:00:01", "name": "gw"}]})";
    for (int round = 0; round < 100; ++round) {
        Engine engine(config, "test");
        engine.scan();
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
    }
}

TEST(EngineLifetime, ConfigurationIsPassedIn)
{
    Engine configured(R"({"gateways": [{"macAddress": "C0:FF:EE:00:00:09", "name": "gw", "password": "1357"}]})", "test");
    std::lock_guard lock(configured.mutex());
    EXPECT_NE(configured.gateway("C0:FF:EE:00:00:09"), nullptr);
}
