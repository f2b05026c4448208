/*
 * Lays out a wide flat button beside a clear button and writes the filter's description into a
 * label inside the wide one. Clicks only call the browser; the text is rewritten when the browser
 * or the store signals a change, so both buttons leave the label alone. One refresh at the end of
 * the constructor supplies the first text.
 */
#include "Views/Browser/FilterSummaryView.h"

#include "Browser/BrowserState.h"
#include "Browser/FilterSummary.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/FilterGlyphs.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace frondel {

FilterSummaryView::FilterSummaryView(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("filterSummary"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);

    m_edit = new QPushButton(this);
    m_edit->setObjectName(QStringLiteral("editFilter"));
    m_edit->setFlat(true);
    m_edit->setToolTip(QStringLiteral("Edit the filter"));
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A push button cannot wrap its own text, so the mark and a wrapping label are laid out as
    // children on top of it.
    auto *content = new QHBoxLayout(m_edit);
    content->setContentsMargins(4, 2, 4, 2);
    content->setSpacing(6);
    auto *mark = new QLabel(m_edit);
    mark->setPixmap(FilterGlyphs::icon(FilterGlyphs::Glyph::Filter, TextStyle::secondary(palette())).pixmap(14, 14));
    // Lets clicks on the mark fall through to the button; the text label needs the same, or most
    // of the button's face would not react.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(mark, 0, Qt::AlignVCenter);
    m_text = new QLabel(m_edit);
    m_text->setObjectName(QStringLiteral("summaryText"));
    m_text->setFont(TextStyle::font(TextStyle::Style::Callout));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Two lines at most; the rest is cut.
    m_text->setMaximumHeight(QFontMetrics(m_text->font()).lineSpacing() * 2 + 2);
    content->addWidget(m_text, 1);
    row->addWidget(m_edit, 1);

    m_clear = new QPushButton(FilterGlyphs::icon(FilterGlyphs::Glyph::ClearCircle, TextStyle::secondary(palette())),
                              QStringLiteral("Clear filters"), this);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    m_clear->setFlat(true);
    m_clear->setToolTip(QStringLiteral("Remove every condition"));
    row->addWidget(m_clear, 0, Qt::AlignVCenter);

    connect(m_edit, &QPushButton::clicked, this, [this]() { m_browser.openFilterBuilder(); });
    connect(m_clear, &QPushButton::clicked, this, [this]() { m_browser.clearFilters(); });
    connect(&m_browser, &BrowserState::filtersChanged, this, &FilterSummaryView::refresh);
    // The description is built from the store as well as the predicate, so a catalog change can
    // alter it while the filter stays the same.
    connect(&m_store, &LibraryStore::catalogChanged, this, &FilterSummaryView::refresh);
    refresh();
}

QString FilterSummaryView::summaryText() const { return m_text->text(); }

void FilterSummaryView::refresh()
{
    const QString text = FilterSummary::text(m_browser.filters().predicate, m_store);
    m_text->setText(text);
    // The button has no text of its own, so without this a screen reader would have no summary to
    // read out.
    m_edit->setAccessibleName(QStringLiteral("Filter: ") + text);
    // A push button sizes itself by its own text and icon and ignores the layout inside it. The
    // minimum height makes room for the label; the 4 is the layout's top and bottom margin of 2
    // each.
    m_edit->setMinimumHeight(m_text->sizeHint().height() + 4);
}

} // namespace frondel
