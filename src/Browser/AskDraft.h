#pragma once
// AskDraft: the sentence being typed into a browser window's Ask card. One
// per BrowserState for its whole life (BrowserState::askDraft()); only its
// text changes, so a card made anew on each opening finds the text again.
//
// GUI thread only.
#include <QObject>
#include <QString>

namespace frondel {

class AskDraft final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged();
    }

signals:
    void textChanged();

private:
    QString m_text;
};

} // namespace frondel
