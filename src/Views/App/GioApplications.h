#pragma once
// The applications that can open a file, through GIO's GAppInfo: the
// default one for the file's content type, all of them, and launching one
// with the file. GIO is included only in GioApplications.cpp (its headers
// use names that Qt's keyword macros redefine).
//
// A file goes to the application as one GFile, never through a shell.
// Failures (no such application, a launch that fails) are not reported.
// GUI thread only.
#include "Support/Desktop.h"

namespace frondel::GioApplications {

std::optional<Desktop::Application> defaultFor(const QString &path);
QList<Desktop::Application> allFor(const QString &path);
void launch(const QString &path, const QString &applicationID);
void openDefault(const QString &path);

} // namespace frondel::GioApplications
