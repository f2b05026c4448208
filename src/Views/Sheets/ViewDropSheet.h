#pragma once
// ViewDropSheet: clips dropped on a saved view, given what the view asks
// for so they show up in it. The window shows one sheet per pending view
// drop (BrowserState::pendingViewDrop), fresh for each request.
//
// From the view's filter tree (ViewDropPlan) it preselects the tags of the
// view's any-of and all-of conditions and the rating of its "at least"
// condition on the primary scale property, and names the kinds of condition
// tagging cannot meet. The user toggles chips (one per tag, grouped by
// select property; the chips of a single-select property act as radio
// buttons) and picks a rating ("Leave unchanged" or one to five stars).
//
// "Apply" (disabled with no tag and no rating) makes exactly one store call,
// LibraryStore::applyDropTagging (the rating only when at least 1), then
// clears the request; "Cancel", Escape and the window's close clear it and
// write nothing. A failed write is the store's alert "Couldn't Apply Tags".
// A view deleted meanwhile: the title names "View", nothing is preset, no
// hint shows, and Apply still applies the choice.
//
// Window-modal, shown with open() by the main view. GUI thread only; the
// store and the browser must outlive it.
#include "Browser/ViewDropPlan.h"
#include "Store/LibraryStore.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace frondel {

class BrowserState;

class ViewDropSheet final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 400;
    static constexpr int kTagAreaMaxHeight = 220;

    ViewDropSheet(LibraryStore &store, BrowserState &browser, LibraryStore::ViewDropRequest request,
                  QWidget *parent = nullptr);

    const LibraryStore::ViewDropRequest &request() const { return m_request; }
    QString title() const;
    // The words after "This view also filters by "; empty when none shows.
    QStringList hints() const;
    const QSet<qint64> &selectedTagIDs() const { return m_choice.tagIDs; }
    int rating() const { return m_choice.rating; }

    // The chip of a tag, or nullptr when none shows.
    QPushButton *chip(qint64 tagId) const { return m_chips.value(tagId); }
    // The group captions shown, in order ("PLACES").
    QStringList groupCaptions() const;
    QLabel *noTagsLabel() const { return m_noTags; }
    QLabel *hintLabel() const { return m_hint; }
    QComboBox *ratingPicker() const { return m_rating; }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    QScrollArea *tagArea() const { return m_tagArea; }

    // A chip click.
    void toggle(qint64 tagId);
    void setRating(int rating);
    void apply();
    void reject() override;

private:
    std::optional<SavedView> view() const;
    // Re-reads the view and the catalog: title, chips, hints; presets the
    // choice once, as soon as the view is there.
    void refresh();
    void rebuildChips();
    void syncChoice();
    // Clears the browser's request, when it is still this sheet's.
    void clearRequest();

    LibraryStore &m_store;
    BrowserState &m_browser;
    const LibraryStore::ViewDropRequest m_request;
    ViewDropPlan::Choice m_choice;
    bool m_didPrefill = false;
    bool m_finished = false;

    QLabel *m_title = nullptr;
    QScrollArea *m_tagArea = nullptr;
    QWidget *m_tagBox = nullptr;
    QVBoxLayout *m_tagColumn = nullptr;
    QLabel *m_noTags = nullptr;
    QComboBox *m_rating = nullptr;
    QWidget *m_hintRow = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_cancel = nullptr;
    QHash<qint64, QPushButton *> m_chips;
    QStringList m_captions;
};

} // namespace frondel
