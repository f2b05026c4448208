/*
 * Checks which status pills a clip gets and what they say. A clip's stored status and AI strings
 * are first turned into displayed values, then into a list of pills, which describe() flattens to
 * one line for comparison; the single-cell form of the AI status is checked on the same clips.
 * Tooltips and the badge are checked from enum values directly.
 */
#include "Views/Common/StatusPill.h"

#include "Models/MediaItem.h"

#include <gtest/gtest.h>

namespace frondel {
namespace {

// "New | In progress~" : text, "(dim)" when dim, "~" when spinning.
QString describe(const QList<StatusPill::Pill> &pills)
{
    QStringList parts;
    for (const StatusPill::Pill &pill : pills)
        parts.append(pill.text + (pill.dim ? QStringLiteral("(dim)") : QString())
                     + (pill.spinning ? QStringLiteral("~") : QString()));
    return parts.join(QStringLiteral(" | "));
}

TEST(StatusPillTest, PillsOfAClip)
{
    // The strings are raw stored values, so unknown ones can be tried. An unknown status,
    // "shelved", shows as New. An unknown AI state, "waiting", counts as none, so a stored error
    // then shows as failed. A known state wins over an error: "queued" with "timeout" is just
    // Pending.
    struct Case
    {
        const char *status;
        std::optional<QString> aiState;
        std::optional<QString> aiError;
        const char *grid;
        StatusPill::AIStatusCell::Kind cell;
    } cases[] = {
        {"ready", std::nullopt, std::nullopt, "", StatusPill::AIStatusCell::Kind::None},
        {"new", std::nullopt, std::nullopt, "New", StatusPill::AIStatusCell::Kind::None},
        {"draft", std::nullopt, std::nullopt, "Draft", StatusPill::AIStatusCell::Kind::None},
        {"archive", QStringLiteral("processing"), std::nullopt, "Archived | In progress~",
         StatusPill::AIStatusCell::Kind::InProgress},
        {"ready", QStringLiteral("queued"), QStringLiteral("timeout"), "Pending(dim)",
         StatusPill::AIStatusCell::Kind::Pending},
        {"ready", std::nullopt, QStringLiteral("timeout"), "AI failed", StatusPill::AIStatusCell::Kind::Failed},
        {"shelved", std::nullopt, std::nullopt, "New", StatusPill::AIStatusCell::Kind::None},
        {"ready", QStringLiteral("waiting"), std::nullopt, "", StatusPill::AIStatusCell::Kind::None},
        {"ready", QStringLiteral("waiting"), QStringLiteral("x"), "AI failed", StatusPill::AIStatusCell::Kind::Failed},
    };
    for (const Case &c : cases) {
        MediaItem clip;
        clip.status = QString::fromLatin1(c.status);
        clip.aiState = c.aiState;
        clip.aiError = c.aiError;
        const auto pills = StatusPill::pills(StatusPill::displayedStatus(clip), StatusPill::displayedAIState(clip),
                                             clip.aiError.has_value());
        EXPECT_EQ(describe(pills), QString::fromLatin1(c.grid)) << c.status << " " << c.aiState.value_or("-").toStdString();
        EXPECT_EQ(StatusPill::AIStatusCell::of(clip).kind, c.cell) << c.status;
    }
}

TEST(StatusPillTest, TooltipsExplainThePills)
{
    const auto failed = StatusPill::pills(ClipStatus::Ready, std::nullopt, true);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].help, QStringLiteral("The last AI request failed — see the inspector"));
    const auto queued = StatusPill::pills(ClipStatus::New, AIState::Queued, false);
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].help, "New");
    EXPECT_EQ(queued[1].help, "Waiting in the queue");
    // A ready clip has no status pill, so the AI pill comes first. value(0) gives an empty pill if
    // the list is empty, which fails the comparison instead of reading past the end.
    EXPECT_EQ(StatusPill::pills(ClipStatus::Ready, AIState::Processing, false).value(0).help, "Tagging this clip");
    EXPECT_EQ(StatusPill::AIStatusCell{StatusPill::AIStatusCell::Kind::Pending}.badge()->text, "Pending");
    // A default cell is of kind None and has no badge.
    EXPECT_FALSE(StatusPill::AIStatusCell{}.badge());
}

} // namespace
} // namespace frondel
