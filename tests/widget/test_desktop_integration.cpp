// What ties the window to the desktop: the page that the contact label opens and
// the icon that the window shows beside the menu entry's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <QtTest/QTest>

#include "app/documentation.h"
#include "app/icon.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

// A place laid out like an install prefix (bin/, share/...) and a build folder.
class ContactPage : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString programDir() const { return root.filePath(QStringLiteral("bin")); }
  QString installedGuide() const {
    return QDir::cleanPath(QDir(programDir()).filePath(app::installedGuideRelativePath()));
  }
  QString buildGuide() const { return QDir(programDir()).filePath(QStringLiteral("guide/index.html")); }
  static void create(const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html></html>");
  }
};

TEST_F(ContactPage, OpensTheConfiguredAddressOrElseTheGuideThatExists) {
  ASSERT_TRUE(root.isValid());
  ASSERT_TRUE(QDir().mkpath(programDir()));
  // The guide is installed outside the program's own folder.
  EXPECT_FALSE(installedGuide().startsWith(programDir() + QLatin1Char('/')));

  struct Case {
    const char* name;
    QString address;
    bool installed, besideProgram;
    QUrl expected;
  };
  const QUrl web(QStringLiteral("https://vornic.example.net/help"));
  const std::vector<Case> cases{
      {"an address wins over an installed guide", web.toString(), true, false, web},
      {"an address given with blanks around it", QStringLiteral("  https://vornic.example.net/help "),
       false, false, web},
      {"no address: the installed guide", QString(), true, false, QUrl::fromLocalFile(installedGuide())},
      {"blanks only count as no address", QStringLiteral("   "), true, false,
       QUrl::fromLocalFile(installedGuide())},
      {"run from the build folder", QString(), false, true, QUrl::fromLocalFile(buildGuide())},
      {"both: the installed one", QString(), true, true, QUrl::fromLocalFile(installedGuide())},
      {"neither: where it should be installed", QString(), false, false,
       QUrl::fromLocalFile(installedGuide())},
  };
  for (const Case& c : cases) {
    QFile::remove(installedGuide());
    QFile::remove(buildGuide());
    if (c.installed) create(installedGuide());
    if (c.besideProgram) create(buildGuide());
    EXPECT_EQ(app::contactPageUrl(c.address, programDir()), c.expected) << c.name;
  }
}

class WindowIcon : public FormTest {};

TEST_F(WindowIcon, IsTheMenuEntrysIconAtEverySize) {
  load();
  const QIcon icon = form->windowIcon();
  const QStringList sizes = QStringLiteral(VORNIC_ICON_SIZES).split(QLatin1Char(','));
  ASSERT_FALSE(sizes.isEmpty());
  EXPECT_EQ(icon.availableSizes().size(), sizes.size());
  for (const QString& size : sizes) {
    const int px = size.toInt();
    // The PNG that is installed for the menu entry at that size.
    const QImage menu(QStringLiteral(VORNIC_ICON_DIR "/%1.png").arg(size));
    ASSERT_EQ(menu.size(), QSize(px, px)) << size.toStdString();
    const QImage window = icon.pixmap(QSize(px, px)).toImage();
    EXPECT_EQ(window.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              menu.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << size.toStdString() << " px";
  }
}

// Per channel, 0..255: how far apart two pictures of one size are on average.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
             std::abs(qAlpha(p) - qAlpha(q));
    }
  }
  return sum / (4.0 * x.width() * x.height());
}

// Whatever the PNGs hold, the window's icon is one picture at every size, and
// none of the sizes is empty or blank: each, drawn for its size, is close to
// the largest scaled down to it, and partly opaque.
TEST_F(WindowIcon, IsOnePictureAtEverySizeAndNoneIsBlank) {
  load();
  const QIcon icon = form->windowIcon();
  const QImage largest = icon.pixmap(QSize(256, 256)).toImage();
  ASSERT_EQ(largest.size(), QSize(256, 256));
  for (const QString& size : QStringLiteral(VORNIC_ICON_SIZES).split(QLatin1Char(','))) {
    const int px = size.toInt();
    SCOPED_TRACE(size.toStdString() + " px");
    ASSERT_TRUE(icon.availableSizes().contains(QSize(px, px)));
    const QImage drawn = icon.pixmap(QSize(px, px)).toImage();
    ASSERT_EQ(drawn.size(), QSize(px, px));
    int opaque = 0;
    for (int row = 0; row < px; ++row) {
      for (int col = 0; col < px; ++col) opaque += qAlpha(drawn.pixel(col, row)) > 128;
    }
    // The pad fills much of its square and leaves its corners clear.
    EXPECT_GT(opaque, px * px / 4);
    EXPECT_LT(opaque, px * px);
    // Drawn apart, the sizes differ in their edges only (a few levels at 16 px);
    // a blank square is some 64 levels from the picture.
    const QImage scaled = largest.scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(drawn, scaled), 8.0);
  }
}

}  // namespace
}  // namespace vornic::testing
