#pragma once
// What the clip browser shows when its list is empty: a title with an
// image, a description and up to two buttons, chosen from the library's
// clip counts, the current sidebar row and its filter. emptyState() is the
// decision (pure, tested); BrowserPlaceholder is the widget that shows it and
// reports its buttons.
//
// GUI thread only (the widget).
#include "Models/ActiveFilters.h"
#include "Models/ClipStatus.h"
#include "Models/SidebarSelection.h"
#include "Views/Common/SymbolGlyphs.h"

#include <QHash>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QPushButton;

namespace frondel {

struct BrowserEmptyState
{
    enum class Action { Import, ShowInProgress, AskAgain, ClearFilter };
    struct Button
    {
        QString title;
        Action action;
        friend bool operator==(const Button &a, const Button &b) { return a.title == b.title && a.action == b.action; }
    };
    struct Inputs
    {
        qint64 clipCount = 0;          // clips in the library
        qint64 describedClipCount = 0; // clips with a description
        SidebarSelection selection;
        ActiveFilters filters;
        std::optional<QString> filterFromAsk; // the Ask question the filter came from
        QHash<ClipStatus, int> byStatus;      // the sidebar's counts per status
    };

    QString title;
    SymbolGlyphs::Symbol symbol = SymbolGlyphs::Symbol::FilmStack;
    QString description;
    QList<Button> buttons;

    static BrowserEmptyState of(const Inputs &inputs);
};

class BrowserPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit BrowserPlaceholder(QWidget *parent = nullptr);

    void setState(const BrowserEmptyState &state);
    const BrowserEmptyState &state() const { return m_state; }

signals:
    // "Import…", "Show In Progress", "Ask Again", "Clear Filter" were
    // pressed. Import also emits AppEvents::importFiles() itself.
    void actionTriggered(frondel::BrowserEmptyState::Action action);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BrowserEmptyState m_state;
    QLabel *m_title;
    QLabel *m_description;
    QWidget *m_buttonRow;
    QHBoxLayout *m_buttons;
    QWidget *m_symbolArea;
};

} // namespace frondel
