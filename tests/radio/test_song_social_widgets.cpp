// The song bar, its reaction buttons, the poll dialog, the vote card and the
// request dialog, offscreen over the fake session.

#include "SongSocialFixture.h"

#include "core/AppContainer.h"
#include "radio/PollVoteCard.h"
#include "radio/ProfileRadio.h"
#include "radio/SongReactionButton.h"
#include "radio/SongRequest.h"
#include "radio/SongSocialBar.h"
#include "radio/SongSocialInstall.h"
#include "screens/chat/ChatScreenProviders.h"

#include "WidgetSnapshot.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The bar is built on objects owned by the fixture base. Members of a derived struct are destroyed
// before its base, so the bar goes first and does not outlive the clock, states and social it was
// given.
struct BarRig : SongSocialFixture {
    std::unique_ptr<SongSocialBar> bar;
    explicit BarRig(const QString &song = QStringLiteral("Artista - Tema")) : SongSocialFixture(song)
    {
        bar = std::make_unique<SongSocialBar>(SongSocialBar::Inputs{*social, clock, current, status});
        // The bar has no parent and no layout around it, so its height has to be set by hand from
        // its size hint.
        bar->resize(420, bar->sizeHint().height());
    }
    bool shown(QWidget *w) const { return !w->isHidden(); }
};

} // namespace

class TestSongSocialWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void barTakesNoSpaceWithoutSongOrPoll();
    void pollWithoutSongShowsOnlyTheCard();
    void startPollButtonOnlyForDjOrOperator();
    void reactionsFollowTheStateAndTheTags();
    void tickerRunsWhileAPollIsOpen();
    void pollDialogKeepsErrorsInside();
    void voteCardSharesAndTaps();
    void resultCardAndCreatorButtons();
    void requestDialogSendsTrimmedText();
    void requestTargets_data();
    void requestTargets();
    void sendRowAndCardReachDifferentTargets();
    void snapshots();
};

void TestSongSocialWidgets::barTakesNoSpaceWithoutSongOrPoll()
{
    // Braces are needed here: BarRig rig(QString()) would declare a function instead of an object.
    BarRig rig{QString()};
    QVERIFY(rig.bar->isHidden());
    rig.setSong(QStringLiteral("Una - Canción"));
    QVERIFY(!rig.bar->isHidden());
    // Outside the radio and main channels it goes.
    rig.current.setState(QStringLiteral("#sala"));
    QVERIFY(rig.bar->isHidden());
}

void TestSongSocialWidgets::pollWithoutSongShowsOnlyTheCard()
{
    BarRig rig{QString()};
    // The poll alone has to bring the bar up, since this rig has no song.
    rig.receivePoll(QStringLiteral("p1"), {"A", "B"});
    QVERIFY(!rig.bar->isHidden());
    // isVisibleTo(bar) tells whether the child would show if the bar did, so the answer does not
    // depend on the state of the bar's window.
    QVERIFY(rig.bar->voteCard()->isVisibleTo(rig.bar.get()));
    QVERIFY(!rig.bar->caption()->isVisibleTo(rig.bar.get()));
    QVERIFY(rig.bar->startPollButton()->isHidden());
}

void TestSongSocialWidgets::startPollButtonOnlyForDjOrOperator()
{
    BarRig rig;
    QVERIFY(rig.bar->startPollButton()->isHidden()); // neither DJ nor operator
    rig.liveDj.setState(QStringLiteral("ANA"));
    // The live DJ is not among the bar's inputs, so the test has the bar read it again. The same
    // goes for the tags switched off further down.
    rig.bar->rebuild();
    QVERIFY(!rig.bar->startPollButton()->isHidden());
    // A closed poll that was not dismissed hides it until its card is closed.
    rig.receivePoll(QStringLiteral("p1"), {"A", "B"});
    // An end line closes the poll but leaves it in the state, where the result card still needs
    // it. It goes when the card's close button is clicked, and the start button comes back at that
    // point.
    rig.tag(QStringLiteral("dj"), QStringLiteral("end p1"));
    QVERIFY(rig.social->state().poll->closed);
    QVERIFY(rig.bar->startPollButton()->isHidden());
    rig.bar->voteCard()->closeButton()->click();
    QVERIFY(!rig.social->state().poll);
    QVERIFY(!rig.bar->startPollButton()->isHidden());
    // Without tags it is not offered either.
    rig.session.tags = false;
    rig.bar->rebuild();
    QVERIFY(rig.bar->startPollButton()->isHidden());
}

void TestSongSocialWidgets::reactionsFollowTheStateAndTheTags()
{
    BarRig rig;
    // These pointers are taken once and used to the end of the test, across rebuild(). The bar
    // must therefore update its buttons in place; replacing them would leave the list dangling.
    const QList<SongReactionButton *> buttons = rig.bar->reactionButtons();
    QStringList order;
    for (SongReactionButton *b : buttons)
        order << b->emoji();
    // The heart is two code points, U+2764 and the variation selector U+FE0F. Without the selector
    // it is a different string and the comparison fails.
    QCOMPARE(order, (QStringList{"🔥", "\u2764\uFE0F", "😍", "👏", "💃", "😴"}));
    QCOMPARE(rig.bar->caption()->text(), QStringLiteral("¿Qué te parece esta canción?"));
    // A reaction line carries the emoji and the key of the song. This one comes from somebody
    // else, so the count rises to 1 while the button does not yet become the user's own.
    rig.tag(QStringLiteral("bea"), QStringLiteral("react 😍 ") + rig.key());
    QCOMPARE(buttons[2]->count(), 1);
    QCOMPARE(buttons[2]->shownText(), QStringLiteral("😍 1"));
    // A count of zero is left out of the text: "🔥" with no reactions, but "😍 1" with one.
    QCOMPARE(buttons[0]->shownText(), QStringLiteral("🔥"));
    QCOMPARE(buttons[2]->toolTip(), QStringLiteral("Reaccionar a la canción"));
    // The click adds the user's reaction to bea's, 1 + 1 = 2, and from then on the tooltip offers
    // to take it back.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QCOMPARE(rig.session.sent.last(), QStringLiteral("react 😍 ") + rig.key());
    QVERIFY(buttons[2]->isOwn());
    QCOMPARE(buttons[2]->count(), 2);
    QCOMPARE(buttons[2]->toolTip(), QStringLiteral("Quitar reacción"));

    // Without tags: shown, disabled, and checked again every 2 s.
    rig.session.tags = false;
    rig.bar->rebuild();
    QCOMPARE(rig.bar->caption()->text(), QStringLiteral("Reacciones no disponibles en esta conexión"));
    QVERIFY(!buttons[0]->isEnabled());
    QVERIFY(rig.bar->tagsCheckRunning());
    // The first check, at 2000 ms, still finds no tags and must leave another one pending.
    rig.clock.advance(2000);
    QVERIFY(rig.bar->tagsCheckRunning());
    rig.session.tags = true;
    // The check at 4000 ms finds the tags and stops. It also has to enable the buttons by itself,
    // as no rebuild() is called here.
    rig.clock.advance(2000);
    QVERIFY(!rig.bar->tagsCheckRunning());
    QVERIFY(buttons[0]->isEnabled());
}

void TestSongSocialWidgets::tickerRunsWhileAPollIsOpen()
{
    BarRig rig;
    QVERIFY(!rig.bar->tickerRunning());
    // The last argument is the time left in seconds: 125 = 2 × 60 + 5, shown as 2:05. The number
    // after the dot is the count of votes.
    rig.receivePoll(QStringLiteral("p1"), {"A", "B"}, 125);
    QVERIFY(rig.bar->tickerRunning());
    QCOMPARE(rig.bar->voteCard()->countText(), QStringLiteral("2:05 · 0"));
    rig.clock.advance(1000);
    QCOMPARE(rig.bar->voteCard()->countText(), QStringLiteral("2:04 · 0"));
    rig.tag(QStringLiteral("dj"), QStringLiteral("end p1"));
    QVERIFY(!rig.bar->tickerRunning());
    // The closed p1 was not dismissed. A new poll takes its place all the same and starts the
    // ticker again.
    rig.receivePoll(QStringLiteral("p2"), {"A", "B"});
    QVERIFY(rig.bar->tickerRunning());
    // The poll p2 is still open, but the bar is hidden in this conversation, so the ticker has
    // nothing to redraw and must stop.
    rig.current.setState(QStringLiteral("#sala"));
    QVERIFY(!rig.bar->tickerRunning());
}

void TestSongSocialWidgets::pollDialogKeepsErrorsInside()
{
    SongSocialFixture f;
    f.makeOperator();
    // A copy of the fixture's status is changed, with blanks around the next song to show that the
    // dialog trims it before offering it as the first option.
    RadioStatus next = *f.status.state().status;
    next.nextDisplay = QStringLiteral("  Siguiente - Tema  ");
    PollDialog dialog(*f.social, next);
    QCOMPARE(dialog.field(0)->text(), QStringLiteral("Siguiente - Tema"));
    QVERIFY(dialog.field(1)->text().isEmpty());
    QCOMPARE(dialog.field(3)->maxLength(), 80);
    QCOMPARE(dialog.minutes(), 2);
    QVERIFY(dialog.maximumWidth() <= 440);
    dialog.show();
    // One option is filled in, which is too few. The dialog must stay open with the message in its
    // own label, and no poll may reach the state.
    dialog.launch();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.errorLabel()->text(), QStringLiteral("Escribe al menos dos opciones."));
    QVERIFY(!f.social->state().poll);
    dialog.field(1)->setText(QStringLiteral("Otra"));
    dialog.findChild<QPushButton *>(QStringLiteral("pollMinutes5"))->click();
    QCOMPARE(dialog.minutes(), 5);
    dialog.findChild<QPushButton *>(QStringLiteral("pollLaunch"))->click();
    QVERIFY(!dialog.isVisible());
    // Five minutes are 300 seconds. The comparison can be exact because the fake clock moves only
    // when a test advances it.
    QCOMPARE(f.social->state().poll->endsAt, f.clock.now().addSecs(300));
    // The fields left empty add no options: the list holds the two filled ones, in the order of
    // the fields.
    QCOMPARE(f.social->state().poll->options, (QStringList{"Siguiente - Tema", "Otra"}));
}

void TestSongSocialWidgets::voteCardSharesAndTaps()
{
    BarRig rig;
    rig.receivePoll(QStringLiteral("p1"), {"Uno", "Dos"});
    PollVoteCard *card = rig.bar->voteCard();
    QCOMPARE(card->rows().size(), 2);
    // With no votes at all the share is 0%, so a total of zero must not be used as a divisor.
    QCOMPARE(card->rows()[0]->countText(), QStringLiteral("0% (0)"));
    // Options are numbered from 0 in a vote line, so "vote p1 1" is a vote for "Dos".
    rig.tag(QStringLiteral("bea"), QStringLiteral("vote p1 1"));
    rig.tag(QStringLiteral("carlos"), QStringLiteral("vote p1 1"));
    rig.tag(QStringLiteral("dani"), QStringLiteral("vote p1 0"));
    // Two of three votes are 66.7%, rounded to 67, and one of three is 33.3%, rounded to 33.
    QCOMPARE(card->rows()[1]->countText(), QStringLiteral("67% (2)"));
    QCOMPARE(card->rows()[0]->countText(), QStringLiteral("33% (1)"));
    QCOMPARE(card->title(), QStringLiteral("¿Qué suena después?"));
    QVERIFY(!card->rows()[1]->isWinner()); // only a closed poll has a winner

    // A tap votes; the row of the own vote sends nothing more.
    QVERIFY(card->rows()[0]->isTappable());
    QTest::mouseClick(card->rows()[0], Qt::LeftButton);
    QCOMPARE(rig.session.sent.last(), QStringLiteral("vote p1 0"));
    QVERIFY(card->rows()[0]->isOwn());
    rig.clock.advance(1000);
    // This size is the reference for two taps: the one on the row already voted and, at the end,
    // the one on a row without tags. Neither may send a line.
    const qsizetype sent = rig.session.sent.size();
    QTest::mouseClick(card->rows()[0], Qt::LeftButton);
    QCOMPARE(rig.session.sent.size(), sent);

    // Without tags the rows take no taps, but their counts still move.
    rig.session.tags = false;
    rig.bar->rebuild();
    QVERIFY(!card->rows()[1]->isTappable());
    rig.tag(QStringLiteral("eva"), QStringLiteral("vote p1 1"));
    // By now bea, carlos and eva have voted for "Dos", and dani and the user for "Uno": 3 of 5 is
    // 60%.
    QCOMPARE(card->rows()[1]->countText(), QStringLiteral("60% (3)"));
    QTest::mouseClick(card->rows()[1], Qt::LeftButton);
    QCOMPARE(rig.session.sent.size(), sent);
}

void TestSongSocialWidgets::resultCardAndCreatorButtons()
{
    BarRig rig;
    rig.receivePoll(QStringLiteral("p1"), {"Uno", "Dos", "Tres"});
    PollVoteCard *card = rig.bar->voteCard();
    // The poll came from dj, so the button to end it early is not offered to this user.
    QVERIFY(card->endNowButton()->isHidden()); // not the creator
    QVERIFY(card->footer()->text().startsWith(QStringLiteral("Lanzada por dj")));
    // The two votes leave "Uno" and "Tres" level at one each. The first in the list wins, even
    // though the vote for "Tres" arrived earlier.
    rig.tag(QStringLiteral("bea"), QStringLiteral("vote p1 2"));
    rig.tag(QStringLiteral("carlos"), QStringLiteral("vote p1 0"));
    rig.tag(QStringLiteral("dj"), QStringLiteral("end p1"));
    QCOMPARE(card->title(), QStringLiteral("Resultado"));
    QCOMPARE(card->countText(), QStringLiteral("2 votos"));
    QVERIFY(card->rows()[0]->isWinner()); // the first of equal options
    QVERIFY(!card->rows()[2]->isWinner());
    QVERIFY(!card->rows()[0]->isTappable());
    // The check is on the widget around the footer, which hides together with everything in it.
    QVERIFY(card->footer()->parentWidget()->isHidden());
    QVERIFY(!card->closeButton()->isHidden());
    card->closeButton()->click();
    QVERIFY(rig.bar->voteCard()->isHidden());

    // The creator's own poll: "Cerrar ya" ends it.
    rig.makeOperator();
    rig.clock.advance(1000);
    // startPoll() gives something that tests false when the poll starts, hence the negation. The
    // card pointer taken earlier stays in use, so the bar must show the new poll in the same card.
    QVERIFY(!rig.social->startPoll({"A", "B"}, 60));
    QVERIFY(!card->endNowButton()->isHidden());
    card->endNowButton()->click();
    QVERIFY(rig.social->state().poll->closed);
    // The id of this poll was made by startPoll(), not by the test, so just the start of the line
    // is compared.
    QVERIFY(rig.session.sent.last().startsWith(QStringLiteral("end ")));
    QCOMPARE(card->countText(), QStringLiteral("0 votos"));
}

void TestSongSocialWidgets::requestDialogSendsTrimmedText()
{
    QWidget anchor;
    anchor.resize(400, 300);
    anchor.show();
    QStringList sent;
    // The callback joins target and text with a bar, so one string comparison covers both.
    auto *dialog = new SongRequestDialog(
        QStringLiteral("#OndinaRadio"),
        [&](const QString &to, const QString &text) {
            sent << to + u'|' + text;
            return true;
        },
        &anchor);
    dialog->show();
    // Blanks alone count as empty: nothing is sent and the dialog stays open for the user to go on
    // typing.
    dialog->field()->setText(QStringLiteral("    "));
    dialog->sendSongRequest();
    QVERIFY(sent.isEmpty());
    QVERIFY(dialog->isVisible());
    dialog->field()->setText(QStringLiteral("  Artista Rara  -  tema LARGO "));
    QTest::keyClick(dialog->field(), Qt::Key_Return);
    // Only the ends are trimmed. The double blanks inside and the capitals go out as typed, after
    // the ".pedir " command.
    QCOMPARE(sent, QStringList{QStringLiteral("#OndinaRadio|.pedir Artista Rara  -  tema LARGO")});
    QVERIFY(!dialog->isVisible());
    // Deleted before the locals go: the list is destroyed ahead of the anchor, and a dialog left
    // to the anchor would still hold a callback that refers to it.
    delete dialog;
}

void TestSongSocialWidgets::requestTargets_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target");
    // The given channel wins and keeps its own spelling, which is why it differs from the current
    // one in capitals alone.
    QTest::newRow("given channel") << QStringLiteral("#OndinaRadio") << QStringLiteral("#ondinaradio")
                                   << QStringLiteral("#OndinaRadio");
    QTest::newRow("current conversation") << QString() << QStringLiteral("#ondinaradio") << QStringLiteral("#ondinaradio");
    QTest::newRow("neither") << QString() << QString() << QStringLiteral("#OndinaRadio");
}

void TestSongSocialWidgets::requestTargets()
{
    QFETCH(QString, channel);
    QFETCH(QString, current);
    QFETCH(QString, target);
    // The columns hold plain strings, so an empty one stands for an absent value and is turned
    // into nullopt.
    const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    QCOMPARE(songRequestTarget(opt(channel), opt(current)), target);
}

void TestSongSocialWidgets::sendRowAndCardReachDifferentTargets()
{
    AppContainer container;
    // This must come before any dialog or card is opened. The hook it leaves in ProfileRadioCard
    // is static and outlasts the test, hence the reset further down.
    installSongSocial(container);
    currentConversationProvider(container).setState(QStringLiteral("#parlavox"));
    QWidget anchor;
    anchor.show();
    // The send row's seam: the current conversation.
    SongRequestDialog *fromRow = showSongRequestDialog(container, &anchor);
    QCOMPARE(fromRow->target(), QStringLiteral("#parlavox"));
    QVERIFY(anchor.findChild<QWidget *>(QStringLiteral("songRequestBarrier")));
    fromRow->close();
    QTest::qWait(10); // the dialog and its barrier go
    // findChild() also returns hidden widgets, so finding nothing means that the barrier is really
    // gone from the anchor.
    QVERIFY(!anchor.findChild<QWidget *>(QStringLiteral("songRequestBarrier")));
    // The bot's profile card: always the radio channel.
    ProfileRadioCard card(container, QStringLiteral("Lucero"));
    card.show();
    card.findChild<QPushButton *>(QStringLiteral("radioSongRequest"))->click();
    auto *fromCard = card.findChild<SongRequestDialog *>();
    QVERIFY(fromCard);
    QCOMPARE(fromCard->target(), QStringLiteral("#OndinaRadio"));
    fromCard->close();
    ProfileRadioCard::openSongRequest = {}; // it holds this test's container
    // The card of this layer calls its action.
    int requested = 0;
    SongRequestCard own([&] { ++requested; });
    own.button()->click();
    QCOMPARE(requested, 1);
    // The bot's lines reach the live-DJ tracker.
    NowPlayingNotifier &dj = nowPlayingProvider(container);
    // The name is what remains once the "DJ" before it and the "DJ" after it are taken off.
    dj.onChannelMessage(QStringLiteral("Lucero"), QStringLiteral("EN VIVO: DJ Orfeo DJ está al aire"));
    QCOMPARE(dj.state(), std::optional<QString>(QStringLiteral("Orfeo")));
    // The same words from another nick must change nothing; from Lucero, below, they clear the DJ.
    dj.onChannelMessage(QStringLiteral("bea"), QStringLiteral("cabina libre"));
    QCOMPARE(dj.state(), std::optional<QString>(QStringLiteral("Orfeo")));
    dj.onChannelMessage(QStringLiteral("Lucero"), QStringLiteral("cabina libre"));
    QCOMPARE(dj.state(), std::nullopt);
}

void TestSongSocialWidgets::snapshots()
{
    BarRig rig;
    rig.makeOperator();
    rig.tag(QStringLiteral("bea"), QStringLiteral("react 🔥 ") + rig.key());
    rig.tag(QStringLiteral("carlos"), QStringLiteral("react 🔥 ") + rig.key());
    rig.social->react(QStringLiteral("💃"));
    rig.clock.advance(1000);
    QVERIFY(!rig.social->startPoll({"Siguiente - Una canción con un nombre muy largo que no cabe en una línea", "Otra"}, 120));
    // The id is made when the poll starts, so the vote line has to read it from the state.
    rig.tag(QStringLiteral("bea"), QStringLiteral("vote ") + rig.social->state().poll->id + QStringLiteral(" 0"));
    rig.bar->resize(420, rig.bar->sizeHint().height());
    rig.bar->show();
    QTest::qWait(300); // the share bars' 200 ms animation
    QVERIFY(saveWidgetPng(rig.bar.get(), QStringLiteral("radio/song_bar_open.png")));
    rig.social->endPoll();
    // The result card has other contents than the open one, so the height is taken from the hint
    // again before the picture.
    rig.bar->resize(420, rig.bar->sizeHint().height());
    QTest::qWait(300);
    QVERIFY(saveWidgetPng(rig.bar.get(), QStringLiteral("radio/song_bar_result.png")));

    PollDialog dialog(*rig.social, rig.status.state().status);
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("radio/poll_dialog.png")));
    // The empty callback is enough, as nothing is typed or sent before the picture is taken.
    SongRequestDialog request(QStringLiteral("#OndinaRadio"), {});
    QVERIFY(saveWidgetPng(&request, QStringLiteral("radio/song_request_dialog.png")));
    SongRequestCard card({});
    card.resize(360, card.sizeHint().height());
    QVERIFY(saveWidgetPng(&card, QStringLiteral("radio/song_request_card.png")));
}

// Widgets need a QApplication, which this macro creates. The moc output is included below because
// the class with Q_OBJECT is declared in a source file.
QTEST_MAIN(TestSongSocialWidgets)
#include "test_song_social_widgets.moc"
