/*
 * Watches the application's events for dialogs being shown or hidden and lays a dark child widget
 * over the window beneath a sheet. A show leads through isSheet() to shadeUnder(), which creates
 * the window's shade or joins the existing one. A hide or a destruction leads to release(), which
 * deletes the shade along with its last sheet.
 */
#include "Views/App/SheetShade.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QSet>

namespace frondel::SheetShade {
namespace {

const char *const kShadeName = "sheetShade";

class Shade final : public QWidget
{
public:
    explicit Shade(QWidget *window) : QWidget(window)
    {
        setObjectName(QString::fromLatin1(kShadeName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
        window->installEventFilter(this);
        show();
        raise();
    }

    QSet<const QObject *> sheets; // shown over the window now

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 64));
    }

    // A child added later stacks above its siblings, so the shade has to be raised again to cover
    // it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's size, and whatever it raised over the shade.
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            setGeometry(parentWidget()->rect()), raise();
        return QWidget::eventFilter(watched, event);
    }
};

class Filter final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && isSheet(dialog))
                shadeUnder(dialog);
            break;
        case QEvent::Hide:
            // Hide events of all kinds of objects arrive here; release() returns at once for one
            // that is not a registered sheet.
            release(watched);
            break;
        default:
            break;
        }
        return false;
    }

private:
    static bool isSheet(const QDialog *dialog)
    {
        // The parent is required because shadeUnder() dereferences it to find the window.
        return dialog->isWindow() && dialog->windowModality() == Qt::WindowModal && dialog->parentWidget();
    }

    void shadeUnder(QDialog *dialog)
    {
        QWidget *window = dialog->parentWidget()->window();
        if (!window || window == dialog)
            return;
        release(dialog); // a sheet shown again over another window
        // The lookup inserts a null pointer for a window without an entry, and an entry whose
        // shade was destroyed is null as well; both get a new shade.
        QPointer<Shade> &shade = m_shades[window];
        if (!shade)
            shade = new Shade(window);
        shade->sheets.insert(dialog);
        // A dialog can be shown many times, but is connected only once. When destroyed fires, its
        // pointer serves merely as a key.
        if (!m_watched.contains(dialog)) {
            m_watched.insert(dialog);
            connect(dialog, &QObject::destroyed, this, [this, dialog]() {
                m_watched.remove(dialog);
                release(dialog);
            });
        }
        m_windowOf.insert(dialog, window);
    }

    void release(QObject *sheet)
    {
        const auto found = m_windowOf.constFind(sheet);
        if (found == m_windowOf.constEnd())
            return;
        QWidget *window = found.value();
        m_windowOf.erase(found);
        const auto shadeAt = m_shades.find(window);
        if (shadeAt == m_shades.end())
            return;
        Shade *shade = shadeAt.value();
        if (!shade) { // the window went first, and its shade with it
            m_shades.erase(shadeAt);
            return;
        }
        shade->sheets.remove(sheet);
        // With two sheets over a window, hiding one leaves the shade in place; hiding the other
        // empties the set and deletes it.
        if (shade->sheets.isEmpty()) {
            m_shades.erase(shadeAt);
            delete shade;
        }
    }

    QHash<QWidget *, QPointer<Shade>> m_shades;
    QHash<const QObject *, QWidget *> m_windowOf;
    QSet<const QObject *> m_watched; // sheets whose destruction releases them
};

QPointer<Filter> g_filter;

} // namespace

void install()
{
    if (g_filter)
        return;
    g_filter = new Filter(qApp);
    qApp->installEventFilter(g_filter);
}

QWidget *shadeOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    // Only direct children count, so the shade of a dialog nested under this window is not
    // mistaken for its own.
    return window->findChild<QWidget *>(QString::fromLatin1(kShadeName), Qt::FindDirectChildrenOnly);
}

} // namespace frondel::SheetShade
