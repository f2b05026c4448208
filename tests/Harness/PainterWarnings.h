#pragma once
// Qt's painter warnings fail the test that is running.
//
// Qt reports painting gone wrong (a second painter on one device, a painter
// used after its begin() failed, a recursive repaint) only as a warning on
// the log, and the picture is then simply missing or half drawn. The test
// main installs a message handler that records every such warning, from
// whatever thread it comes, and a listener that fails the test during which
// they were recorded. Every other message goes on to the handler that was
// there before, untouched, so tests that expect other warnings are not
// disturbed.
#include <QString>
#include <QStringList>

namespace frondel::test::PainterWarnings {

// Whether `message` is one of Qt's painter warnings.
bool isPainterWarning(const QString &message);

// Installs the handler and the listener; once, from the test main, after
// gtest is initialised.
void install();

// The painter warnings recorded since the running test started, which are
// then forgotten: a test that provokes one on purpose takes it, and passes.
QStringList take();

// After the last test: prints what was recorded since it ended and says
// whether there was any, so the test program can fail.
bool reportLeftovers();

} // namespace frondel::test::PainterWarnings
