// The library window's small grey texts, hints, placeholders and a
// participant's name on its chip as the screen draws them, light and dark:
// the strongest pixel of each reads at 4.5:1 or more against the surface
// behind it. Images are written for review.
#include "support/DrawnContrast.h"
#include "support/LibraryQmlFixture.h"
#include "support/SchemeFixture.h"

#include "ui/library/LibraryViewModel.h"

#include "records/MeetingSeries.h"
#include "records/MeetingStore.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 30));
const QString& kTitle = kSeriesTitle;

// A field's placeholder: the style draws it as a text item of the field.
QQuickItem* placeholderOf(QQuickItem* field)
{
    const QString placeholder = field->property("placeholderText").toString();
    for (QQuickItem* child : field->childItems())
        if (!placeholder.isEmpty() && child->property("text").toString() == placeholder)
            return child;
    return nullptr;
}

struct Shown {
    const char* what;
    const char* page; // "meeting", "series" or "ask"
    const char* name;
    bool placeholder; // the named field's placeholder, not the item itself
};

class TextContrastTest : public SchemeFixture {};

TEST_P(TextContrastTest, SmallTextsReadAtTextContrastAsDrawn)
{
    const bool dark = GetParam();
    put(kNow.addDays(-7));
    const QString meeting = put(kNow.addDays(-1));
    clock.set(kNow);
    model = makeModel();

    // Tall enough that the meeting page's notes show without scrolling.
    ASSERT_TRUE(harness->loadFixed(u"qrc:/kavu/library/LibraryView.qml"_s,
                                  {{u"appModel"_s, QVariant::fromValue<QObject*>(model.get())}}, QSize(980, 1600)))
        << harness->warnings().join(u'\n').toStdString();
    // The window's palette, as a desktop gives it: the offscreen platform
    // leaves the style light whatever the application's palette, and a
    // desktop's placeholders may be as faint as the text at half strength.
    // The library window fills with its window colour.
    const QPalette palette = desktopPalette(dark);
    harness->window()->setColor(palette.color(QPalette::Window));
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window}, {"windowText", QPalette::WindowText}, {"base", QPalette::Base},
        {"text", QPalette::Text},     {"button", QPalette::Button},         {"buttonText", QPalette::ButtonText}};
    for (const auto& [role, colour] : roles)
        ASSERT_TRUE(QQmlProperty::write(harness->window(), u"palette."_s + QString::fromLatin1(role), palette.color(colour)));
    QColor faint = palette.color(QPalette::WindowText);
    faint.setAlphaF(0.5f);
    ASSERT_TRUE(QQmlProperty::write(harness->window(), u"palette.placeholderText"_s, faint));
    harness->settle();
    auto* library = harness->root()->property("viewModel").value<LibraryViewModel*>();
    ASSERT_TRUE(library);
    const QString key = MeetingSeries::seriesKey(kTitle).value_or(QString());
    ASSERT_FALSE(key.isEmpty());

    const std::map<std::string, QString> pages{
        {"meeting", meeting},
        {"series", u"series:"_s + key},
        {"ask", u"preguntar"_s},
    };
    const Shown shown[] = {
        {"rating question", "meeting", "prompt", false},
        {"rename hint", "meeting", "renameHint", false},
        {"notes placeholder", "meeting", "notesPlaceholder", false},
        {"notes use", "meeting", "notesUse", false},
        {"participant chip", "meeting", "chipLabel", false},
        {"to-do placeholder", "meeting", "taskInput", true},
        {"series chat placeholder", "series", "questionField", true},
        {"ask-all chat placeholder", "ask", "questionField", true},
    };
    std::string current;
    QImage image;
    for (const Shown& s : shown) {
        SCOPED_TRACE(std::string(dark ? "dark " : "light ") + s.what);
        if (current != s.page) {
            current = s.page;
            library->setSelectionValue(pages.at(current));
            harness->settle();
            if (QQuickItem* page = harness->find(u"seriesView"_s)) {
                QObject* vm = page->property("viewModel").value<QObject*>();
                ASSERT_TRUE(vm);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !vm->property("deriving").toBool(); }, 30000));
            }
            // The chat fields take the focus: their cursor is not text.
            harness->root()->forceActiveFocus();
            image = harness->grab(u"contrast-%1-%2"_s.arg(QString::fromLatin1(s.page),
                                                        dark ? u"dark"_s : u"light"_s));
        }
        QQuickItem* item = harness->find(QString::fromLatin1(s.name));
        ASSERT_TRUE(item);
        if (s.placeholder) {
            item = placeholderOf(item);
            ASSERT_TRUE(item);
        }
        ASSERT_TRUE(item->isVisible());
        // The drawn text only: a text item may be wider than its words.
        const QSizeF size(std::min(item->width(), item->property("contentWidth").toReal()),
                          std::min(item->height(), item->property("contentHeight").toReal()));
        ASSERT_GT(size.width(), 10);
        const QRect box = item->mapRectToScene(QRectF(QPointF(), size)).toAlignedRect() & image.rect();
        ASSERT_FALSE(box.isEmpty());
        const Drawn drawn = asDrawn(image, box);
        EXPECT_GE(drawn.ratio, 4.5) << drawn.ink.name().toStdString() << " on " << drawn.surface.name().toStdString();
    }
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Schemes, TextContrastTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

} // namespace
