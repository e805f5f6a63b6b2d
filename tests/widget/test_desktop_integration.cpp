// What ties the window to the desktop: the page that the contact label opens and
// the icon that the window shows beside the menu entry's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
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

}  // namespace
}  // namespace vornic::testing
