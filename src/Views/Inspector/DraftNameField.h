#pragma once
// DraftNameField: the one-line "Clip name" field of a PropertyDraft. It
// shows the draft's pending name, or `base` when none; typing sets the
// pending name, and typing back exactly `base` clears it (no change).
// Nothing is written to the library here. Return and Escape act only on the
// field (Return drops nothing and is consumed; Escape drops the focus), so
// they never reach a dialog's buttons.
//
// GUI thread only. The draft must outlive the field.
#include <QLineEdit>
#include <QPointer>

namespace frondel {

class PropertyDraft;

class DraftNameField final : public QLineEdit
{
    Q_OBJECT

public:
    DraftNameField(PropertyDraft &draft, const QString &base, const QString &prompt, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showDraft();

    QPointer<PropertyDraft> m_draft;
    const QString m_base;
};

} // namespace frondel
