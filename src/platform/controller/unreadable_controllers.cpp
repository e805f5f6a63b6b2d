/*
 * Lists the joystick nodes in the input directory that fail a trial open, each with the system's
 * error text. A js* node counts by its name alone, while an event* node must also be a character
 * device whose device manager record marks it as a joystick. A directory that cannot be opened
 * gives an empty list.
 */
#include "platform/controller/unreadable_controllers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace vornic::platform {

namespace {

// The device manager's record of a character device: "E:ID_INPUT_JOYSTICK=1"
// among its lines for a joystick.
bool markedAsJoystick(const std::string& udevDataDir, dev_t device) {
  // Device 13:65 is looked up as c13:65. A record that does not open yields no lines, so such a
  // device counts as no joystick.
  std::ifstream record(udevDataDir + "/c" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::string line;
  while (std::getline(record, line)) {
    if (line == "E:ID_INPUT_JOYSTICK=1") return true;
  }
  return false;
}

}  // namespace

std::vector<UnreadableController> unreadableControllers(const std::string& inputDir, const std::string& udevDataDir) {
  std::vector<UnreadableController> found;
  DIR* dir = ::opendir(inputDir.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const bool joydev = name.rfind("js", 0) == 0;
    if (!joydev && name.rfind("event", 0) != 0) continue;
    const std::string node = inputDir + "/" + name;
    if (!joydev) {
      struct stat st {};
      if (::stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || !markedAsJoystick(udevDataDir, st.st_rdev)) continue;
    }
    // The open is only a probe, and O_NONBLOCK keeps it from waiting on the device. Any failure
    // lists the node, not just a refused permission.
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    found.push_back({node, std::strerror(errno)});
  }
  ::closedir(dir);
  // readdir promises no order. Paths compare as text, so js10 comes before js2.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.node < b.node; });
  return found;
}

}  // namespace vornic::platform
