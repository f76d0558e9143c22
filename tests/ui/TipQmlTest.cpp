// Tip.qml: the card draws its text and buttons and forwards the answers.
#include "QmlHarness.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavu;
using namespace Qt::StringLiterals;

namespace {
// All three tests load this one component, each into a harness of its own, and vary only the
// properties and the width they pass.
const QString url = u"qrc:/kavu/library/Tip.qml"_s;
}

TEST(TipQml, BothButtonsForwardTheirAnswers)
{
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(url, {{u"icon"_s, u"person.wave.2"_s},
                                   {u"text"_s, u"¿Es la continuación de «Plan semanal»?"_s},
                                   {u"primary"_s, u"Sí, es la misma"_s},
                                   {u"dismissTitle"_s, u"No"_s}}))
        << harness.warnings().join(u'\n').toStdString();
    // The spies look the signals up by signature string at run time, which works for signals that
    // a QML root declares. They are set up before the first click because a spy counts only what
    // is emitted after it connects.
    QSignalSpy action(harness.root(), SIGNAL(action()));
    QSignalSpy dismiss(harness.root(), SIGNAL(dismiss()));
    QQuickItem* primary = harness.find(u"tipPrimary"_s);
    QQuickItem* second = harness.find(u"tipDismiss"_s);
    ASSERT_TRUE(primary && second);
    EXPECT_TRUE(primary->isVisible());
    harness.click(primary);
    EXPECT_EQ(action.count(), 1);
    EXPECT_EQ(dismiss.count(), 0);
    // Both counts are read after each click, going from 1 and 0 to 1 and 1, so a button wired to
    // the other's signal, or to both, would show.
    harness.click(second);
    EXPECT_EQ(dismiss.count(), 1);
    EXPECT_EQ(action.count(), 1);
    harness.grab(u"tip-two-buttons"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

TEST(TipQml, WithoutPrimaryOnlyTheSecondButtonShows)
{
    test::QmlHarness harness;
    ASSERT_TRUE(harness.load(url, {{u"icon"_s, u"lightbulb"_s},
                                   {u"text"_s, u"Corto"_s},
                                   {u"dismissTitle"_s, u"Entendido"_s}}));
    // Leaving out the primary title hides the button but keeps its item: it is still found by
    // name, and only its visibility changes.
    EXPECT_FALSE(harness.find(u"tipPrimary"_s)->isVisible());
    EXPECT_TRUE(harness.find(u"tipDismiss"_s)->isVisible());
    harness.grab(u"tip-one-button"_s);
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join(u'\n').toStdString();
}

TEST(TipQml, LongTextWrapsAndTheButtonsStayBelow)
{
    test::QmlHarness shortCard;
    ASSERT_TRUE(shortCard.load(url, {{u"icon"_s, u"lightbulb"_s}, {u"text"_s, u"Corto"_s},
                                     {u"primary"_s, u"Sí"_s}, {u"dismissTitle"_s, u"No"_s}}, 360));
    QString longText;
    // Twelve copies of a 66-character sentence make 792 characters, far more than one line holds
    // at a width of 360.
    for (int i = 0; i < 12; ++i)
        longText += u"Kavu puede reconocer voces que ya nombraste, solo en este equipo. "_s;
    test::QmlHarness longCard;
    ASSERT_TRUE(longCard.load(url, {{u"icon"_s, u"lightbulb"_s}, {u"text"_s, longText},
                                    {u"primary"_s, u"Sí"_s}, {u"dismissTitle"_s, u"No"_s}}, 360));
    longCard.settle();
    // Both cards are 360 wide and differ only in their text, so the extra height comes from
    // wrapping. The next check rules out a card that grew sideways instead.
    EXPECT_GT(longCard.root()->height(), shortCard.root()->height() + 60);
    EXPECT_LE(longCard.root()->width(), 360);
    QQuickItem* text = longCard.find(u"tipText"_s);
    QQuickItem* button = longCard.find(u"tipPrimary"_s);
    ASSERT_TRUE(text && button);
    // Both edges are mapped to the scene because the two items need not share a parent. Scene y
    // grows downwards, so a larger or equal y puts the button below the text.
    const QPointF textBottom = text->mapToScene(QPointF(0, text->height()));
    const QPointF buttonTop = button->mapToScene(QPointF(0, 0));
    EXPECT_GE(buttonTop.y(), textBottom.y());
    longCard.grab(u"tip-long"_s);
    EXPECT_TRUE(longCard.warnings().isEmpty()) << longCard.warnings().join(u'\n').toStdString();
}
