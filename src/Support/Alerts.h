#pragma once
// The alert seam: every alert, confirmation and question of the application
// runs through Alerts::shared(), so tests install a fake that records what
// was asked and answers at once.
//
// An alert has a title (title case for an error, a question in sentence case
// for a confirmation), a message and its buttons in order. One button may
// have the Cancel role: Escape and closing the alert choose it. A
// Destructive button is drawn as such.
//
// The application installs the widget implementation (src/Views) before its
// first window. Until one is installed, shared() answers every alert with
// its Cancel button.
//
// GUI thread only. run() is modal for `window`: it returns the choice.
#include <QList>
#include <QObject>
#include <QString>

namespace frondel {

class Alerts
{
public:
    enum class Role {
        Default,     // an ordinary button; the first one is the default (Return)
        Cancel,      // chosen by Escape and by closing the alert
        Destructive, // an ordinary button drawn as destructive
    };

    // How the alert is drawn: an error or notice, or a question before an
    // action.
    enum class Style { Notice, Confirmation };

    struct Button
    {
        QString title;
        Role role = Role::Default;
    };

    struct Alert
    {
        QString title;
        QString message;
        QList<Button> buttons;
        Style style = Style::Notice;
        // The title of a checkbox shown below the message ("Don't ask
        // again"); empty for none. Its state comes back from ask().
        QString checkbox;

        // The index of the Cancel button, or -1 when there is none.
        int cancelIndex() const;
    };

    struct Answer
    {
        int button = -1;      // as run() answers
        bool checked = false; // the checkbox's state when the alert closed
    };

    virtual ~Alerts() = default;

    // Shows `alert` modally over `window` (the top-level widget it belongs
    // to, or nullptr) and returns the index of the chosen button. Any other
    // dismissal answers cancelIndex() (so -1 for an alert without a Cancel
    // button).
    virtual int run(const Alert &alert, QObject *window) = 0;
    // The same, with the state of the alert's checkbox. The default asks
    // run() and reports the checkbox as not ticked.
    virtual Answer ask(const Alert &alert, QObject *window);

    // The installed alerts, or the stand-in that always cancels.
    static Alerts &shared();
    // Installs `alerts` (not owned; nullptr restores the stand-in).
    static void install(Alerts *alerts);
};

} // namespace frondel
