// Command and nick completion: the lists the change handler computes, what
// accepting writes, the shortcode conversion keeping the caret, the staff
// check shared by keystrokes, and the blur rule.

#include "ComposerRig.h"

#include "commands/CommandAliases.h"
#include "commands/CommandHelp.h"
#include "composer/StaffCheckCache.h"

namespace {
// Gives the command word of each shown row in list order, so a comparison with it checks the order
// and number of rows as well as their words.
QStringList commandWords(const ComposerState &state)
{
    QStringList out;
    for (const auto &row : state.commands.rows())
        out << row.value(QStringLiteral("command"));
    return out;
}

// Builds the expected list from the same help table the program has, so the tests name no fixed
// commands. The prefix must already be lower case because only the table's word is lowered. An
// empty prefix matches every row, and table order is kept up to max.
QStringList tableWordsStarting(const QString &prefix, bool staff, int max = 10)
{
    QStringList out;
    for (const CommandHelpRow &row : commandHelpTable())
        if (row.command.toLower().startsWith(prefix) && (staff || !isOperCommand(row.command)) && out.size() < max)
            out << row.command;
    return out;
}

// A staff check that answers only when told.
struct HeldStaffCheck {
    int requests = 0;
    // Holds only the latest callback: a second request before the answer would replace the first.
    // It is empty until a request arrives, and calling an empty std::function throws.
    std::function<void(bool)> pending;
    void install(AppContainer &container)
    {
        // The lambda captures this, so the object must stay at the same address for as long as
        // requests can arrive.
        staffCheckCacheProvider(container).setRequest([this](const QString &, std::function<void(bool)> done) {
            ++requests;
            pending = std::move(done);
        });
    }
};
} // namespace

// Each test builds its own ComposerRig, so text, aliases and staff answers don't carry over from
// one test to the next. Qt Test runs the private slots and pairs nickCompletion with
// nickCompletion_data by name.
class TestComposerCompletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandList()
    {
        ComposerRig r;
        r.type(QStringLiteral("/"));
        QCOMPARE(commandWords(r.own()), tableWordsStarting(QString(), false));
        QCOMPARE(r.own().commands.rows().first().value(QStringLiteral("usage")), commandHelpTable().first().usage);
        r.type(QStringLiteral("j"));
        QCOMPARE(commandWords(r.own()), tableWordsStarting(QStringLiteral("j"), false));
        QVERIFY(!r.own().nicks.isShown());
        // A trailing space keeps the list; more words close it.
        r.type(QStringLiteral("oin "));
        QVERIFY(r.own().commands.isShown());
        r.type(QStringLiteral("#x b"));
        QVERIFY(!r.own().commands.isShown());
        // ... and nick completion works inside the arguments.
        QVERIFY(r.own().nicks.isShown());
        // The word at the caret is "b", and bea is the only nick in the channel that starts with
        // it.
        QCOMPARE(r.own().nicks.rows(), QStringList{QStringLiteral("bea")});
    }

    void operatorRowsForStaffOnly()
    {
        // Takes the first operator command in the table, lowered because it is typed as a prefix
        // and later compared without case.
        QString operWord;
        for (const CommandHelpRow &row : commandHelpTable())
            if (isOperCommand(row.command)) {
                operWord = row.command.toLower();
                break;
            }
        QVERIFY(!operWord.isEmpty());
        for (const bool staff : {false, true}) {
            // A new rig for each answer, so the second pass can't read what the first one cached.
            ComposerRig r;
            staffCheckCacheProvider(r.rig.container).setRequest(
                [staff](const QString &, std::function<void(bool)> done) { done(staff); });
            r.type(QStringLiteral("/") + operWord);
            // The first keystroke starts the check; the next reads its answer.
            r.value().setText(QStringLiteral("/") + operWord, int(operWord.size()) + 1);
            // Dropping the last letter and putting it back changes the text twice, and so has the
            // list computed again after the answer is in. The caret counts the slash: a
            // four-letter word ends at 5, and its shortened form at 4.
            r.value().setText(QStringLiteral("/") + operWord.left(operWord.size() - 1), int(operWord.size()));
            r.value().setText(QStringLiteral("/") + operWord, int(operWord.size()) + 1);
            QCOMPARE(commandWords(r.own()).contains(operWord, Qt::CaseInsensitive), staff);
        }
    }

    void aliasesFollowTheCommands()
    {
        ComposerRig r;
        CommandAliasesNotifier &aliases = commandAliasesProvider(r.rig.container);
        // One help command starts with "kic"; three aliases do too.
        const QStringList help = tableWordsStarting(QStringLiteral("kic"), false);
        QVERIFY(!help.isEmpty());
        aliases.set(QStringLiteral("kicka"), QStringLiteral("/kick $1 a"));
        aliases.set(QStringLiteral("kickb"), QStringLiteral("/kick $1 b"));
        aliases.set(QStringLiteral("kickc"), QStringLiteral("/kick $1 c"));
        r.type(QStringLiteral("/kic"));
        // Help rows come first and aliases after them, which is why the last row checked below is
        // kickc.
        const QStringList expected = help + QStringList{QStringLiteral("kicka"), QStringLiteral("kickb"), QStringLiteral("kickc")};
        QCOMPARE(commandWords(r.own()), expected);
        const auto &last = r.own().commands.rows().last();
        QCOMPARE(last.value(QStringLiteral("description")), QStringLiteral("Alias: /kick $1 c"));
        QVERIFY(!last.contains(QStringLiteral("usage")));
        // Accepting an alias writes its name like a command.
        r.composer().acceptCommandSuggestion(int(r.own().commands.rows().size()) - 1);
        QCOMPARE(r.input()->text(), QStringLiteral("/kickc "));
        // At most 10 rows however many aliases match.
        for (int n = 0; n < 12; ++n)
            aliases.set(QStringLiteral("zz%1").arg(n), QStringLiteral("hola"));
        // Twelve aliases, zz0 to zz11, match this prefix, two more than the list may show.
        r.value().setText(QStringLiteral("/zz"), 3);
        QCOMPARE(r.own().commands.rows().size(), 10);
    }

    void nickCompletion_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");   // -1: the end
        QTest::addColumn<QStringList>("nicks");
        QTest::addColumn<QString>("accepted");   // accepting the first row; "" when no list
        QTest::newRow("one letter") << "#sala" << "b" << -1 << QStringList{"bea"} << "bea ";
        // Without case the order is ana, andrea, andres, so ANDREA sorts before Andres; a
        // case-sensitive sort would put the capitals first.
        QTest::newRow("case ignored, sorted") << "#sala" << "AN" << -1 << QStringList{"ana", "ANDREA", "Andres"} << "ana ";
        QTest::newRow("at alone") << "#sala" << "@" << -1 << QStringList() << "";
        QTest::newRow("at and a letter keeps the at") << "#sala" << "hola @b" << -1 << QStringList{"bea"} << "hola @bea ";
        // Caret 7 is just after "be", which starts at 5. Those two letters become "bea " and the
        // rest keeps its own leading space, hence the two spaces.
        QTest::newRow("middle keeps the rest") << "#sala" << "hola be que tal" << 7 << QStringList{"bea"} << "hola bea  que tal";
        QTest::newRow("no colon at the start") << "#sala" << "and" << -1 << QStringList{"ANDREA", "Andres"} << "ANDREA ";
        QTest::newRow("private: no list") << "bea" << "an" << -1 << QStringList() << "";
        QTest::newRow("no match") << "#sala" << "zq" << -1 << QStringList() << "";
    }
    void nickCompletion()
    {
        QFETCH(QString, conversation);
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QStringList, nicks);
        QFETCH(QString, accepted);
        ComposerRig r(conversation);
        r.value().setText(text, caret < 0 ? int(text.size()) : caret);
        QCOMPARE(r.own().nicks.rows(), nicks);
        QCOMPARE(r.own().nicks.isShown(), !nicks.isEmpty());
        // With no list there is no row 0 to accept, so these cases end here.
        if (nicks.isEmpty())
            return;
        QCOMPARE(r.column->suggestionPopup()->rowCount(), nicks.size());
        r.composer().acceptNickSuggestion(0);
        QCOMPARE(r.value().text(), accepted);
        QVERIFY(!r.own().nicks.isShown());
        // The start of the completed word is reset to -1 once the list closes.
        QCOMPARE(r.own().nicks.wordStart(), -1);
    }

    void movingTheCaretRefilters()
    {
        ComposerRig r;
        r.value().setText(QStringLiteral("an be"), 5);
        QCOMPARE(r.own().nicks.rows(), QStringList{QStringLiteral("bea")});
        // The text is the same and only the caret moves, from after "be" to after "an", where ana,
        // ANDREA and Andres match.
        r.value().setValue({QStringLiteral("an be"), {2, 2}});
        QCOMPARE(r.own().nicks.rows().size(), 3);
    }

    void shortcodeConversionKeepsTheCaretFromTheEnd()
    {
        ComposerRig r;
        const QString typed = QStringLiteral("hola :) y más");
        r.value().setValue({typed, {7, 7}});
        const QString now = r.value().text();
        QVERIFY(now != typed);
        QVERIFY(!now.contains(QStringLiteral(":)")));
        // Six characters, " y más", follow caret 7 in the 13 typed, so the caret must again have
        // six after it. Counting from the end makes the check independent of the replacement's
        // length: a result of 12 units puts the caret at 6, one of 13 at 7.
        QCOMPARE(r.value().caret(), int(now.size()) - int(typed.size() - 7));
        QCOMPARE(r.input()->text(), now);
        QCOMPARE(r.input()->textCursor().position(), r.value().caret());
        // Commands stay untouched.
        r.value().setText(QStringLiteral("/me :)"), 6);
        QCOMPARE(r.value().text(), QStringLiteral("/me :)"));
    }

    // Mend: keystrokes share the staff check that is running.
    void oneStaffCheckAtATime()
    {
        ComposerRig r;
        HeldStaffCheck check;
        check.install(r.rig.container);
        // Alternates "/o" and "/" so that every call changes the text while the check is still
        // unanswered.
        for (int n = 0; n < 20; ++n)
            r.value().setText(n % 2 ? QStringLiteral("/") : QStringLiteral("/o"), n % 2 ? 1 : 2);
        QCOMPARE(check.requests, 1);
        check.pending(true);
        r.value().setText(QStringLiteral("/"), 1);
        QCOMPARE(check.requests, 1);   // fresh now
        // Moves the virtual clock by exactly freshMs, so an answer of that age must already count
        // as stale.
        r.advance(StaffCheckCache::freshMs);
        r.value().setText(QStringLiteral("/o"), 2);
        QCOMPARE(check.requests, 2);   // stale again
    }

    void hiddenAfterBlurUnlessRefocused()
    {
        ComposerRig r;
        r.type(QStringLiteral("/j"));
        QVERIFY(r.column->suggestionPopup()->isVisible());
        r.column->area()->list()->setFocus();
        // Stops one millisecond short of the 300 ms limit; the next advance lands exactly on it.
        r.advance(299);
        QVERIFY(r.own().commands.isShown());
        r.advance(1);
        QVERIFY(!r.own().commands.isShown());
        QVERIFY(!r.column->suggestionPopup()->isVisible());
        // Focus back within the 300 ms: the list stays.
        r.input()->setFocus();
        r.type(QStringLiteral("o"));
        QVERIFY(r.own().commands.isShown());
        r.column->area()->list()->setFocus();
        r.advance(100);
        r.input()->setFocus();
        // Brings the time since the blur to 500 ms, well past the point where the list would have
        // closed without the refocus.
        r.advance(400);
        QVERIFY(r.own().commands.isShown());
        QVERIFY(r.column->suggestionPopup()->isVisible());
    }

    void popupSitsAboveTheInput()
    {
        ComposerRig r;
        r.type(QStringLiteral("/"));
        SuggestionPopup *popup = r.column->suggestionPopup();
        QVERIFY(popup->isVisible());
        // Maps the anchor into the column's coordinates so that it can be compared with the
        // popup's geometry.
        const QRect anchor(r.column->inputRegion()->anchor()->mapTo(r.column, QPoint()),
                           r.column->inputRegion()->anchor()->size());
        // QRect::bottom() is top + height - 1, so the 1 gives the true lower edge: top 100 and
        // height 50 give bottom 149 and edge 150.
        QCOMPARE(popup->geometry().bottom() + 1, anchor.top() - SuggestionPopup::gapAboveInput);
        QCOMPARE(popup->x(), anchor.left());
        QCOMPARE(popup->width(), anchor.width());
        QCOMPARE(popup->height(), SuggestionPopup::maxHeight);   // ten rows scroll
        r.value().setText(QStringLiteral("be"), 2);
        QVERIFY(popup->height() > 20 && popup->height() < SuggestionPopup::maxHeight);
        // A shorter popup must also move down, or the gap above the input would grow as rows
        // disappear.
        QCOMPARE(popup->geometry().bottom() + 1, anchor.top() - SuggestionPopup::gapAboveInput);
        // The input has to keep the focus, since losing it starts the delay that hides the list.
        QVERIFY(!popup->hasFocus());
    }
};

QTEST_MAIN(TestComposerCompletion)
#include "test_composer_completion.moc"
