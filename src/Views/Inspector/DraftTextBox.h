#pragma once
// DraftTextBox: a titled multi-line editor for a PropertyDraft's
// description, 80 points high: the pending description when there is one,
// else `base`; typing back exactly `base` clears the pending value. The
// placeholder shows while the shown text is empty; the MIXED mark follows
// the title when the clips' descriptions differ. Escape only drops the
// focus (it never closes a dialog).
//
// GUI thread only. The draft must outlive the box.
#include <QPointer>
#include <QWidget>

class QPlainTextEdit;

namespace frondel {

class PropertyDraft;

class DraftTextBox final : public QWidget
{
    Q_OBJECT

public:
    DraftTextBox(PropertyDraft &draft, const QString &base, const QString &title,
                 const QString &placeholder = QString(), bool mixed = false, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showDraft();

    QPointer<PropertyDraft> m_draft;
    const QString m_base;
    QPlainTextEdit *m_editor = nullptr;
    bool m_updating = false;
};

} // namespace frondel
