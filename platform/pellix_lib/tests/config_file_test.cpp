#include "pellix_lib/pellix_application_interface.h"
#include "pellix_lib/pellix_simulation.h"

#include <gtest/gtest.h>

// The process was started with PELLIX_SIM_CONFIG naming the example file: the library
// read it at first use.
TEST(SimulationConfigFile, TheFileNamedInTheEnvironmentIsLoadedAtFirstUse)
{
    auto &sim = PellixSimulation::instance();
    EXPECT_EQ(sim.gatewayPassword("C0:FF:EE:00:00:01"), std::optional<std::string>("2468"));
    EXPECT_TRUE(sim.gatewayFile("C0:FF:EE:00:00:01", "/loggerData/History.log").has_value());
    EXPECT_EQ(sim.sensorRegister("C0:FF:EE:00:00:01", 17), 340);
    EXPECT_FALSE(sim.gatewayPassword("C0:FF:EE:00:00:02").has_value());

    std::string error;
    EXPECT_FALSE(sim.loadConfigFile("/nonexistent/gateways.json", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(sim.loadConfigJson(R"({"gateways":[{"name":"no address"}]})", &error));
}
