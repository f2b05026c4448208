#pragma once
// EditSession: what a page window holds while its clip is in edit mode: the
// draft of the clip's pending edits and, once the clip editor is attached,
// its trim controller (held weakly: absent until attached and again once
// the editor is gone).
//
// GUI thread only.
#include "Playback/TrimController.h"
#include "Store/PropertyDraft.h"

#include <QObject>
#include <QPointer>

namespace frondel {

class EditSession final : public QObject
{
    Q_OBJECT

public:
    // The session owns `draft` (made its child); absent when the page had no
    // clip entry when editing began.
    EditSession(PropertyDraft *draft, TrimController *trim, QObject *parent = nullptr);
    ~EditSession() override;

    PropertyDraft *draft() const { return m_draft; }
    TrimController *trim() const { return m_trim.data(); }
    // Attaches the clip editor's controller (a page entering edit mode
    // again with a session that lacks one).
    void setTrim(TrimController *trim);

signals:
    void trimChanged();

private:
    PropertyDraft *const m_draft; // child, or nullptr
    QPointer<TrimController> m_trim;
};

} // namespace frondel
