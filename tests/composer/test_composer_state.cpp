// What the composer keeps, without a window: the walk through a
// conversation's sent lines, the drafts, the suggestion lists' selection.

#include "composer/ComposerState.h"

#include <QTest>

namespace {
// Steps as a string: "u" up, "d" down; what each step shows ("-": nothing).
QStringList walk(ComposerHistory &history, const QString &conversation, const QString &steps, const QString &live)
{
    // Turns a whole walk into one list that can be compared at once. An empty optional from
    // browse() means that the step showed nothing and the input would stay as it was; "-" stands
    // for it, so it can't be confused with an empty text.
    QStringList shown;
    for (QChar step : steps) {
        const std::optional<QString> text = history.browse(conversation, step == u'u' ? -1 : 1, live);
        shown << text.value_or(QStringLiteral("-"));
    }
    return shown;
}
} // namespace

// Drives the composer's state objects directly, with no input, event loop or clock. Each object
// keeps its position between calls, so the order of the steps is what is being tested: the history
// remembers where its walk stands, and a suggestion list remembers its row until it is shown anew
// or hidden. Conversation names are given in mixed case on purpose, because history and drafts
// must treat "#Sala" and "#sala" as one.
class TestComposerState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void historyWalk_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("index");
        const QStringList three{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};
        // The index counts from the oldest line: "tres" is 2, and one more step up gives "dos" at
        // 1. A value of -1 means that no walk is under way.
        QTest::newRow("up to the newest, on to older") << three << "uu" << QStringList{"tres", "dos"} << 1;
        QTest::newRow("the oldest stays") << three << "uuuuu" << QStringList{"tres", "dos", "uno", "uno", "uno"} << 0;
        QTest::newRow("down past the newest: the draft") << three << "uudd" << QStringList{"tres", "dos", "tres", "borrador"} << -1;
        QTest::newRow("down while not walking: nothing") << three << "d" << QStringList{"-"} << -1;
        // Coming back to the draft ends the walk, so a further Down finds nothing to show and
        // doesn't bring the draft a second time.
        QTest::newRow("after the draft, down again: nothing") << three << "udd" << QStringList{"tres", "borrador", "-"} << -1;
        QTest::newRow("no lines: nothing either way") << QStringList() << "ud" << QStringList{"-", "-"} << -1;
    }
    void historyWalk()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, steps);
        QFETCH(QStringList, shown);
        QFETCH(int, index);
        ComposerHistory history;
        for (const QString &line : lines)
            history.record(QStringLiteral("#Sala"), line);
        QCOMPARE(walk(history, QStringLiteral("#sala"), steps, QStringLiteral("borrador")), shown);
        QCOMPARE(history.index(), index);
        QCOMPARE(history.isBrowsing(), index >= 0);
        // Once a walk is over the draft is emptied too; a leftover could otherwise come back over
        // a newer text.
        if (index < 0)
            QCOMPARE(history.draft(), QString());
    }

    // A walk belongs to one conversation: another starts from its own newest
    // line and its own draft, and Down there never brings the first one's.
    void historyWalkIsPerConversation()
    {
        ComposerHistory history;
        for (const QString &line : {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")})
            history.record(QStringLiteral("#a"), line);
        history.record(QStringLiteral("bea"), QStringLiteral("b1"));
        QCOMPARE(walk(history, QStringLiteral("#a"), QStringLiteral("uu"), QStringLiteral("para a")),
                 (QStringList{"a3", "a2"}));
        // The walk in "#a" still stands at "a2" when this step is taken in "bea". It shows
        // nothing, and it also ends the walk in "#a", as the next check proves.
        QCOMPARE(walk(history, QStringLiteral("bea"), QStringLiteral("d"), QStringLiteral("para bea")), QStringList{"-"});
        QVERIFY(!history.isBrowsing());
        QCOMPARE(walk(history, QStringLiteral("bea"), QStringLiteral("ud"), QStringLiteral("para bea")),
                 (QStringList{"b1", "para bea"}));
    }

    // After two steps up the walk stands at the oldest line. Recording "tres" ends it and drops
    // the draft, so the next Up begins at the new line instead of going on from the old place.
    void recordingEndsTheWalk()
    {
        ComposerHistory history;
        history.record(QStringLiteral("#a"), QStringLiteral("uno"));
        history.record(QStringLiteral("#a"), QStringLiteral("dos"));
        QCOMPARE(walk(history, QStringLiteral("#a"), QStringLiteral("uu"), QStringLiteral("x")), (QStringList{"dos", "uno"}));
        history.record(QStringLiteral("#a"), QStringLiteral("tres"));
        QVERIFY(!history.isBrowsing());
        QCOMPARE(history.draft(), QString());
        QCOMPARE(walk(history, QStringLiteral("#a"), QStringLiteral("u"), QStringLiteral("y")), QStringList{"tres"});
    }

    // swap() takes the conversation being left, its text and the one being entered, stores the
    // text under the first and returns the draft of the second, or an empty string if there is
    // none. forget() removes one conversation's draft and leaves the other.
    void draftsSwapWithoutCase()
    {
        ComposerDrafts drafts;
        QCOMPARE(drafts.swap(QStringLiteral("#Sala"), QStringLiteral("para la sala"), QStringLiteral("Bea")), QString());
        QCOMPARE(drafts.swap(QStringLiteral("bea"), QStringLiteral("para bea"), QStringLiteral("#sala")),
                 QStringLiteral("para la sala"));
        QCOMPARE(drafts.draftOf(QStringLiteral("BEA")), QStringLiteral("para bea"));
        drafts.forget(QStringLiteral("Bea"));
        QVERIFY(!drafts.has(QStringLiteral("bea")));
        QVERIFY(drafts.has(QStringLiteral("#SALA")));
    }

    // The selection wraps at both ends and starts from "none" on every new list.
    void suggestionSelection_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("indices");
        // The blank in the steps just sets the wrapping step apart for the reader; the loop skips
        // it, so four moves give four indices.
        QTest::newRow("forward from none, wraps to the first") << 3 << "fff f" << QList<int>{0, 1, 2, 0};
        QTest::newRow("back from none: the last") << 3 << "bb" << QList<int>{2, 1};
        QTest::newRow("back from the first: the last") << 3 << "fb b" << QList<int>{0, 2, 1};
        QTest::newRow("one row stays") << 1 << "fbf" << QList<int>{0, 0, 0};
        QTest::newRow("no rows: none") << 0 << "fb" << QList<int>{-1, -1};
    }
    void suggestionSelection()
    {
        QFETCH(int, rows);
        QFETCH(QString, steps);
        QFETCH(QList<int>, indices);
        SuggestionList<QString> list;
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names << QStringLiteral("nick%1").arg(i);
        list.show(names);
        QCOMPARE(list.isShown(), rows > 0);
        QList<int> seen;
        for (QChar step : steps)
            if (step != u' ') {
                list.step(step == u'f');
                seen << list.index();
            }
        QCOMPARE(seen, indices);
        // With nothing selected chosen() falls back to 0, which is how Enter takes the first row
        // of a fresh list. It gives 0 for an empty list as well, so isShown() has to be checked
        // before the number is used as a row.
        QCOMPARE(list.chosen(), std::max(0, indices.last()));
        // A new list and a hidden one have nothing selected.
        list.show(names);
        QCOMPARE(list.index(), -1);
        list.step(true);
        list.hide();
        QCOMPARE(list.index(), -1);
        QVERIFY(!list.isShown());
        QCOMPARE(list.rows().size(), 0);
    }

    // Hiding the list and forgetting the word are separate things. hide(false) closes the list but
    // keeps the word's start at 5; hide(true) also resets it to -1.
    void nickListKeepsItsWordUntilTold()
    {
        NickSuggestions nicks;
        nicks.showFor({QStringLiteral("bea")}, 5);
        QCOMPARE(nicks.wordStart(), 5);
        nicks.hide(false);
        QVERIFY(!nicks.isShown());
        QCOMPARE(nicks.wordStart(), 5);
        nicks.hide(true);
        QCOMPARE(nicks.wordStart(), -1);
    }

    void stickyFormatsToggleAndApply()
    {
        StickyFormats formats;
        formats.toggle(QChar(0x02));
        formats.toggle(QChar(0x1D));
        formats.toggle(QChar(0x1D));
        QVERIFY(formats.has(QChar(0x02)));
        QVERIFY(!formats.has(QChar(0x1D)));
        formats.setColour(QStringLiteral("04"));
        // The codes go in front with the colour after bold, and one 0x0F at the end closes them
        // all. Italic was toggled twice and is off again. The literal is split after \x03 so that
        // the digits "04" aren't read as part of the escape.
        QCOMPARE(formats.applyTo(QStringLiteral("hola")), QStringLiteral("\x02\x03" "04hola\x0F"));
        formats.clear();
        QVERIFY(!formats.hasAnyCode());
        QCOMPARE(formats.colour(), std::nullopt);
        // With no code on, the text comes back unchanged, without a closing 0x0F.
        QCOMPARE(formats.applyTo(QStringLiteral("hola")), QStringLiteral("hola"));
    }
};

// Starts a QCoreApplication without a GUI, so nothing tested here may create a widget.
QTEST_GUILESS_MAIN(TestComposerState)
#include "test_composer_state.moc"
