// A later copy's arguments reach the running copy whole, however they are
// written; a copy that hands over none asks for the front alone, as before.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtTest/QTest>
#include <atomic>
#include <thread>

#include "app/single_instance.h"

namespace vornic::app {
namespace {

TEST(HandedOverArguments, ArriveWholeAndAnEmptyListAsksForTheFront) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString place = dir.filePath("vornic-xcb-_7.socket");
  const auto first = SingleInstance::claim(place).copy;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->listening());
  std::vector<QStringList> handed;
  int fronts = 0;
  QObject::connect(first.get(), &SingleInstance::argumentsHandedOver,
                   [&](const QStringList& arguments) { handed.push_back(arguments); });
  QObject::connect(first.get(), &SingleInstance::frontRequested, [&] { ++fronts; });

  const QStringList cases[] = {
      {"--key-list", "/home/u/my games/line\nbreak é.vrn", "--activate"},
      {},
      {QString(3000, u'x')},  // longer than one read of the socket
  };
  for (const QStringList& arguments : cases) {
    std::atomic<int> outcome{-1};  // 1: handed over (the later copy ends)
    std::thread second([&] {
      const SingleInstance::Claim claim = SingleInstance::claim(place, arguments);
      outcome = claim.copy == nullptr && claim.handedOver ? 1 : 0;
    });
    const bool answered = QTest::qWaitFor([&] { return outcome != -1; }, 10000);
    second.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(outcome, 1) << arguments.join(' ').toStdString();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 3; }));
  for (std::size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(handed[i], cases[i]) << "case " << i;
  EXPECT_EQ(fronts, 1) << "only the copy that handed nothing over asks for the front";
}

}  // namespace
}  // namespace vornic::app
