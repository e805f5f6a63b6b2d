// One QApplication for every test of a binary: widget tests run on the offscreen
// platform, e2e tests on the X server named by DISPLAY.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
  }
  if (::testing::GTEST_FLAG(list_tests)) listing = true;
  std::unique_ptr<QApplication> app;
  if (!listing) {
#ifdef VORNIC_TEST_NEEDS_DISPLAY
    if (!std::getenv("DISPLAY")) {
      std::fprintf(stderr, "end-to-end tests need an X server: set DISPLAY (see README)\n");
      return 1;
    }
#else
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
