// The message operations' dialogs: scheduling, the scheduled list,
// "Mis favoritos" and the translation dialogs, offscreen, with snapshots.

#include "core/Clock.h"
#include "core/Preferences.h"
#include "screens/chat/operations/FavouriteMessagesDialog.h"
#include "screens/chat/operations/ScheduleDialogs.h"
#include "screens/chat/operations/TranslationDialogs.h"
#include "services/TranslationCommands.h"
#include "store/FavoriteMessages.h"

#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kNow = 1'767'261'600'000;   // 2026-01-01 10:00 UTC

// The scheduled time is always one hour after kNow; the rows vary only the recurrence, which is
// what changes the tile's lines.
ScheduledMessage entry(const QString &id, const QString &text, bool recurring, std::optional<std::chrono::seconds> interval,
                       std::optional<int> max, int current = 0)
{
    ScheduledMessage m;
    m.id = id;
    m.channel = QStringLiteral("#sala");
    m.message = text;
    m.scheduledTime = localDateTime(kNow + 3'600'000);
    m.isRecurring = recurring;
    m.recurrenceInterval = interval;
    m.maxRecurrences = max;
    m.currentRecurrences = current;
    return m;
}

// The id is always set, unlike the optional one of a real message, so the favourites below each
// have an id of their own.
ChatMessage chat(const QString &nick, const QString &text, qint64 ms, const QString &id)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = QStringLiteral("#sala");
    m.message = text;
    m.timestamp = localDateTime(ms);
    m.messageId = id;
    return m;
}

} // namespace

class TestOperationDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scheduleDialogStartsFromTheComposer();
    void scheduleDialogRecurrence();
    void scheduleDialogConfirms();
    void scheduledTileLines_data();
    void scheduledTileLines();
    void scheduledListCancels();
    void scheduledListEmpty();
    void favourites();
    void favouritesEmpty();
    void autoTraductorStatus();
    void translationsShowAsTyped();

private:
    TestEnv m_env;
};

// Covers the opening values and the limits of the pickers. Passing now in as an argument lets the
// expected date and range be worked out exactly.
void TestOperationDialogs::scheduleDialogStartsFromTheComposer()
{
    const QDateTime now = localDateTime(kNow);
    ScheduleMessageDialog dialog(QStringLiteral("#sala"), QStringLiteral("borrador"), now);
    QCOMPARE(dialog.messageField()->toPlainText(), QStringLiteral("borrador"));
    // The dialog proposes one hour from now with the seconds dropped, since the time is built from
    // hour and minute alone.
    const QDateTime later = now.addSecs(3600);
    QCOMPARE(dialog.selectedDateTime(), QDateTime(later.date(), QTime(later.time().hour(), later.time().minute())));
    // The range starts today and ends 365 days later.
    QCOMPARE(dialog.firstDate(), now.date());
    QCOMPARE(dialog.lastDate(), now.date().addDays(365));
    QVERIFY(dialog.dateButton()->text().endsWith(later.date().toString(QStringLiteral("dd/MM/yyyy"))));
    QVERIFY(!dialog.recurringSwitch()->isChecked());
    // Day 400 lies past the limit of 365, so the pick is ignored and the earlier date stays; it is
    // not moved to the last allowed day.
    dialog.pickDate(now.date().addDays(400));   // outside the picker's range
    QCOMPARE(dialog.selectedDateTime().date(), later.date());
    dialog.pickDate(now.date().addDays(2));
    // The seconds are dropped from a picked time too: 21:45:30 becomes 21:45.
    dialog.pickTime(QTime(21, 45, 30));
    QCOMPARE(dialog.selectedDateTime(), QDateTime(now.date().addDays(2), QTime(21, 45)));
    dialog.messageField()->setPlainText(QStringLiteral("Recordad la reunión de las 22:00"));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("operations/programar_mensaje.png")));
}

// Interval and maximum count only while the recurring switch is on, whatever the buttons and the
// field still hold.
void TestOperationDialogs::scheduleDialogRecurrence()
{
    ScheduleMessageDialog dialog(QStringLiteral("#sala"), QString(), localDateTime(kNow));
    dialog.setRecurring(true);
    QCOMPARE(dialog.intervalButtons().size(), 5);
    QStringList labels;
    for (QPushButton *b : dialog.intervalButtons())
        labels << b->text();
    QCOMPARE(labels, (QStringList{QStringLiteral("1 hora"), QStringLiteral("6 horas"), QStringLiteral("12 horas"),
                                  QStringLiteral("1 día"), QStringLiteral("7 días")}));
    // Two clicks tell a choice from a toggle: a plain checkable button would be off again after
    // the second.
    dialog.intervalButtons()[3]->click();
    dialog.intervalButtons()[3]->click();   // a tap never unselects
    // Index 3 is the button labelled "1 día", hence 24 hours. The check on button 0 below makes
    // sure that another interval is not selected along with it.
    QCOMPARE(dialog.interval(), std::optional<std::chrono::seconds>(24h));
    QVERIFY(dialog.intervalButtons()[3]->isChecked());
    QVERIFY(!dialog.intervalButtons()[0]->isChecked());
    dialog.maximumField()->setText(QStringLiteral("3"));
    QCOMPARE(dialog.maximum(), std::optional<int>(3));
    dialog.messageField()->setPlainText(QStringLiteral("Buenos días a todos"));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("operations/programar_mensaje_recurrente.png")));
    // Text that is not a number gives no maximum, the same as leaving the field without a limit,
    // and raises no error.
    dialog.maximumField()->setText(QStringLiteral("tres"));
    QCOMPARE(dialog.maximum(), std::nullopt);
    // A valid number goes back in first, so the empty maximum checked below can only come from the
    // switch and not from the unreadable text.
    dialog.maximumField()->setText(QStringLiteral("2"));
    dialog.recurringSwitch()->setChecked(false);
    QCOMPARE(dialog.interval(), std::nullopt);
    QCOMPARE(dialog.maximum(), std::nullopt);
}

// Goes from a refused to an accepted confirmation in the same dialog. The hooks write to locals
// declared after the dialog, so they are of use only while this method runs.
void TestOperationDialogs::scheduleDialogConfirms()
{
    ScheduleMessageDialog dialog(QStringLiteral("bea"), QStringLiteral("   "), localDateTime(kNow));
    std::optional<ScheduleRequest> request;
    bool cleared = false;
    QStringList snacks;
    dialog.onSchedule = [&](const ScheduleRequest &r) { request = r; };
    dialog.clearComposer = [&] { cleared = true; };
    // Text and duration are joined into one string, so a single comparison covers both; the
    // expected entry therefore ends in "|4000".
    dialog.showSnackBar = [&](const QString &text, int ms) { snacks << text + u'|' + QString::number(ms); };
    dialog.show();
    // The composer text is only spaces, which counts as empty: no request is made and the dialog
    // stays open for the user to correct it.
    dialog.scheduleButton()->click();
    QVERIFY(!request);
    QVERIFY(dialog.isVisible());
    // The spaces around the text are cut off before the request is made, so "  hola  " is sent as
    // "hola".
    dialog.messageField()->setPlainText(QStringLiteral("  hola  "));
    dialog.setRecurring(true);   // recurring without interval is allowed
    dialog.scheduleButton()->click();
    QVERIFY(request);
    QCOMPARE(request->channel, QStringLiteral("bea"));
    QCOMPARE(request->message, QStringLiteral("hola"));
    QVERIFY(request->isRecurring);
    QCOMPARE(request->recurrenceInterval, std::nullopt);
    // Only an accepted request clears the composer and closes the dialog.
    QVERIFY(cleared);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(snacks, QStringList{QStringLiteral("Mensaje programado para ")
                                 + dialog.selectedDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral("|4000")});
}

// The tail column holds the lines after the message and the date, which are the same for each row
// and are checked by the test itself.
void TestOperationDialogs::scheduledTileLines_data()
{
    QTest::addColumn<ScheduledMessage>("item");
    QTest::addColumn<QStringList>("tail");
    QTest::newRow("single") << entry(QStringLiteral("a"), QStringLiteral("x"), false, std::nullopt, std::nullopt) << QStringList{};
    // A missing interval is shown as zero minutes, with the unit in the singular.
    QTest::newRow("recurring without interval") << entry(QStringLiteral("a"), QStringLiteral("x"), true, std::nullopt, std::nullopt)
                                                << QStringList{QStringLiteral("Recurrente: 0 minuto")};
    // The first number is currentRecurrences as stored, here 0 of 3, and the next row shows it
    // reaching the maximum as 3/3.
    QTest::newRow("maximum 3 before the first send") << entry(QStringLiteral("a"), QStringLiteral("x"), true, 6h, 3)
                                                     << QStringList{QStringLiteral("Recurrente: 6 horas"), QStringLiteral("Repeticiones: 0/3")};
    // An interval of 24 hours is shown as one day, not as hours.
    QTest::newRow("before the last send") << entry(QStringLiteral("a"), QStringLiteral("x"), true, 24h, 3, 3)
                                          << QStringList{QStringLiteral("Recurrente: 1 día"), QStringLiteral("Repeticiones: 3/3")};
}

void TestOperationDialogs::scheduledTileLines()
{
    QFETCH(ScheduledMessage, item);
    QFETCH(QStringList, tail);
    const QStringList lines = scheduledMessageTileLines(item);
    QCOMPARE(lines.first(), item.message);
    QCOMPARE(lines[1], QStringLiteral("Fecha: ") + item.scheduledTime.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    // Comparing the whole rest of the list also catches an extra line, for example a recurrence
    // line on a message sent once.
    QCOMPARE(lines.mid(2), tail);
}

// Cancelling one entry and cancelling all have different reach: the first touches the chosen
// entry, the second empties the service, including conversations the dialog does not list.
void TestOperationDialogs::scheduledListCancels()
{
    VirtualClock clock(kNow);
    Preferences prefs(m_env.path(QStringLiteral("scheduled.ini")));
    ScheduledMessagesService service(prefs, clock);
    // The stored entries are loaded asynchronously, so the test waits for that before it schedules
    // anything.
    QVERIFY(QTest::qWaitFor([&] { return service.isLoaded(); }));
    bool done = false;
    // The coroutine takes its objects as parameters, not captures: the lambda is a temporary that
    // is gone after this statement, and captures read after a suspension would dangle. The
    // referenced locals stay alive because the test waits for done.
    [](ScheduledMessagesService &s, VirtualClock &c, bool &out) -> QCoro::Task<> {
        co_await s.schedule(QStringLiteral("#sala"), QStringLiteral("Recordatorio: la partida empieza a las 22:00 en #juegos, no faltéis que hay premio para el ganador de la noche"),
                            localDateTime(c.nowMs() + 3'600'000), true, 24h, 3);
        // The clock moves 1 ms between calls, so no two entries are made at the same moment.
        c.advance(1);
        co_await s.schedule(QStringLiteral("#sala"), QStringLiteral("Feliz año"), localDateTime(c.nowMs() + 7'200'000), false);
        c.advance(1);
        co_await s.schedule(QStringLiteral("bea"), QStringLiteral("en privado"), localDateTime(c.nowMs() + 7'200'000), false);
        out = true;
    }(service, clock, done);
    QVERIFY(QTest::qWaitFor([&] { return done; }));
    QWidget screen;
    QStringList snacks;
    // The service holds three entries, but the dialog is opened for #sala and lists two; the one
    // for bea is left out, also from the number in the title.
    ScheduledMessagesDialog *dialog = showScheduledMessages(&screen, service, QStringLiteral("#sala"),
                                                            [&](const QString &t, int) { snacks << t; });
    QVERIFY(dialog);
    QCOMPARE(dialog->entries().size(), 2);
    QCOMPARE(dialog->titleText(), QStringLiteral("Mensajes programados 2"));
    QVERIFY(saveWidgetPng(dialog, QStringLiteral("operations/mensajes_programados.png")));
    dialog->cancelScheduledMessageAction(dialog->entries().first().id);
    // Cancelling finishes later, and the snack bar text is the sign that it has, so the counts are
    // read only after it.
    QVERIFY(QTest::qWaitFor([&] { return !snacks.isEmpty(); }));
    QCOMPARE(snacks, QStringList{QStringLiteral("Mensaje programado cancelado")});
    QCOMPARE(dialog->entries().size(), 1);
    // One entry is left in the dialog and two in the service, the second being the one for bea.
    QCOMPARE(service.entries().size(), 2);
    // The pointer becomes null when the dialog is deleted, which is how the test sees that it
    // closed and went away by itself.
    QPointer<ScheduledMessagesDialog> alive(dialog);
    dialog->cancelAllScheduledAction();
    QVERIFY(QTest::qWaitFor([&] { return snacks.size() == 2; }));
    QCOMPARE(snacks.last(), QStringLiteral("Todos los mensajes programados han sido cancelados"));
    QVERIFY(service.entries().isEmpty());   // the private one too
    QVERIFY(QTest::qWaitFor([&] { return !alive; }));
    // With nothing scheduled no dialog is made at all and the caller gets null, so the result has
    // to be checked before use.
    QCOMPARE(showScheduledMessages(&screen, service, QString(), {}), nullptr);
}

void TestOperationDialogs::scheduledListEmpty()
{
    ScheduledMessagesDialog dialog({});
    QCOMPARE(dialog.titleText(), QStringLiteral("Mensajes programados"));
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == u"No hay mensajes programados"; }));
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    // The dialog was not shown, so isVisible() would be false for each button; isVisibleTo() asks
    // whether it would appear. The check passes both when the button is hidden and when it does
    // not exist.
    QVERIFY(std::none_of(buttons.begin(), buttons.end(), [](QPushButton *b) { return b->text() == u"Cancelar todos" && b->isVisibleTo(b->window()); }));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("operations/mensajes_programados_vacio.png")));
}

// Keeps apart what is a favourite and what the dialog shows: the dialog lists favourites found
// among the messages it is given, and a row stays in place after its star is taken off.
void TestOperationDialogs::favourites()
{
    Preferences prefs(m_env.path(QStringLiteral("fav.ini")));
    FavoriteMessagesNotifier favorites(prefs);
    QVERIFY(QTest::qWaitFor([&] { return favorites.isLoaded(); }));
    const ChatMessage older = chat(QStringLiteral("bea"), QStringLiteral("¿Alguien sabe a qué hora empieza el concierto de esta noche en la plaza? Me han dicho que a las nueve pero no estoy segura, y tampoco sé si hay que llevar entrada"), kNow - 3'600'000, QStringLiteral("m1"));
    const ChatMessage newer = chat(QStringLiteral("carlos"), QStringLiteral("<b>x</b> tal cual"), kNow, QStringLiteral("m2"));
    // This one is marked as a favourite but not handed to the dialog.
    const ChatMessage gone = chat(QStringLiteral("dani"), QStringLiteral("ya no está"), kNow, QStringLiteral("m3"));
    favorites.toggle(older);
    favorites.toggle(newer);
    favorites.toggle(gone);
    QWidget screen;
    std::optional<ChatMessage> jumped;
    FavouriteMessagesDialog *dialog = showFavouriteMessagesDialog(&screen, favorites, {older, newer},
                                                                  [&](const ChatMessage &m) { jumped = m; });
    // The one no longer in the list stays a favourite but is not counted.
    QCOMPARE(dialog->titleText(), QStringLiteral("Mis favoritos (2)"));
    // The list runs from newest to oldest although the messages were handed over the other way
    // round.
    QCOMPARE(dialog->listed(), (QList<ChatMessage>{newer, older}));
    // The long text of the older message must not push the dialog beyond 560 pixels either way.
    QVERIFY(dialog->width() <= 560 && dialog->height() <= 560);
    QVERIFY(saveWidgetPng(dialog, QStringLiteral("operations/mis_favoritos.png")));
    // Row 0 is the newer message. Taking off its star changes the store at once but keeps the row,
    // so row 1 below is still the older message.
    dialog->toggleRow(0);
    QVERIFY(!favorites.isFavorite(newer));
    QCOMPARE(dialog->list()->count(), 2);
    QPointer<FavouriteMessagesDialog> alive(dialog);
    // Activating a row hands its message to the jump callback and then closes the dialog, which
    // deletes itself.
    dialog->activateRow(1);
    QCOMPARE(jumped, std::optional<ChatMessage>(older));
    QVERIFY(QTest::qWaitFor([&] { return !alive; }));
}

void TestOperationDialogs::favouritesEmpty()
{
    FavouriteMessagesDialog dialog({});
    QCOMPARE(dialog.titleText(), QStringLiteral("Mis favoritos (0)"));
    QCOMPARE(dialog.emptyText()->text(),
             QStringLiteral("Aún no tienes mensajes favoritos.\nPulsa la estrella de un mensaje para guardarlo aquí."));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("operations/mis_favoritos_vacio.png")));
    // The dialog is not on screen, so visibility is asked relative to it: the text takes the place
    // of the list, and the two are not shown together.
    QVERIFY(dialog.emptyText()->isVisibleTo(&dialog));
    QVERIFY(!dialog.list()->isVisibleTo(&dialog));
}

void TestOperationDialogs::autoTraductorStatus()
{
    // The three lines before these are the target language, the minimum length and the cache size;
    // with no channel active, a single "Ninguno" follows the heading.
    QCOMPARE(translationStatusLines(0, {}, QStringLiteral("#sala")).mid(3, 2),
             (QStringList{QStringLiteral("Canales activados:"), QStringLiteral("Ninguno")}));
    // The channels go in as #sala, #english and come out sorted. The current conversation is given
    // as #Sala and still marks #sala, so the comparison ignores case.
    const QStringList lines = translationStatusLines(12, {QStringLiteral("#sala"), QStringLiteral("#english")}, QStringLiteral("#Sala"));
    QCOMPARE(lines.mid(0, 6), (QStringList{QStringLiteral("Idioma destino: Español"), QStringLiteral("Mínimo caracteres: 3"),
                                           QStringLiteral("Mensajes en caché: 12"), QStringLiteral("Canales activados:"),
                                           QStringLiteral("  • #english"), QStringLiteral("  • #sala (actual)")}));
    AutoTraductorDialog dialog(lines);
    QVERIFY(dialog.bodyText().contains(QStringLiteral("/tradeclear - Limpiar caché")));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("operations/autotraductor.png")));
}

// Chat text can contain tags, and a QLabel left on automatic detection would render them, so each
// label has to be set to plain text to show exactly what was typed.
void TestOperationDialogs::translationsShowAsTyped()
{
    TranslationDialog dialog(QStringLiteral("<b>x</b> hello"), QStringLiteral("<b>x</b> hola"));
    QCOMPARE(dialog.originalLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.translationLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.translationLabel()->text(), QStringLiteral("<b>x</b> hola"));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("operations/traduccion.png")));
    // No translation is a normal outcome and is passed as nullopt; the dialog still opens and says
    // so in place of the text.
    TranslationDialog failed(QStringLiteral("hello"), std::nullopt);
    QCOMPARE(failed.translationLabel()->text(), QStringLiteral("(No se pudo traducir)"));
    // The parent widget is declared first and is still alive while the label is examined.
    QWidget row;
    QLabel *line = translationLineLabel(QStringLiteral("[Traducido de bea]: <i>hola</i>"), &row);
    QCOMPARE(line->textFormat(), Qt::PlainText);
    QVERIFY(line->font().italic());
    QCOMPARE(line->font().pointSize(), 12);
}

QTEST_MAIN(TestOperationDialogs)
#include "test_operation_dialogs.moc"
