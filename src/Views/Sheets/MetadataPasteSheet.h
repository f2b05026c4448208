#pragma once
// MetadataPasteSheet: asks before a metadata paste overwrites what target
// clips already hold. Every field change of the request is a check box,
// all checked at first; "Paste" (Return) hands the checked change ids to
// the request, which writes only those, and closes the sheet; "Cancel"
// (Escape) closes it without writing. "Paste" is disabled while nothing is
// checked. Both ways out run `dismiss`, which clears the browser's pending
// paste.
//
// The window shows it window-modal, one sheet per request.
//
// GUI thread only.
#include "Store/MetadataPayload.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <functional>

class QCheckBox;
class QPushButton;
class QScrollArea;

namespace frondel {

class MetadataPasteSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kMaximumListHeight = 280;
    // A value cut to two lines shows the head of its whole text, up to this
    // many letters, as its tooltip.
    static constexpr qsizetype kMostToolTipLetters = 1000;

    MetadataPasteSheet(MetadataPasteRequest request, std::function<void()> dismiss, QWidget *parent = nullptr);

    const MetadataPasteRequest &request() const { return m_request; }
    // The ids of the changes to write.
    const QSet<QString> &checked() const { return m_checked; }
    // A change's check box, both ways: whether it is checked, and checking
    // or unchecking it.
    bool isChecked(const QString &changeId) const { return m_checked.contains(changeId); }
    void setChecked(const QString &changeId, bool on);

    QCheckBox *checkBox(const QString &changeId) const { return m_boxes.value(changeId); }
    QPushButton *pasteButton() const { return m_paste; }
    QPushButton *cancelButton() const { return m_cancel; }
    QScrollArea *list() const { return m_list; }

    // Escape and the window's close: dismiss without writing.
    void reject() override;

private:
    void paste();
    void updatePasteButton();

    const MetadataPasteRequest m_request;
    const std::function<void()> m_dismiss;
    QSet<QString> m_checked;
    QHash<QString, QCheckBox *> m_boxes;
    QPushButton *m_paste = nullptr;
    QPushButton *m_cancel = nullptr;
    QScrollArea *m_list = nullptr;
    bool m_done = false;
};

} // namespace frondel
