/*
 * Every signal that can affect the line leads to the same refresh, which gathers the current state
 * into one set of inputs. RelevanceStatus turns these into the sentence and the choice between
 * spinner and mark; the widget only displays the answers. Nothing here shows or hides the footer
 * itself.
 */
#include "Views/Browser/RelevanceFooter.h"

#include "Browser/BrowserState.h"
#include "Browser/RelevanceStatus.h"
#include "Search/Embedding/EmbeddingIndexer.h"
#include "Store/LibraryStore.h"
#include "Views/Browser/FilterGlyphs.h"
#include "Views/Common/MiniSpinner.h"
#include "Views/Common/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace frondel {

RelevanceFooter::RelevanceFooter(LibraryStore &store, BrowserState &browser, QWidget *parent)
    : QWidget(parent), m_store(store), m_browser(browser)
{
    setObjectName(QStringLiteral("relevanceFooter"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(10);
    m_spinner = new MiniSpinner(this);
    m_mark = new QLabel(this);
    m_mark->setPixmap(
        FilterGlyphs::icon(FilterGlyphs::Glyph::TextMagnifier, TextStyle::secondary(palette())).pixmap(14, 14));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("relevanceStatus"));
    m_text->setFont(TextStyle::font(TextStyle::Style::Caption));
    TextStyle::setColor(m_text, TextStyle::secondary(palette()));
    // By default a label guesses whether its text is markup; plain text shows characters such as <
    // as they are.
    m_text->setTextFormat(Qt::PlainText);
    // The label's text no longer demands width, so a long sentence cannot widen the window. It is
    // cut instead, and the tooltip holds it in full.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_spinner);
    row->addWidget(m_mark);
    row->addWidget(m_text, 1);

    connect(&m_browser, &BrowserState::filtersChanged, this, &RelevanceFooter::refresh);
    connect(&m_browser, &BrowserState::isSearchingChanged, this, &RelevanceFooter::refresh);
    connect(&m_browser, &BrowserState::itemsChanged, this, &RelevanceFooter::refresh);
    connect(&m_store, &LibraryStore::catalogChanged, this, &RelevanceFooter::refresh);
    connect(&m_store.embeddings(), &EmbeddingIndexer::statusChanged, this, &RelevanceFooter::refresh);
    connect(&m_store.embeddings(), &EmbeddingIndexer::withoutProseChanged, this, &RelevanceFooter::refresh);
    refresh();
}

QString RelevanceFooter::sentence() const { return m_text->text(); }
// Reads the stored flag, since the spinner's own visibility would also be false while the footer
// or its window is hidden.
bool RelevanceFooter::isSpinning() const { return m_spinning; }

void RelevanceFooter::refresh()
{
    // The sentence and the spinner are both worked out from this one snapshot, so they cannot
    // describe different moments.
    RelevanceStatus::Inputs in;
    in.tree = m_browser.filters().predicate;
    in.isSearching = m_browser.isSearching();
    in.count = m_browser.items().size();
    in.status = m_store.embeddings().status();
    in.withoutProse = m_store.embeddings().withoutProse();
    in.fields = m_store.fields();
    const QString text = RelevanceStatus::sentence(in);
    m_text->setText(text);
    m_text->setToolTip(text);
    m_spinning = RelevanceStatus::spins(in);
    // Exactly one of the two is shown, and a hidden widget takes no room in the row.
    m_spinner->setVisible(m_spinning);
    m_mark->setVisible(!m_spinning);
}

} // namespace frondel
