#pragma once
// ReadOnlyTextBlock: a titled text shown read-only, selectable and wrapping;
// "No description" in a quiet colour when the text is empty (a text of only
// spaces is shown as it is).
//
// GUI thread only.
#include <QWidget>

class QLabel;

namespace frondel {

class ReadOnlyTextBlock final : public QWidget
{
    Q_OBJECT

public:
    ReadOnlyTextBlock(const QString &title, const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text = nullptr;
};

} // namespace frondel
