// vornic --list-controllers: the list as the window fills it, with each
// controller's buttons, axes and node, and the ones that cannot be read.
#include <gtest/gtest.h>

#include <map>

#include "app/controller_listing.h"

namespace vornic::app {
namespace {

// Controllers by id, each with its node ("" for a virtual one).
class ListedControllers final : public platform::JoystickService {
 public:
  std::map<std::uint32_t, std::pair<platform::ControllerInfo, std::string>> plugged;
  platform::ReadStatus read(std::uint32_t, platform::ControllerReading&) override { return platform::ReadStatus::Failed; }
  std::optional<platform::ControllerInfo> info(std::uint32_t id) override {
    const auto it = plugged.find(id);
    if (it == plugged.end()) return std::nullopt;
    return it->second.first;
  }
  std::string devicePath(std::uint32_t id) override {
    const auto it = plugged.find(id);
    return it == plugged.end() ? std::string() : it->second.second;
  }
};

TEST(ControllerListing, NamesEachAsTheListDoesAndThoseThatCannotBeRead) {
  ListedControllers service;
  EXPECT_EQ(controllerListing(service, {}), "No controller is connected.\n");
  service.plugged[0] = {{"Pad One", 12, 6}, "/dev/input/event7"};
  service.plugged[1] = {{"Virtual", 16, 3}, ""};
  EXPECT_EQ(controllerListing(service, {{"/dev/input/js2", "Permission denied"}}),
            "0 Pad One: 12 buttons, 6 axes, read from /dev/input/event7\n"
            "1 Virtual: 16 buttons, 3 axes, read from no device node (a virtual controller)\n"
            "Plugged in, but this user cannot read them:\n"
            "  /dev/input/js2: Permission denied\n");
}

}  // namespace
}  // namespace vornic::app
