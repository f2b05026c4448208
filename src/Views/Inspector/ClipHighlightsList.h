#pragma once
// ClipHighlightsList: the "Highlights" section of the single-clip
// inspector. Outside editing it lists the clip's stored highlights, each
// dragged out as a movie file through HighlightDrag (a press starts its
// render, a drag hands out the file); while the window's edit
// session has a live trim controller it lists that controller's pending
// highlights instead, each with a remove button, following its changes.
// Under the rows: the "Add Highlight" button while an edit session exists
// (with its first-use hint when there is no highlight), else the hint "No
// highlights yet. …" when the clip has none.
//
// Rows are drawn against the clip's duration, at least 1 second (an
// unknown or non-finite duration included).
//
// GUI thread only. The browser state (and its store) must outlive the list.
#include "Models/LibraryEntry.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace frondel {

class AddHighlightButton;
class BrowserState;
class HighlightListRow;
class TrimController;

class ClipHighlightsList final : public QWidget
{
    Q_OBJECT

public:
    static QString emptyHint();

    ClipHighlightsList(BrowserState &browser, QWidget *parent = nullptr);
    void setEntry(const LibraryEntry &entry);

    QList<HighlightListRow *> rows() const { return m_rows; }
    AddHighlightButton *addButton() const { return m_add; }
    QLabel *hint() const { return m_hint; }
    bool isEditing() const;

private:
    void watchSession();
    void rebuild();

    BrowserState &m_browser;
    LibraryEntry m_entry;
    QPointer<TrimController> m_trim;
    QList<QMetaObject::Connection> m_trimConnections;
    QMetaObject::Connection m_sessionConnection;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<HighlightListRow *> m_rows;
    AddHighlightButton *m_add = nullptr;
    QLabel *m_hint = nullptr;
};

} // namespace frondel
