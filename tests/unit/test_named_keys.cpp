// Every key name the parser accepts is a key both backends can send, and the
// numbers the table holds for it are the ones X and the kernel give those names.
#include <gtest/gtest.h>

#include <libevdev/libevdev.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

#include "platform/input/keystring.h"
#include "platform/input/named_keys.h"
#include "platform/input/uinput/typing_plan.h"
#include "platform/input/xtest/typing_steps.h"

namespace vornic::platform {
namespace {

TEST(NamedKeys, EveryNameTheParserAcceptsHasAnXTestKeysymAndAUinputCode) {
  for (const NamedKeyRow& row : kNamedKeys) {
    for (const std::string_view spelling : row.spellings) {
      if (spelling.empty()) continue;
      const std::string keys = "{" + std::string(spelling) + "}";
      const auto actions = parseKeyString(keys);
      ASSERT_TRUE(actions && actions->size() == 1) << keys;
      const NamedKey key = actions->front().key;
      EXPECT_EQ(key, row.key) << keys;

      const auto keysym = keysymOfNamedKey(key);
      EXPECT_NE(keysym, 0u) << keys << " has no keysym";
      EXPECT_EQ(keysym, xkb_keysym_from_name(std::string(row.keysymName).c_str(), XKB_KEYSYM_NO_FLAGS))
          << keys << " is not sent as " << row.keysymName;

      const auto code = evdevCodeOfNamedKey(key);
      EXPECT_NE(code, 0u) << keys << " has no key code";
      EXPECT_EQ(static_cast<int>(code), libevdev_event_code_from_name(EV_KEY, std::string(row.evdevName).c_str()))
          << keys << " is not sent as " << row.evdevName;
    }
  }
}

}  // namespace
}  // namespace vornic::platform
