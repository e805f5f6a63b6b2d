#pragma once
// Where the contact label leads: the web page a packager chose when building
// Vornic, or else the guide installed with it (how to use Vornic, how to report
// a problem), so that a click always opens something that exists.
#include <QString>
#include <QUrl>

namespace vornic::app {

// The guide's place relative to the program's folder, once installed.
QString installedGuideRelativePath();

// `configuredAddress` is the packager's web address ("" for none);
// `programDir` the folder the running program was started from.
QUrl contactPageUrl(const QString& configuredAddress, const QString& programDir);

// The same for this build and this running program.
QUrl contactPageUrl();

}  // namespace vornic::app
