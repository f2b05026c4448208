/*
 * Checks the clip card's tooltips and its painting. Tooltips are looked up in a layout filled in
 * by hand, without painting anything. Painting goes into images in memory, where single pixels
 * show the corners and the outline. The last test compares whole images: a delegate that has
 * painted a card before must give the same picture after a change as a new delegate that has
 * nothing to reuse. The model supplies the card's data, and the thumbnail cache it refers to has
 * to outlive it.
 */
#include "Views/Browser/ClipCardDelegate.h"

#include "Support/ThumbnailCache.h"
#include "Views/Browser/ClipGridFixtures.h"
#include "Views/Browser/ClipGridModel.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace frondel {
namespace {

// Each point falls inside one area only: (10, 10) in the pill from 5 to 35 across, (265, 10) in
// the badge from 258 to 274, and (100, 260) in the row from 250 to 270 down. (140, 140) lies in
// none of them and gives an empty tooltip.
TEST(ClipCardDelegateTest, ToolTipsFollowTheCardGeometry)
{
    ClipCardLayout layout;
    layout.statusPills.append({QRectF(5, 5, 30, 14), StatusPill::pills(ClipStatus::New, std::nullopt, false)[0]});
    layout.aspectBadge = QRectF(258, 6, 16, 9);
    layout.aspectToolTip = QStringLiteral("1920 × 1080");
    layout.pillRow = QRectF(8, 250, 264, 20);
    layout.pillRowToolTip = QStringLiteral("boats, dawn, gulls");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(10, 10)), "New");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(265, 10)), "1920 × 1080");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(100, 260)), "boats, dawn, gulls");
    EXPECT_EQ(ClipCardDelegate::toolTipAt(layout, QPointF(140, 140)), "");
}

TEST(ClipCardDelegateTest, PaintsRoundedCardAndSelectionOutline)
{
    ThumbnailCache cache;
    ClipGridModel model(cache);
    model.resetEntries(test::entries("A B"));
    // Row 0 is A and selected, row 1 is B and not, so the same delegate and options paint both
    // kinds of card.
    model.setSelectedItemIDs({"A"});
    ClipCardDelegate delegate;
    QStyleOptionViewItem option;
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    option.rect = QRect(0, 0, 200, 200);

    const auto paint = [&](int row) {
        QImage image(200, 200, QImage::Format_RGB32);
        // The image starts black, so a white corner shows that the delegate painted the background
        // there itself.
        image.fill(Qt::black);
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(row));
        return image;
    };
    const QImage selected = paint(0);
    const QImage plain = paint(1);
    // The corners show the view's background; the edge midpoints the outline
    // (selected) or the card (not selected).
    EXPECT_EQ(QColor(selected.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(plain.pixel(199, 199)), QColor(Qt::white));
    // Pixel (1, 100) is just inside the left edge at half height, clear of the rounded corners, so
    // it shows the outline if there is one.
    EXPECT_EQ(QColor(selected.pixel(1, 100)), QColor(0, 0, 255));
    EXPECT_NE(QColor(plain.pixel(1, 100)), QColor(0, 0, 255));
    EXPECT_NE(QColor(plain.pixel(1, 100)), QColor(Qt::white));
}

// A grid of two clips with thumbnails, a tag and a rating shown, the first
// selected, for a card painted before and after a change.
struct CardFixture
{
    // Declared before the model, which is built with a reference to it. Members are destroyed in
    // reverse order, so the model goes first.
    ThumbnailCache cache;
    ClipGridModel model{cache};
    // The fixture keeps its own copy of the entries, so that an edit can change one and hand the
    // full list back to the model.
    QList<LibraryEntry> list = test::entries("A B");
    QStyleOptionViewItem option;

    CardFixture()
    {
        model.setLibraryRoot(QStringLiteral("/library"));
        ClipCardCatalog catalog;
        FieldOption tag;
        tag.id = 1;
        tag.fieldId = 1;
        tag.name = QStringLiteral("harbour");
        catalog.tagsByID.insert(1, tag);
        Field rating;
        rating.id = 2;
        rating.name = QStringLiteral("Rating");
        rating.type = FieldType::Scale;
        catalog.fields = {rating};
        catalog.primaryScaleField = rating;
        model.setCatalog(catalog);
        // Columns 1 and 2 are the tag's property and the rating. They have to be shown, or the
        // tagged and rated changes would not appear on the card.
        model.setShownColumns({1, 2}, true);
        for (const char *id : {"A", "B"})
            cache.insert(picture(QColor(40, 90, 160)), model.thumbnailPath(QString::fromLatin1(id)));
        model.resetEntries(list);
        model.setSelectedItemIDs({"A"});
        option.palette.setColor(QPalette::Base, Qt::white);
        option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
        // The card starts 10 pixels in and the image is 230 wide, so the wider card (10 + 214 =
        // 224) and the moved one still fit.
        option.rect = QRect(10, 10, 200, 200);
    }

    static QImage picture(const QColor &color)
    {
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // Changes the first entry only, which is the card that paint() draws.
    void edit(const std::function<void(LibraryEntry &)> &change)
    {
        change(list[0]);
        model.updateEntries(list);
    }

    QImage paint(const ClipCardDelegate &delegate) const
    {
        QImage image(230, 230, QImage::Format_RGB32);
        // Filled with the palette's own base colour, so the margin around the card follows a
        // change of background too.
        image.fill(option.palette.color(QPalette::Base));
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0));
        return image;
    }
};

// A delegate that painted a card before keeps its picture: painted again
// after each kind of change, the card must be what a delegate that never saw
// it paints.
TEST(ClipCardDelegateTest, ACardPaintedAgainShowsEveryChangeSinceItsLastPaint)
{
    // Each entry alters one input of the picture: the clip, its values, the thumbnail, the palette
    // or the rectangle. A new input to the card's painting needs an entry here, or a stale picture
    // could go unnoticed.
    const std::vector<std::pair<const char *, std::function<void(CardFixture &)>>> changes = {
        {"nothing", [](CardFixture &) {}},
        {"unselected", [](CardFixture &f) { f.model.setSelectedItemIDs({}); }},
        {"named", [](CardFixture &f) { f.edit([](LibraryEntry &e) { e.clip.name = QStringLiteral("Harbour"); }); }},
        {"described",
         [](CardFixture &f) { f.edit([](LibraryEntry &e) { e.clip.description = QStringLiteral("Gulls"); }); }},
        {"long clip", [](CardFixture &f) { f.edit([](LibraryEntry &e) { e.clip.durationSeconds = 3600; }); }},
        {"tagged", [](CardFixture &f) { f.model.setItemValues({{"A", {1}}}, {}, {}); }},
        {"rated", [](CardFixture &f) { f.model.setItemValues({}, {}, {{"A", 4}}); }},
        {"new thumbnail",
         [](CardFixture &f) { f.cache.insert(CardFixture::picture(QColor(200, 60, 40)), f.model.thumbnailPath("A")); }},
        {"other background", [](CardFixture &f) { f.option.palette.setColor(QPalette::Base, QColor(30, 30, 30)); }},
        {"other highlight", [](CardFixture &f) { f.option.palette.setColor(QPalette::Highlight, QColor(255, 0, 0)); }},
        {"wider", [](CardFixture &f) { f.option.rect = QRect(10, 10, 214, 214); }},
        {"moved", [](CardFixture &f) { f.option.rect = QRect(4, 12, 200, 200); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        // A new fixture for each change keeps the cases independent, so a stale picture is traced
        // to a single cause.
        CardFixture f;
        ClipCardDelegate kept;
        const QImage before = f.paint(kept);
        // The first paint comes out as a direct paint does.
        ASSERT_EQ(before, f.paint(ClipCardDelegate()));
        change(f);
        // The new delegate has painted nothing before, so its picture is the reference for the one
        // that kept an older picture.
        const QImage after = f.paint(ClipCardDelegate());
        EXPECT_EQ(f.paint(kept), after);
        // Each change shows on the card (else the case proves nothing).
        EXPECT_EQ(before == after, std::string(name) == "nothing");
    }
}

} // namespace
} // namespace frondel
