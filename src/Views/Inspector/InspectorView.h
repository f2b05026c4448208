#pragma once
// InspectorView: the inspector of a window (the browser window's inspector
// column, beside the player in a page window). It shows what the window's
// browser state calls for (current()): the page's clip in a page window,
// else by the selection's size: "Select a clip to see its details." (with
// its hint), one clip, "Nothing selected." (one id not in the list), or the
// multi-selection inspector.
//
// It does not follow the state at once: each change of the browser state
// schedules one comparison 20 ms later through the Scheduler seam (none is
// cancelled), which switches only when current() differs from what is shown
// (two multi values are equal by count; two single values by entry and
// flag). Both content views stay alive and are updated in place, so hover,
// focus and pending confirmations survive a switch, and no widget with an
// alert open is deleted.
//
// GUI thread only. The store and the browser state must outlive it.
#include "Models/LibraryEntry.h"

#include <QWidget>
#include <variant>

class QLabel;
class QStackedWidget;

namespace frondel {

class BrowserState;
class LibraryStore;
class MultiSelectionInspector;
class SingleItemInspector;

class InspectorView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDelayMs = 20;

    struct Multi
    {
        int count = 0;
        friend bool operator==(const Multi &, const Multi &) = default;
    };
    struct Single
    {
        LibraryEntry entry;
        bool isOpen = false;
        friend bool operator==(const Single &, const Single &) = default;
    };
    struct None
    {
        friend bool operator==(const None &, const None &) = default;
    };
    struct Nothing
    {
        friend bool operator==(const Nothing &, const Nothing &) = default;
    };
    using Shown = std::variant<Multi, Single, None, Nothing>;

    static QString placeholderText(const Shown &shown);
    static QString placeholderHint(const Shown &shown);
    // What `browser` calls for now.
    static Shown current(const BrowserState &browser);

    InspectorView(LibraryStore &store, BrowserState &browser, QWidget *parent = nullptr);

    const Shown &shown() const { return m_shown; }
    // How often the shown value switched (tests check bursts).
    int switchCount() const { return m_switches; }

    SingleItemInspector *single() const { return m_single; }
    MultiSelectionInspector *multi() const { return m_multi; }
    QWidget *visibleContent() const;
    QLabel *placeholderLabel() const { return m_text; }
    QLabel *placeholderHintLabel() const { return m_hint; }

signals:
    // "Export to Folder…" of either content view: the window presents the
    // export panel for these clips.
    void exportRequested(const QSet<QString> &ids);

private:
    void schedule();
    void compare();
    void display(const Shown &shown);

    LibraryStore &m_store;
    BrowserState &m_browser;
    Shown m_shown = None{};
    int m_switches = 0;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_hint = nullptr;
    SingleItemInspector *m_single = nullptr;
    MultiSelectionInspector *m_multi = nullptr;
};

} // namespace frondel
