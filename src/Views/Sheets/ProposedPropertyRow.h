#pragma once
// ProposedPropertyRow: one editable property card of the New Library
// sheet's draft list: Keep, name, type, Manual, the one-line meaning, the
// option of its type, and for the select types the tag chips, the add-tag
// field, the open tag card (name, meaning, colour, property, Remove), the
// manual hint and "Suggest more".
//
// The card edits its property through the model (NewLibraryModel) and asks
// the model for everything that concerns the list: moves (Alt+Up and
// Alt+Down in the name), moving a tag to another card, more tags, toasts.
//
// GUI thread only.
#include <QFrame>
#include <QPointer>
#include <QUuid>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace frondel {

class FlowLayout;
class NewLibraryModel;
struct ProposedProperty;

class ProposedPropertyRow final : public QFrame
{
    Q_OBJECT

public:
    ProposedPropertyRow(NewLibraryModel &model, const QUuid &cardID, QWidget *parent = nullptr);

    const QUuid &cardID() const { return m_cardID; }
    const std::optional<QUuid> &selectedTag() const { return m_selectedTag; }
    // Opens (or closes, when it is open) the card of one tag.
    void selectTag(const QUuid &tagID);
    void focusName();

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addTagField() const { return m_addTag; }

    // Reads the property again into the controls (text being typed stays).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const ProposedProperty *card() const;
    void edit(const std::function<void(ProposedProperty &)> &change);
    void rebuildChips();
    void rebuildTagCard();
    void addTags();

    NewLibraryModel &m_model;
    const QUuid m_cardID;
    std::optional<QUuid> m_selectedTag;

    QCheckBox *m_keep = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_type = nullptr;
    QCheckBox *m_manual = nullptr;
    QLineEdit *m_description = nullptr;
    QWidget *m_optionRow = nullptr;
    QCheckBox *m_paragraph = nullptr;
    QComboBox *m_shape = nullptr;
    QLabel *m_optionText = nullptr;
    QWidget *m_chipArea = nullptr;
    FlowLayout *m_chips = nullptr;
    QLineEdit *m_addTag = nullptr;
    QWidget *m_tagCard = nullptr;
    QLabel *m_manualHint = nullptr;
    QWidget *m_suggestRow = nullptr;
    QPushButton *m_suggest = nullptr;
    QLabel *m_suggesting = nullptr;
};

} // namespace frondel
