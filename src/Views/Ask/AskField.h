#pragma once
// AskField: the pill at the top of the sidebar reading "Ask for clips" with
// the key hint; clicking it opens the Ask card for the window's browser
// (BrowserState::setShowAskBar(true)). Disabled while no library is open.
//
// Borrows the store and the browser, which outlive it. GUI thread only.
#include <QAbstractButton>

namespace frondel {

class BrowserState;
class LibraryStore;

class AskField final : public QAbstractButton
{
    Q_OBJECT

public:
    AskField(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // "Ctrl+K" as this desktop writes it.
    static QString keyText();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    LibraryStore &m_store;
};

} // namespace frondel
