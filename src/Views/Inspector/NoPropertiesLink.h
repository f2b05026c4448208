#pragma once
// NoPropertiesLink: the quiet line a read-only property panel shows when it
// has nothing to list: "No properties yet ·" and a link-style button that
// opens the settings window on its properties tab (the same action as the
// Library menu's "Manage Properties…").
//
// GUI thread only.
#include <QWidget>

class QPushButton;

namespace frondel {

class NoPropertiesLink final : public QWidget
{
    Q_OBJECT

public:
    explicit NoPropertiesLink(QWidget *parent = nullptr);
    QPushButton *button() const { return m_button; }

private:
    QPushButton *m_button = nullptr;
};

} // namespace frondel
