#pragma once
// AIBox: the AI state of the clips an inspector shows. While a job waits or
// runs (whatever error an earlier one left) the working form: a clock or a
// spinner, "Pending"/"Waiting in the queue" or "Tagging with AI"/"Naming,
// describing and tagging the clip", and Cancel (takes the requests back).
// Otherwise, with an error, the failed form: "AI failed", the whole error
// (wrapped onto as many lines as it needs), Retry (AIDraftButton::request:
// asks first through the host's pending request when a clip holds
// something) and "Forget this" (clears each clip's error). With neither it
// is hidden and takes no room.
//
// GUI thread only. The store must outlive the box.
#include "Models/AIState.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace frondel {

class LibraryStore;
class MiniSpinner;

class AIBox final : public QWidget
{
    Q_OBJECT

public:
    enum class Form { None, Working, Failed };
    static Form form(std::optional<AIState> state, const std::optional<QString> &error);

    // `asking` sets the host's pending AI request (its confirmation asks).
    AIBox(LibraryStore &store, std::function<void(const QSet<QString> &)> asking, QWidget *parent = nullptr);

    void setState(const QSet<QString> &clipIDs, std::optional<AIState> state, const std::optional<QString> &error);
    Form currentForm() const { return m_form; }

    QLabel *title() const { return m_title; }
    QLabel *subtitle() const { return m_subtitle; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *retryButton() const { return m_retry; }
    QToolButton *forgetButton() const { return m_forget; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshEnabled();
    void fitSubtitle();

    LibraryStore &m_store;
    std::function<void(const QSet<QString> &)> m_asking;
    QSet<QString> m_clipIDs;
    Form m_form = Form::None;
    QLabel *m_clock = nullptr;
    QLabel *m_warning = nullptr;
    MiniSpinner *m_spinner = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_retry = nullptr;
    QToolButton *m_forget = nullptr;
};

} // namespace frondel
