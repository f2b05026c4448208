#pragma once
// AskCardRules: what the Ask card shows and how its arrow keys walk the
// shortcut rows, as pure functions of the browser's and store's state, so
// the card widget only draws and routes.
//
// Pure; any thread.
#include "Models/Field.h"
#include "Models/FieldOption.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace frondel::AskCardRules {

// "clips from this week, portrait", "the longest clips, as a table",
// "clips from last month, newest first".
QStringList genericExamples();

// Three sentences from the most used tag of each select property (catalog
// order; on equal counts the tag listed first): the first three names
// joined, the second (or first) name " from this week, portrait", the first
// name ", longest first, as a table". The generic ones when no tag is used.
QStringList examples(const QList<Field> &fields, const QList<FieldOption> &tags, const QHash<qint64, int> &byTag);

// Clips exist, none is described and no tag is carried.
bool nothingTagged(int clipCount, int describedClipCount, const QHash<qint64, int> &byTag);

// "Nothing to ask about yet. … none of your <n> clip(s) has/have them."
QString nothingTaggedAdvice(int clipCount);
// "Tag <n> clip(s) with AI".
QString tagButtonTitle(qsizetype clipCount);
// "Asking about “<draft trimmed>”…".
QString askingLine(const QString &draft);

struct KeyHint
{
    QString key; // empty: a label alone
    QString label;
    friend bool operator==(const KeyHint &, const KeyHint &) = default;
};

// The footer's hints for the card's state; the draft is tested untrimmed.
QList<KeyHint> keyHints(bool isAsking, bool hasSummary, bool hasShortcuts, const QString &draft);

// The card's arrow-key browsing of the shortcut rows.
struct Browsing
{
    std::optional<int> highlighted;          // the chosen row
    std::optional<QString> typedBeforeBrowsing; // restored past either end
    friend bool operator==(const Browsing &, const Browsing &) = default;
};

struct Move
{
    bool handled = false;
    Browsing browsing;           // the state after the key
    std::optional<QString> text; // the draft text to set
};

// One arrow key (`step` +1 down, −1 up). Not handled while an Ask runs or a
// note shows (`blocked`) or without rows.
Move move(int step, const Browsing &browsing, const QStringList &shortcuts, bool blocked, const QString &draft);

} // namespace frondel::AskCardRules
