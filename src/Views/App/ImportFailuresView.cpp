/*
 * Fills and paints a modal-sized sheet of import errors. setFailures() copies the failures,
 * derives the title from their number and rebuilds the item model, storing the error text in
 * kMessageRole beside the display text. The list view then hands the items to FailureDelegate,
 * which measures a row in sizeHint() and draws it in paint(). Those two must agree on fonts,
 * margins and gaps, or messages are cut off or rows gape.
 */
#include "Views/App/ImportFailuresView.h"

#include "Views/Common/SymbolIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace frondel {

namespace {

// Set by setFailures() and read by the delegate. It lies above Qt::UserRole, so it can't collide
// with the roles Qt itself uses.
constexpr int kMessageRole = Qt::UserRole + 1;

// Two lines per failure: the file name in bold, the message below in the
// smaller secondary style, 2 points of padding above and below.
class FailureDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The painter is shared with the rest of the view, so its font and pen are saved first and
    // restored at the end.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect.adjusted(4, 2, -4, -2);
        QFont name = option.font;
        name.setBold(true);
        QFont caption = option.font;
        // Scales with the view's font instead of fixing a size: a 13-point font gives a 10-point
        // caption. sizeHint() repeats the formula.
        caption.setPointSizeF(option.font.pointSizeF() * 10.0 / 13.0);
        const QFontMetrics nameMetrics(name);
        painter->setFont(name);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(QRect(r.left(), r.top(), r.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, r.width()));
        painter->setFont(caption);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(r.left(), r.top() + nameMetrics.height() + 2, r.width(), r.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(kMessageRole).toString());
        painter->restore();
    }

    // Row height is the bold line, the 2-point gap, the wrapped message and 4 for the padding that
    // paint() takes off. Wrapping is measured at no less than 360 - 8 = 352 points, the 8 being
    // paint()'s left and right insets, so an empty or narrow rect still gives a sensible height.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QFont name = option.font;
        name.setBold(true);
        QFont caption = option.font;
        caption.setPointSizeF(option.font.pointSizeF() * 10.0 / 13.0);
        const int width = qMax(option.rect.width(), 360) - 8;
        const QRect message = QFontMetrics(caption).boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap,
                                                                 index.data(kMessageRole).toString());
        return QSize(width, QFontMetrics(name).height() + 2 + message.height() + 4);
    }
};

} // namespace

ImportFailuresView::ImportFailuresView(QWidget *parent) : QDialog(parent)
{
    setFixedSize(420, 320);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::icon(SymbolIcons::Symbol::WarningTriangle, palette().color(QPalette::WindowText))
                        .pixmap(18, 18));
    m_title = new QLabel(this);
    QFont headline = font();
    headline.setBold(true);
    m_title->setFont(headline);
    titleRow->addWidget(icon);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);

    m_model = new QStandardItemModel(this);
    auto *list = new QListView(this);
    list->setModel(m_model);
    // A view doesn't own its delegate, so the list is made its parent to have it deleted along
    // with the list.
    list->setItemDelegate(new FailureDelegate(list));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setMinimumHeight(160);
    list->setWordWrap(true);
    column->addWidget(list, 1);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    column->addWidget(buttons);
    // The button's AcceptRole makes the box emit accepted(); accept() then closes the dialog,
    // which emits finished().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // OK, Escape and closing the sheet all end here.
    connect(this, &QDialog::finished, this, &ImportFailuresView::dismissed);
}

QString ImportFailuresView::titleFor(qsizetype count)
{
    // Only exactly 1 is singular, so 0 reads "0 files failed to import".
    return QString::number(count) + QStringLiteral(" file") + (count == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" failed to import");
}

QString ImportFailuresView::title() const { return m_title->text(); }

void ImportFailuresView::setFailures(const QList<LibraryStore::ImportFailure> &failures)
{
    m_failures = failures;
    m_title->setText(titleFor(failures.size()));
    // Old rows go first, so a second call replaces the list instead of adding to it. An empty list
    // leaves no rows.
    m_model->clear();
    for (const LibraryStore::ImportFailure &failure : failures) {
        auto *item = new QStandardItem(failure.filename);
        item->setData(failure.message, kMessageRole);
        item->setToolTip(failure.message);
        m_model->appendRow(item);
    }
}

} // namespace frondel
