#pragma once
// AddHighlightButton: "Add Highlight", shared by the inspector and the clip
// page's highlight rows. Not compact, it carries the Shift+Ctrl+H shortcut;
// `first` shows the note for a clip without highlights below it.
//
// GUI thread only.
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace frondel {

class AddHighlightButton final : public QWidget
{
    Q_OBJECT

public:
    AddHighlightButton(bool compact, std::function<void()> add, QWidget *parent = nullptr);

    void setFirst(bool first);
    QPushButton *button() const { return m_button; }
    QLabel *note() const { return m_note; }

private:
    QPushButton *m_button = nullptr;
    QLabel *m_note = nullptr;
};

} // namespace frondel
