// The New Library sheet's drafting failure as the user meets it, through the
// application's own AI client: with no service set up the failure box says
// what to set; with a service that fails it asks to try again.
#include "Harness/AppTestFixture.h"
#include "Harness/FakeProxy.h"
#include "Support/Scheduler.h"
#include "Views/App/NewLibraryPresenter.h"
#include "Views/Sheets/NewLibrarySheet.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace frondel::test {
namespace {

using namespace std::chrono_literals;
using PhaseKind = NewLibraryModel::Phase::Kind;

class NewLibrarySheetTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Scheduler::install(&clock);
    }
    void TearDown() override
    {
        Scheduler::install(nullptr);
        AppFixture::TearDown();
    }

    // File > New Library… over the first window, as the shell asks for it.
    NewLibrarySheet *openSheet()
    {
        openWindow();
        store->setNewLibraryRequest(LibraryStore::NewLibraryRequest{
            QUuid::createUuid(), makeTempDir(QStringLiteral("libraries")) + QStringLiteral("/Gym")});
        settle();
        return windows->newLibraryPresenter()->sheet();
    }

    // Lets the client's requests and its waits between tries run out.
    bool failed(NewLibrarySheet &sheet)
    {
        return waitUntil([&] {
            clock.advance(1s);
            return sheet.model().phase().kind == PhaseKind::Failed;
        });
    }

    static QPushButton *footerButton(const NewLibrarySheet &sheet, const char *name)
    {
        return sheet.findChild<QPushButton *>(QLatin1String(name));
    }

    // The failure box's text as shown, and whether all of it fits.
    static QString failureShown(const NewLibrarySheet &sheet)
    {
        const QWidget *box = sheet.findChild<QWidget *>(QStringLiteral("failedBox"));
        if (!box || !box->isVisible())
            return QStringLiteral("(no failure box)");
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        const QLabel *text = labels.value(1); // under "Something went wrong."
        if (!text || labels.first()->text() != QStringLiteral("Something went wrong."))
            return QStringLiteral("(no failure text)");
        const QRect needed = text->fontMetrics().boundingRect(QRect(0, 0, text->contentsRect().width(), 10000),
                                                              Qt::TextWordWrap, text->text());
        if (text->contentsRect().height() < needed.height())
            return QStringLiteral("(cut) ") + text->text();
        return text->text();
    }

    ManualScheduler clock;
};

TEST_F(NewLibrarySheetTest, ADraftingFailureSaysWhatToSetOrToTryAgain)
{
    NewLibrarySheet *sheet = openSheet();
    ASSERT_TRUE(sheet);
    auto *about = sheet->findChild<QPlainTextEdit *>(QStringLiteral("about"));
    ASSERT_TRUE(about);
    about->setFocus();
    QTest::keyClicks(about, QStringLiteral("B-roll of my clients training at the gym"));
    settle();

    {
        // No service address and no credential on this machine.
        QuilletTestEnvironment nothingSet{QByteArray(), QByteArray()};
        QPushButton *go = footerButton(*sheet, "continueButton");
        ASSERT_TRUE(go);
        ASSERT_TRUE(go->isEnabled());
        QTest::mouseClick(go, Qt::LeftButton);
        ASSERT_TRUE(failed(*sheet));
        settle();
        EXPECT_EQ(failureShown(*sheet),
                  QStringLiteral(u"\u26A0 The properties couldn't be drafted. No Quillet address or credential is "
                                 u"set: put the service's https address in QUILLET_API, and the credential in "
                                 u"QUILLET_TOKEN or in the credentials file in Frondel's config folder."));
    }

    // A service that is set up but failing: waiting may mend it.
    FakeProxy proxy;
    QuilletTestEnvironment configured(proxy);
    proxy.on("POST", "/v1/ai/gateway/chat/completions",
             FakeProxy::Answer::json(500, QJsonObject{{"error", QStringLiteral("busy")}}));
    QPushButton *again = footerButton(*sheet, "tryAgainButton");
    ASSERT_TRUE(again);
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_EQ(sheet->model().phase().kind, PhaseKind::Generating);
    ASSERT_TRUE(failed(*sheet));
    settle();
    EXPECT_GE(proxy.count("POST", "/v1/ai/gateway/chat/completions"), 1);
    EXPECT_EQ(failureShown(*sheet),
              QStringLiteral(u"\u26A0 The properties couldn't be drafted. Try again in a moment."));
}

} // namespace
} // namespace frondel::test
