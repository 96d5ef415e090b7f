// The composer's keys on the real input: the decision table, Enter and its
// modifiers, the input history, the drafts per conversation, the clipboard.

#include "ComposerRig.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>

namespace {
using Mods = Qt::KeyboardModifiers;
const QChar kBold(0x02);

// Collects the codes that are on in the order of the list below, not in the order they were
// toggled, so a test can compare the result with a plain string. Code 0x03, the colour, isn't in
// the list, so a chosen colour would not show up here.
QString formats(const ComposerState &state)
{
    QString out;
    for (QChar c : {QChar(0x02), QChar(0x1D), QChar(0x1F), QChar(0x1E), QChar(0x16), QChar(0x11)})
        if (state.formats.has(c))
            out += c;
    return out;
}

// Finds the dialog by walking the application's top-level windows, because the composer opens it
// itself and hands back no pointer. A hidden dialog doesn't count, and the title has to match
// exactly: if the window's title changes, this returns null and the checks that no dialog is open
// would pass without proving anything.
QDialog *colourDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->windowTitle() == QStringLiteral("Color mIRC"))
            return d;
    return nullptr;
}
} // namespace

// Builds a fresh ComposerRig in each test, so history, drafts and formats start empty; the
// clipboard is the exception, being shared by the whole process. Keys take two routes: r.key()
// acts on the real input and its effect is read from the text or the state, while a direct call to
// handleComposerKey() gives the bool that tells a handled key from one passed on. The list that is
// open, the text in the input and the history together decide what one key does, so each test
// first brings these three into a known state.
class TestComposerKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row of the table by its result: handled stops the key, ignored
    // passes it to the field and the screen.
    void decisionTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("list");   // "", "commands" or "nicks"
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("formats");
        // Kept as int because the "mods" column is int; decisionTable() turns the number back into
        // Mods. The strings on the next line are the codes expected to be on after the key, and an
        // empty string means that no format was toggled.
        const int ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, shift = Qt::ShiftModifier;
        const QString b(QChar(0x02)), i(QChar(0x1D)), u(QChar(0x1F)), s(QChar(0x1E)), r(QChar(0x16)), m(QChar(0x11));
        QTest::newRow("1a ctrl+c without selection") << "hola" << "" << int(Qt::Key_C) << ctrl << false << "";
        QTest::newRow("2 ctrl+a") << "hola" << "" << int(Qt::Key_A) << ctrl << false << "";
        QTest::newRow("3 ctrl+b") << "" << "" << int(Qt::Key_B) << ctrl << true << b;
        QTest::newRow("3 cmd+b") << "" << "" << int(Qt::Key_B) << meta << true << b;
        QTest::newRow("4 ctrl+i") << "" << "" << int(Qt::Key_I) << ctrl << true << i;
        QTest::newRow("5 cmd+u") << "" << "" << int(Qt::Key_U) << meta << true << u;
        QTest::newRow("6 ctrl+shift+k") << "" << "" << int(Qt::Key_K) << (ctrl | shift) << false << "";
        QTest::newRow("6 cmd+shift+k") << "" << "" << int(Qt::Key_K) << (meta | shift) << false << "";
        QTest::newRow("7 ctrl+s") << "" << "" << int(Qt::Key_S) << ctrl << true << s;
        QTest::newRow("8 ctrl+r") << "" << "" << int(Qt::Key_R) << ctrl << true << r;
        // Ctrl+Shift+R is the window's season ranking: the composer lets it through.
        QTest::newRow("8 ctrl+shift+r") << "" << "" << int(Qt::Key_R) << (ctrl | shift) << false << "";
        QTest::newRow("9 ctrl+m") << "" << "" << int(Qt::Key_M) << ctrl << true << m;
        // An open list doesn't swallow the format keys: the text "/j" shows the commands, and
        // Ctrl+B still turns bold on.
        QTest::newRow("9 ctrl+b with commands open") << "/j" << "commands" << int(Qt::Key_B) << ctrl << true << b;
        QTest::newRow("ctrl+v is the field's") << "" << "" << int(Qt::Key_V) << ctrl << false << "";
        QTest::newRow("11 down in commands") << "/j" << "commands" << int(Qt::Key_Down) << 0 << true << "";
        QTest::newRow("13 tab in commands") << "/j" << "commands" << int(Qt::Key_Tab) << 0 << true << "";
        QTest::newRow("14 escape in commands") << "/j" << "commands" << int(Qt::Key_Escape) << 0 << true << "";
        QTest::newRow("15 up in nicks") << "an" << "nicks" << int(Qt::Key_Up) << 0 << true << "";
        QTest::newRow("15 backtab in nicks") << "an" << "nicks" << int(Qt::Key_Backtab) << shift << true << "";
        // The rig has sent nothing yet, so there is no line to recall and Up goes to the field,
        // which can move the caret within the two lines. With a history the same key replaces the
        // text, as historyKeepsTheNewest24AndReplacesAThreeLineText() shows.
        QTest::newRow("16 up without history") << "a\nb" << "" << int(Qt::Key_Up) << 0 << false << "";
        QTest::newRow("17 down not browsing") << "x" << "" << int(Qt::Key_Down) << 0 << false << "";
        QTest::newRow("tab without a list") << "x" << "" << int(Qt::Key_Tab) << 0 << false << "";
        // Handled although there is nothing to send: if the key were passed on, the field would
        // put a line break after the spaces.
        QTest::newRow("21 enter on spaces") << "   " << "" << int(Qt::Key_Return) << 0 << true << "";
        QTest::newRow("23 a letter") << "" << "" << int(Qt::Key_X) << 0 << false << "";
    }
    void decisionTable()
    {
        QFETCH(QString, text);
        QFETCH(QString, list);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(bool, handled);
        QFETCH(QString, formats);
        ComposerRig r;
        // Setting the text with the caret at its end is what opens the list: "/j" shows the
        // commands, "an" the nicks, "hola" neither. The two checks that follow make a row fail
        // here, and not at the key, when its starting state is wrong.
        r.value().setText(text, int(text.size()));
        QCOMPARE(r.own().commands.isShown(), list == QStringLiteral("commands"));
        QCOMPARE(r.own().nicks.isShown(), list == QStringLiteral("nicks"));
        QCOMPARE(r.composer().handleComposerKey({key, Mods(mods), true, false}), handled);
        // The leading :: is needed, since the fetched local variable of the same name hides the
        // helper function.
        QCOMPARE(::formats(r.own()), formats);
        // This matters most for the Ctrl+Shift+K rows: the key must come back as ignored and must
        // not have opened the dialog on the way.
        QVERIFY(!colourDialog());
    }

    // Presses only: repeats, releases and keys without the focus do nothing.
    void onlyFocusedPressesAct_data()
    {
        QTest::addColumn<bool>("press");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("press") << true << false << true << true;
        // A held Ctrl+B sends repeats, and each one would flip bold again, so the final state
        // would depend on how long the key was down.
        QTest::newRow("repeat") << true << true << true << false;
        QTest::newRow("release") << false << false << true << false;
        QTest::newRow("no focus") << true << false << false << false;
    }
    void onlyFocusedPressesAct()
    {
        QFETCH(bool, press);
        QFETCH(bool, repeat);
        QFETCH(bool, focused);
        QFETCH(bool, toggles);
        ComposerRig r;
        if (!focused) {
            r.column->area()->list()->setFocus();
            r.rig.settle();
            QVERIFY(!r.input()->hasFocus());
        }
        // sendEvent() delivers straight to the input whether or not it has the focus. The "no
        // focus" row therefore tests the composer's own check and not Qt's routing of keys.
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_B, Qt::ControlModifier, QString(), repeat);
        QApplication::sendEvent(r.input(), &event);
        QCOMPARE(r.own().formats.has(kBold), toggles);
    }

    // Row 18 with every modifier and the keypad; plain Enter sends.
    void enterBreaksTheLineWithAnyModifier_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("shift") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
        QTest::newRow("ctrl") << int(Qt::Key_Return) << int(Qt::ControlModifier);
        QTest::newRow("cmd") << int(Qt::Key_Return) << int(Qt::MetaModifier);
        QTest::newRow("alt") << int(Qt::Key_Return) << int(Qt::AltModifier);
        // Keypad Enter carries KeypadModifier by itself. That flag must not count as a modifier:
        // here Shift breaks the line, while the test below sends with the keypad flag alone.
        QTest::newRow("keypad shift") << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier);
    }
    void enterBreaksTheLineWithAnyModifier()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        ComposerRig r;
        r.type(QStringLiteral("an"));
        QVERIFY(r.own().nicks.isShown());   // also while a list is open
        r.key(key, Qt::KeyboardModifiers(mods));
        QCOMPARE(r.input()->text(), QStringLiteral("an\n"));
        QCOMPARE(r.value().text(), QStringLiteral("an\n"));
        QVERIFY(r.sentMatching(QStringLiteral("PRIVMSG")).isEmpty());
        r.type(QStringLiteral("hola"));
        r.key(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(r.sentMatching(QStringLiteral("PRIVMSG")), QStringList{QStringLiteral("PRIVMSG #sala :an\uE000hola")});
        QCOMPARE(r.input()->text(), QString());
    }

    // With a list open and no row selected, Enter takes the first row in place of the typed word
    // and adds a space; it doesn't submit. The empty services.calls proves that "/join " was not
    // run. In "hola bE" just the last word is replaced, and the match ignores case.
    void enterAcceptsTheFirstSuggestion()
    {
        ComposerRig r;
        r.type(QStringLiteral("/jo"));
        QVERIFY(r.own().commands.isShown());
        r.key(Qt::Key_Return);
        QCOMPARE(r.input()->text(), QStringLiteral("/join "));
        QVERIFY(!r.own().commands.isShown());
        QVERIFY(r.rig.services.calls.isEmpty());
        r.value().clear();
        r.type(QStringLiteral("hola bE"));
        r.key(Qt::Key_Return);
        QCOMPARE(r.input()->text(), QStringLiteral("hola bea "));
    }

    // The index starts at -1, so four Downs over three rows give 0, 1, 2 and then 0 again. Up from
    // 0 goes to 2, Tab moves on to 0 and Backtab returns to 2, which makes Enter accept the third
    // row, "Andres", instead of the first.
    void suggestionMovesWrap()
    {
        ComposerRig r;
        r.type(QStringLiteral("an"));   // ana, ANDREA, Andres
        QCOMPARE(r.own().nicks.rows(),
                 (QStringList{QStringLiteral("ana"), QStringLiteral("ANDREA"), QStringLiteral("Andres")}));
        QList<int> seen;
        for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
            r.key(k);
            seen << r.own().nicks.index();
        }
        QCOMPARE(seen, (QList<int>{0, 1, 2, 0}));
        r.key(Qt::Key_Up);
        QCOMPARE(r.own().nicks.index(), 2);
        r.key(Qt::Key_Tab);
        QCOMPARE(r.own().nicks.index(), 0);
        r.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(r.own().nicks.index(), 2);
        r.key(Qt::Key_Return);
        QCOMPARE(r.input()->text(), QStringLiteral("Andres "));
        // Up on a fresh command list (nothing selected) takes the last row.
        r.value().clear();
        r.type(QStringLiteral("/"));
        r.key(Qt::Key_Up);
        QCOMPARE(r.own().commands.index(), int(r.own().commands.rows().size()) - 1);
        r.key(Qt::Key_Escape);
        QVERIFY(!r.own().commands.isShown());
    }

    void ctrlKOpensTheColourDialogAndCtrlShiftKReachesTheScreen()
    {
        ComposerRig r;
        r.key(Qt::Key_K, Qt::ControlModifier);
        // The dialog may appear only once the event loop has run, hence the polling check. After
        // reject() the loop runs again before the dialog is expected to be gone.
        QTRY_VERIFY(colourDialog());
        colourDialog()->reject();
        r.rig.settle();
        QVERIFY(!colourDialog());
        // The composer ignores keys while the input lacks the focus. Without this line the next
        // check could pass just because the dialog had taken the focus away.
        r.input()->setFocus();
        r.key(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!colourDialog());
    }

    void historyBrowsing()
    {
        ComposerRig r;
        for (const QString &line : {QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("dos"), QStringLiteral("tres")}) {
            r.type(line);
            r.key(Qt::Key_Return);
        }
        // "dos" was sent twice in a row and is kept once, so the walk below goes from "tres" to
        // "dos" in one step and from there to "uno".
        QCOMPARE(r.own().history.linesOf(QStringLiteral("#sala")),
                 (QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")}));
        // The first Up sets this unsent text aside as the draft. Two steps up and two down show
        // "tres", "dos", "tres" and then the draft, with the caret at its end.
        r.type(QStringLiteral("borrador"));
        QStringList shown;
        for (int k : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}) {
            r.key(k);
            shown << r.input()->text();
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("tres"), QStringLiteral("dos"), QStringLiteral("tres"),
                                     QStringLiteral("borrador")}));
        QCOMPARE(r.input()->textCursor().position(), int(QStringLiteral("borrador").size()));
        // Up at the oldest line stays there.
        for (int n = 0; n < 5; ++n)
            r.key(Qt::Key_Up);
        QCOMPARE(r.input()->text(), QStringLiteral("uno"));
        // Typing ends browsing: Down is passed on and the draft is gone.
        r.type(QStringLiteral("x"));
        // An index of -1 means that no walk is under way. The typed "x" was added to the recalled
        // "uno" and the result is now ordinary text, so Down has nowhere to go and leaves "unox"
        // alone.
        QCOMPARE(r.own().history.index(), -1);
        QVERIFY(!r.composer().handleComposerKey({Qt::Key_Down, Qt::NoModifier, true, false}));
        QCOMPARE(r.input()->text(), QStringLiteral("unox"));
        QCOMPARE(r.own().history.draft(), QString());
    }

    // Sends 25 different lines, so the oldest falls out and "línea 2" becomes the first of the 24
    // left. The second half shows that a text of several lines doesn't stop Up from recalling the
    // newest line once there is a history.
    void historyKeepsTheNewest24AndReplacesAThreeLineText()
    {
        ComposerRig r;
        for (int n = 1; n <= 25; ++n) {
            r.value().setText(QStringLiteral("línea %1").arg(n), 8);
            r.composer().submitComposer();
        }
        const QStringList lines = r.own().history.linesOf(QStringLiteral("#sala"));
        QCOMPARE(lines.size(), 24);
        QCOMPARE(lines.first(), QStringLiteral("línea 2"));
        QCOMPARE(lines.last(), QStringLiteral("línea 25"));
        r.type(QStringLiteral("a"));
        r.key(Qt::Key_Return, Qt::ShiftModifier);
        r.type(QStringLiteral("b"));
        r.key(Qt::Key_Return, Qt::ShiftModifier);
        r.type(QStringLiteral("c"));
        QTextCursor c = r.input()->textCursor();
        // In "a\nb\nc" position 3 lies just after "b", so the field itself could move the caret up
        // to "a". The history still takes the key.
        c.setPosition(3);   // the middle line
        r.input()->setTextCursor(c);
        r.key(Qt::Key_Up);
        QCOMPARE(r.input()->text(), QStringLiteral("línea 25"));
    }

    // A password never comes back with Arrow Up, though it was sent.
    void secretLinesStayOutOfTheHistory_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("msg identify") << "/msg nick identify x";
        QTest::newRow("ns identify") << "/ns identify clave";
        QTest::newRow("oper") << "/oper admin clave";
        QTest::newRow("pass") << "/pass clave";
        QTest::newRow("register") << "/msg NickServ register clave correo@x.es";
        QTest::newRow("ghost") << "/msg nickserv ghost yo clave";
    }
    void secretLinesStayOutOfTheHistory()
    {
        QFETCH(QString, line);
        ComposerRig r;
        r.type(QStringLiteral("antes"));
        r.key(Qt::Key_Return);
        r.type(line);
        // Closes a suggestion list that the line may have opened; with one open, Enter would
        // accept a row instead of submitting.
        r.key(Qt::Key_Escape);
        r.key(Qt::Key_Return);
        // The line reaches the command handler whole, password included: being secret changes what
        // is remembered, not what is run.
        QCOMPARE(r.rig.services.calls.last(), QStringLiteral("slash:") + line);
        r.key(Qt::Key_Up);
        QCOMPARE(r.input()->text(), QStringLiteral("antes"));
        // A second Up stays on "antes", which shows that it is the oldest line as well as the
        // newest and that nothing else was recorded around it.
        r.key(Qt::Key_Up);
        QCOMPARE(r.input()->text(), QStringLiteral("antes"));
    }

    // Opening another conversation stores the text of the one being left and loads the draft of
    // the one entered, or an empty input if it has none. Going back and forth has to bring back
    // both texts, and sending in "bea" removes the draft kept under that name.
    void draftsFollowTheConversation()
    {
        ComposerRig r;
        r.type(QStringLiteral("para la sala"));
        r.open(QStringLiteral("bea"));
        QCOMPARE(r.input()->text(), QString());
        r.type(QStringLiteral("para bea"));
        r.open(QStringLiteral("#sala"));
        QCOMPARE(r.input()->text(), QStringLiteral("para la sala"));
        r.open(QStringLiteral("bea"));
        QCOMPARE(r.input()->text(), QStringLiteral("para bea"));
        QCOMPARE(r.own().drafts.draftOf(QStringLiteral("#sala")), QStringLiteral("para la sala"));
        // A submit drops the conversation's draft.
        r.key(Qt::Key_Return);
        QVERIFY(!r.own().drafts.has(QStringLiteral("bea")));
    }

    void clipboardKeys()
    {
        ComposerRig r;
        QClipboard *clipboard = QGuiApplication::clipboard();
        // A marker text: if Ctrl+C without a selection wrote anything, even an empty string, the
        // check below would see it.
        clipboard->setText(QStringLiteral("antes"));
        r.type(QStringLiteral("hola mundo"));
        // Nothing selected: the field's own copy (which copies nothing).
        r.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("antes"));
        QTextCursor c = r.input()->textCursor();
        c.setPosition(5);
        // The anchor stays at 5 and the caret moves to 10, which selects "mundo" in "hola mundo".
        // With a selection the composer handles Ctrl+C itself, whereas row 1a of the table passes
        // it on.
        c.setPosition(10, QTextCursor::KeepAnchor);
        r.input()->setTextCursor(c);
        QVERIFY(r.composer().handleComposerKey({Qt::Key_C, Qt::ControlModifier, true, false}));
        QCOMPARE(clipboard->text(), QStringLiteral("mundo"));
        // Overwritten so that the second copy, now sent through the input, has something to
        // change; otherwise the "mundo" from the direct call would satisfy the check.
        clipboard->setText(QStringLiteral("otra"));
        r.key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("mundo"));
        QCOMPARE(r.input()->text(), QStringLiteral("hola mundo"));
        // Shift+Insert pastes over the selection.
        clipboard->setText(QStringLiteral("amigos"));
        r.key(Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(r.input()->text(), QStringLiteral("hola amigos"));
        // The paste starts at 5, where the selection began, and "amigos" has 6 characters, so the
        // caret ends at 11.
        QCOMPARE(r.input()->textCursor().position(), 11);
    }
};

QTEST_MAIN(TestComposerKeys)
#include "test_composer_keys.moc"
