// The nick-service dialogs on a scripted session in virtual time: REGISTER,
// the virtual-host gate and its two lines, recover, nothing claimed without
// a session; the reply card of each kind (PNG) and its buttons; the channel
// picker and its empty states (PNG).
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/messagelist/MessageListSeams.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "screens/chat/messagelist/MessageRowDelegate.h"
#include "screens/login/LoginChannelPicker.h"
#include "screens/login/LoginWidgets.h"
#include "screens/login/NickRegistration.h"
#include "screens/login/NickServiceCard.h"
#include "screens/login/RecoverNick.h"
#include "screens/login/VirtualHost.h"
#include "settings/ThemeNotifier.h"
#include "store/MessagesNotifier.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

// Opens the nick-service dialogs on a plain parent widget, fills them in by object name and
// compares the lines they send and the notices they show. The Rig supplies the session without a
// socket and the virtual clock; server replies are fed in as raw lines and delays are advanced by
// hand. The card tests need no session: they build cards from made-up messages, or reach them
// through the seam that the message list uses. The picker tests stand alone with their own rows
// and reload counter. The metatype declaration lets a reply kind travel through a test data
// column.
Q_DECLARE_METATYPE(NickServiceReplyKind)

namespace {
// The common ground of the dialog tests: a parent window for the dialogs, the record of sent
// lines, and helpers that find, fill and press widgets by name. The container is declared before
// the clock reference because that initializer registers the clock in it.
struct Rig {
    TestEnv env;
    AppContainer container;
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    QStringList sent;
    QWidget screen;

    // With session false the constructor stops before a nick is set or a session started, leaving
    // a window and a config but nobody to send to.
    explicit Rig(bool session = true)
    {
        Config config = loopbackConfig();
        config.hostServiceNick = QStringLiteral("HostServ");
        // The robot's nick and display name differ on purpose: commands have to go to "RoboIP",
        // while the notice to the user has to say "RoboIP el vigilante".
        config.virtualIpRobotNick = QStringLiteral("RoboIP");
        config.virtualIpRobotDisplayName = QStringLiteral("RoboIP el vigilante");
        container.set<Config>("config", std::make_unique<Config>(config));
        screen.resize(900, 700);
        screen.show();
        if (!session)
            return;
        sessionNickProvider(container).setState(QStringLiteral("ana"));
        irc().startSessionWithoutSocket(QStringLiteral("ana"), [this](const QString &line) {
            sent << line;
            return true;
        });
        irc().processIncoming(QStringLiteral(":srv 001 ana :hola"));
    }
    IRCService &irc() { return ircServiceProvider(container); }
    // Returns a visible descendant of the window of type T, or null. Hidden ones are passed over,
    // so a dialog that has closed but is not deleted yet already counts as gone. With T as
    // QDialog, dialogs of derived classes match too.
    template <typename T>
    T *top() const
    {
        const QList<T *> all = screen.findChildren<T *>();
        for (T *d : all)
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Empty both when there is no overlay host and when no bar is showing, so comparing it with a
    // text also proves that a bar is up.
    QString snack() const
    {
        OverlayHost *host = OverlayHost::find(&screen);
        return host && host->currentSnackBar() ? host->currentSnackBar()->text() : QString();
    }
    // Repeats until the host reports no current bar, so that the next check cannot read an old
    // notice. Needed above all where two dialogs show the same text.
    void clearSnacks()
    {
        if (OverlayHost *host = OverlayHost::find(&screen))
            while (host->currentSnackBar())
                host->hideCurrentSnackBar();
    }
    // Zero when no bar is showing.
    int snackMs() const
    {
        OverlayHost *host = OverlayHost::find(&screen);
        return host && host->currentSnackBar() ? host->currentSnackBar()->durationMs() : 0;
    }
    // Replaces the whole content of the field. A failed QVERIFY2 in here records the failure but
    // returns only from this helper, so the calling test runs on. The dialog pointer itself must
    // not be null.
    static void type(QWidget *d, const char *name, const QString &text)
    {
        auto *field = d->findChild<QLineEdit *>(QString::fromLatin1(name));
        QVERIFY2(field, name);
        field->setText(text);
    }
    // Goes through click(), which does nothing on a disabled button, so a press has an effect only
    // when the user could have pressed it too.
    static void press(QWidget *d, const char *name)
    {
        auto *button = d->findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(button, name);
        button->click();
    }
    // No trace of the secret anywhere a conversation keeps lines.
    bool secretKept(const QString &secret)
    {
        // True means that the secret was found in a stored message, which is why the tests assert
        // the negation.
        for (const ChatMessage &m : messagesNotifierProvider(container).state())
            if (m.message.contains(secret))
                return true;
        return false;
    }
};

// A message as the service would leave it: the channel equals the sender's nick, as in a private
// conversation. Passing another nick gives the same text from somebody else.
ChatMessage serviceLine(const QString &text, const QString &nick = QStringLiteral("nick"))
{
    ChatMessage m;
    m.nick = nick;
    m.channel = nick;
    m.message = text;
    // A fixed local time, so the card's clock label is predictable: "18:07".
    m.timestamp = QDateTime(QDate(2026, 3, 4), QTime(18, 7));
    return m;
}

AppTheme theme() { return builtInThemeList().first(); }
} // namespace

// The dialog tests check both sides of each action, the exact line sent and what the user sees.
// Tests with a _data function run once per row, with a fresh fixture each time.
class TestNickServicesDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One dialog goes through a refused and an accepted submission, which shows that an error
    // leaves it usable.
    void registrationSendsRegisterForTheSessionNick()
    {
        Rig rig;
        showNickRegistrationDialog(rig.container, &rig.screen);
        auto *dialog = rig.top<NickRegistrationDialog>();
        QVERIFY(dialog);
        auto *nick = dialog->findChild<QLineEdit *>(QStringLiteral("regNick"));
        // The nick comes from the session and cannot be edited, so the command registers the nick
        // in use.
        QCOMPARE(nick->text(), QStringLiteral("ana"));
        QVERIFY(nick->isReadOnly());
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("regPassword"))->echoMode(), QLineEdit::Password);
        // An invalid form: the texts under the fields, nothing sent.
        Rig::type(dialog, "regPassword", QStringLiteral("abc"));
        // Both fields are wrong: "abc" has 3 characters where 6 are needed, and "ana@correo" has
        // no dot in its domain. Both messages must appear at once.
        Rig::type(dialog, "regEmail", QStringLiteral("ana@correo"));
        Rig::press(dialog, "regAccept");
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("regPasswordError"))->text(),
                 QStringLiteral("La contraseña debe tener al menos 6 caracteres"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("regEmailError"))->text(), QStringLiteral("Por favor ingresa un email válido"));
        QVERIFY(!rig.sent.join(u'\n').contains(QStringLiteral("REGISTER")));
        Rig::type(dialog, "regPassword", QStringLiteral("Secreto9"));
        Rig::type(dialog, "regEmail", QStringLiteral("ana@correo.es"));
        Rig::press(dialog, "regAccept");
        // Comparing the whole filtered list, not just looking for the line, also proves that it
        // was sent exactly once.
        QCOMPARE(rig.sent.filter(QStringLiteral("REGISTER")), QStringList{QStringLiteral("PRIVMSG nick :REGISTER Secreto9 ana@correo.es")});
        QTRY_VERIFY(!rig.top<NickRegistrationDialog>());
        QCOMPARE(rig.snack(), QStringLiteral("Registrando nick \"ana\" en NickServ..."));
        QCOMPARE(rig.snackMs(), 3000);
        QVERIFY(!rig.secretKept(QStringLiteral("Secreto9")));
        // The command carries a password, so it must have gone out directly and not be waiting in
        // the offline queue.
        QCOMPARE(rig.irc().offlineQueue().size(), 0);
    }

    // Tries the register, recover and virtual-host dialogs in turn without a session. Each must
    // tell the user, stay open where it was already open, and send nothing.
    void nothingClaimedWithoutASession()
    {
        Rig rig(false);
        // A nick is set although there is no session, so the refusal has to come from the missing
        // connection and not from an empty nick.
        sessionNickProvider(rig.container).setState(QStringLiteral("ana"));
        showNickRegistrationDialog(rig.container, &rig.screen);
        auto *dialog = rig.top<NickRegistrationDialog>();
        Rig::type(dialog, "regPassword", QStringLiteral("Secreto9"));
        Rig::type(dialog, "regEmail", QStringLiteral("ana@correo.es"));
        Rig::press(dialog, "regAccept");
        QVERIFY(dialog->isVisible());
        QCOMPARE(rig.snack(), QStringLiteral("No estás conectado al servidor"));
        QCOMPARE(rig.snackMs(), 3000);
        // The recover dialog is expected to show the very same text, so the old notice has to go
        // first or the next check would pass on it.
        rig.clearSnacks();
        dialog->reject();

        showRecoverNickDialog(rig.container, &rig.screen);
        auto *recover = rig.top<RecoverNickDialog>();
        Rig::type(recover, "recoverPassword", QStringLiteral("Secreto9"));
        Rig::press(recover, "recoverSend");
        QVERIFY(recover->isVisible());
        QCOMPARE(rig.snack(), QStringLiteral("No estás conectado al servidor"));
        rig.clearSnacks();
        recover->reject();

        // The vhost gate: a dropped session is a missing nick.
        openVirtualHostRequest(rig.container, &rig.screen);
        QTRY_COMPARE(rig.snack(), QStringLiteral("No estás conectado. Por favor, conéctate primero."));
        QVERIFY(!rig.top<QDialog>());
        rig.clearSnacks();
        // And so is its send, when the session dropped while the dialog was open.
        VirtualHostDialog vhost(rig.container, &rig.screen);
        // The dialog is built directly here, because the gate just tested would not open it
        // without a session.
        vhost.show();
        Rig::type(&vhost, "vhostField", QStringLiteral("ana.parlavox.net"));
        Rig::press(&vhost, "vhostSend");
        // The failed send must not leave the dialog in its submitting state, or the user could not
        // try again.
        QVERIFY(vhost.isVisible() && !vhost.submitting());
        QCOMPARE(rig.snack(), QStringLiteral("No estás conectado. Por favor, conéctate primero."));
        rig.clock.advance(1000);
        QVERIFY(rig.sent.isEmpty());
    }

    // The first row shows the trimming: " ana " and " clave1 " become "recover ana clave1". The
    // blank rows hold only spaces, so they are empty once trimmed and must be refused.
    void recoverSendsTrimmedFields_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line"); // empty: nothing sent, dialog open
        QTest::newRow("trimmed") << " ana " << " clave1 " << "PRIVMSG nick :recover ana clave1";
        QTest::newRow("other nick") << "Pepe" << "clave1" << "PRIVMSG nick :recover Pepe clave1";
        QTest::newRow("blank nick") << "   " << "clave1" << "";
        QTest::newRow("blank password") << "ana" << "   " << "";
    }
    // The rows with an empty line end early, after checking that the dialog is still open. The
    // others go on to the closing and the notice.
    void recoverSendsTrimmedFields()
    {
        QFETCH(QString, nick);
        QFETCH(QString, password);
        QFETCH(QString, line);
        Rig rig;
        showRecoverNickDialog(rig.container, &rig.screen);
        auto *dialog = rig.top<RecoverNickDialog>();
        // The field starts with the session nick but can be changed, unlike in registration: the
        // nick to recover may be another one, as the "Pepe" row shows.
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("recoverNick"))->text(), QStringLiteral("ana"));
        QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("recoverPassword"))->echoMode(), QLineEdit::Password);
        Rig::type(dialog, "recoverNick", nick);
        Rig::type(dialog, "recoverPassword", password);
        Rig::press(dialog, "recoverSend");
        const QStringList recovers = rig.sent.filter(QStringLiteral("recover"));
        if (line.isEmpty()) {
            QVERIFY(recovers.isEmpty());
            QVERIFY(dialog->isVisible());
            return;
        }
        QCOMPARE(recovers, QStringList{line});
        QTRY_VERIFY(!rig.top<RecoverNickDialog>());
        QCOMPARE(rig.snack(), QStringLiteral("Enviando comando RECOVER para ") + nick.trimmed() + QStringLiteral("..."));
        QCOMPARE(rig.snackMs(), 2000);
        // The trimmed password is searched for, since that is the form sent. Looking for it with
        // its spaces could miss a stored copy.
        QVERIFY(!rig.secretKept(password.trimmed()));
    }

    // Covers the accepted path: the status question, the answer that opens the dialog, a refused
    // host, a valid one, and the two requests. The first goes to the host service at once, the
    // second to the robot half a second later.
    void vhostGateAndTwoLines()
    {
        Rig rig;
        openVirtualHostRequest(rig.container, &rig.screen);
        QVERIFY(rig.sent.contains(QStringLiteral("PRIVMSG nick :STATUS ana")));
        QVERIFY(rig.screen.findChild<QDialog *>(QStringLiteral("nickStatusProgress")));
        // Status 3 is the answer that opens the dialog; the refusal test covers 1, 0 and silence.
        rig.irc().processIncoming(QStringLiteral(":nick!s@services NOTICE ana :STATUS ana 3"));
        QTRY_VERIFY(rig.top<VirtualHostDialog>());
        auto *dialog = rig.top<VirtualHostDialog>();
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("nick_services_vhost.png")));
        Rig::type(dialog, "vhostField", QStringLiteral("a"));
        Rig::press(dialog, "vhostSend");
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("vhostError"))->text(), QStringLiteral("Formato de host inválido"));
        // The one-letter host is stopped by the dialog itself, before any line goes out.
        QVERIFY(rig.sent.filter(QStringLiteral("REQUEST")).isEmpty());
        Rig::type(dialog, "vhostField", QStringLiteral("ana.parlavox.net"));
        Rig::press(dialog, "vhostSend");
        QCOMPARE(rig.sent.filter(QStringLiteral("REQUEST")), QStringList{QStringLiteral("PRIVMSG HostServ :REQUEST ana.parlavox.net")});
        QTRY_VERIFY(!rig.top<VirtualHostDialog>());
        QCOMPARE(rig.snack(), QStringLiteral("ℹ Solicitando IP virtual \"ana.parlavox.net\" a RoboIP el vigilante..."));
        QCOMPARE(rig.snackMs(), 4000);
        // Stepping 499 ms and then 1 ms pins the delay: one request at 499, two at 500. The dialog
        // has already closed by then, so the second line must not depend on it staying open.
        rig.clock.advance(499);
        QCOMPARE(rig.sent.filter(QStringLiteral("REQUEST")).size(), 1);
        rig.clock.advance(1);
        QCOMPARE(rig.sent.filter(QStringLiteral("REQUEST")).last(), QStringLiteral("PRIVMSG RoboIP :REQUEST ana.parlavox.net"));
    }

    // The replies vary more than the number: one comes from "NickServ" as a NOTICE, another from
    // "nick" as a PRIVMSG, and both must be understood. Silence is reported as "desconocido".
    void vhostRefusedWithItsStatus_data()
    {
        QTest::addColumn<QString>("reply"); // empty: no answer
        QTest::addColumn<QString>("status");
        QTest::newRow("status 1") << ":NickServ!s@h NOTICE ana :STATUS ana 1" << "1";
        QTest::newRow("status 0") << ":nick!s@h PRIVMSG ana :STATUS ana 0" << "0";
        QTest::newRow("no answer") << "" << "desconocido";
    }
    // Every row ends in the same refusal dialog, which differs only in the status it names and
    // offers registration as the way on.
    void vhostRefusedWithItsStatus()
    {
        QFETCH(QString, reply);
        QFETCH(QString, status);
        Rig rig;
        openVirtualHostRequest(rig.container, &rig.screen);
        if (reply.isEmpty()) {
            // Silence is given up on between 9.9 and 10.1 seconds of clock time: nothing may show
            // after 9900 ms, and the refusal must come after 200 more. The short real wait lets
            // queued events run, so a dialog opened too early would be seen.
            rig.clock.advance(9900);
            QTest::qWait(20);
            QVERIFY(!rig.screen.findChild<QDialog *>(QStringLiteral("nickNotRegisteredDialog")));
            rig.clock.advance(200);
        } else {
            rig.irc().processIncoming(reply);
        }
        QTRY_VERIFY(rig.screen.findChild<QDialog *>(QStringLiteral("nickNotRegisteredDialog")));
        auto *refusal = rig.screen.findChild<QDialog *>(QStringLiteral("nickNotRegisteredDialog"));
        QCOMPARE(refusal->findChild<QLabel *>(QStringLiteral("nickNotRegisteredText"))->text(),
                 nickNotRegisteredText(QStringLiteral("ana"), status == u"desconocido" ? std::nullopt : std::optional<int>(status.toInt())));
        QVERIFY(!rig.top<VirtualHostDialog>());
        if (status == u"1")
            QVERIFY(saveWidgetPng(refusal, QStringLiteral("nick_services_not_registered.png")));
        // The refusal's button leads straight to the registration dialog, and no virtual-host
        // request may have been sent on the way.
        Rig::press(refusal, "notRegisteredRegister");
        QTRY_VERIFY(rig.top<NickRegistrationDialog>());
        QVERIFY(rig.sent.filter(QStringLiteral("REQUEST")).isEmpty());
    }

    // One row per kind of reply, with the title expected and the button the card must carry; an
    // empty button name means none. Two texts also hold traps, a bold control code and HTML tags.
    void cardOfEachKind_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NickServiceReplyKind>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::newRow("protected") << "Este nick está registrado y protegido. Si es tu nick," << NickServiceReplyKind::protectedNick
                                   << "Este nick está registrado y protegido" << "nickCardIdentify";
        // The literal is split after the first \x02 because a hex escape takes in as many hex
        // digits as follow, and the "A" of "Antonio" is one. The second \x02 is followed by a
        // space, so it needs no split.
        QTest::newRow("registered") << "Nick \x02" "Antonio\x02 registrado." << NickServiceReplyKind::registeredNow
                                    << "Nick registrado con éxito" << "";
        QTest::newRow("to confirm") << "Tu cuenta expirará si no confirmas tu email." << NickServiceReplyKind::accountToConfirm
                                    << "Cuenta por confirmar" << "";
        QTest::newRow("email") << "Sigue las instrucciones que se enviaron a tu correo <b>ya</b>." << NickServiceReplyKind::emailUnconfirmed
                               << "Email no confirmado" << "";
        QTest::newRow("not registered") << "Tu nick no está registrado." << NickServiceReplyKind::notRegistered
                                        << "Tu Nick no está registrado" << "nickCardRegister";
    }
    // Builds the card without a list around it, checks its parts and then paints it into an image.
    void cardOfEachKind()
    {
        QFETCH(QString, text);
        QFETCH(NickServiceReplyKind, kind);
        QFETCH(QString, title);
        QFETCH(QString, button);
        TestEnv env;
        std::unique_ptr<NickServiceCard> card(nickRegistrationStatusCard(serviceLine(text), theme()));
        QCOMPARE(card->kind(), kind);
        // The card is laid out for a given width and answers with the height it needs. The image
        // below is sized from that height.
        const int h = card->layoutAt(480);
        QVERIFY(h > 100);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("nickCardTitle"))->text(), title);
        QCOMPARE(card->findChild<QLabel *>(QStringLiteral("nickCardTime"))->text(),
                 serviceLine(text).timestamp.toLocalTime().toString(QStringLiteral("HH:mm")));
        // Checks both buttons in each row: the named one must exist and the other must not. With
        // an empty name neither may exist.
        for (const char *name : {"nickCardIdentify", "nickCardRegister"})
            QCOMPARE(card->findChild<QPushButton *>(QString::fromLatin1(name)) != nullptr, button == QLatin1String(name));
        // The service's own words, plain: markup stays text.
        if (kind == NickServiceReplyKind::emailUnconfirmed || kind == NickServiceReplyKind::protectedNick) {
            auto *body = card->findChild<QLabel *>(QStringLiteral("nickCardText"));
            // The e-mail row contains "<b>ya</b>", so this fails if the tags are dropped or
            // changed, and the format check makes sure they are not rendered as bold.
            QCOMPARE(body->text(), text);
            QCOMPARE(body->textFormat(), Qt::PlainText);
        }
        // As the list draws it: the seam's painting into the row.
        QImage image(520, h + 20, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is filled before painting. It is 40 wider and
        // 20 taller than the card, which leaves a margin of 20 at the sides and 10 above and
        // below.
        image.fill(Qt::white);
        QPainter p(&image);
        card->render(&p, QPoint(20, 10));
        // Painting has to end before the image is saved.
        p.end();
        // The row's name goes into the file name with its spaces replaced, so "not registered"
        // becomes nick_card_not_registered.png and the rows do not overwrite one another.
        const QString path = snapshotDir() + QStringLiteral("/nick_card_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QChar(' '), QChar('_')));
        QVERIFY(image.save(path));
    }

    // The seam is handed a message, a size and a point, not a live widget, so the test has to work
    // out where the button lies. The actions are replaced by recorders to show which dialog would
    // open.
    void cardButtonsOpenTheirDialogs()
    {
        TestEnv env;
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>(loopbackConfig()));
        QStringList opened;
        NickServiceCardActions &actions = nickServiceCardActionsProvider(container);
        actions.identify = [&opened](QWidget *) { opened << QStringLiteral("identify"); };
        actions.registerNick = [&opened](QWidget *) { opened << QStringLiteral("register"); };
        installNickServiceCard(container);
        const NickServiceCards &seam = *nickServiceCardProvider(container).cards;
        QWidget view;
        const AppTheme t = theme();
        // Lays out a second card of the same message, theme and width and takes the positions from
        // it. The width must be the one passed to the seam, or the button could sit elsewhere.
        // Each call taps the button and then the title.
        auto tapButton = [&](const ChatMessage &m, const char *name) {
            const int width = 480;
            const qreal h = seam.height(m, t, width);
            std::unique_ptr<NickServiceCard> probe(nickRegistrationStatusCard(m, t));
            probe->layoutAt(width);
            QPushButton *b = probe->findChild<QPushButton *>(QString::fromLatin1(name));
            QVERIFY(b);
            seam.tap(m, t, QSizeF(width, h), QPointF(b->geometry().center()), &view);
            // A tap on the title opens nothing.
            seam.tap(m, t, QSizeF(width, h), QPointF(probe->findChild<QLabel *>(QStringLiteral("nickCardTitle"))->geometry().center()), &view);
        };
        tapButton(serviceLine(QStringLiteral("Este nick está registrado y protegido.")), "nickCardIdentify");
        tapButton(serviceLine(QStringLiteral("Tu nick no está registrado.")), "nickCardRegister");
        // Exactly two entries in this order: the two taps on titles added nothing.
        QCOMPARE(opened, (QStringList{QStringLiteral("identify"), QStringLiteral("register")}));
        // The list's question: the service gets a card, "Nicky" and a stray line do not.
        messagesNotifierProvider(container);
        QVERIFY(seam.usesCard(serviceLine(QStringLiteral("Tu nick no está registrado.")), QStringLiteral("ana")));
        // "Nicky" only begins with the service's nick, so the sender has to match in full and not
        // by prefix, even with a text that would otherwise earn a card.
        QVERIFY(!seam.usesCard(serviceLine(QStringLiteral("Tu nick no está registrado."), QStringLiteral("Nicky")), QStringLiteral("ana")));
        // This line does come from the service, but its text is not one that has a card.
        QVERIFY(!seam.usesCard(serviceLine(QStringLiteral("escribe /msg NickServ IDENTIFY contraseña.  Si no,")), QStringLiteral("ana")));
    }

    // Goes through the real list: which rows become cards, and whether a tap at a point of the
    // viewport ends up on the button inside the card.
    void listDrawsTheCardAndTapsReachItsButton()
    {
        TestEnv env;
        AppContainer container;
        container.set<Config>("config", std::make_unique<Config>(loopbackConfig()));
        QStringList opened;
        nickServiceCardActionsProvider(container).identify = [&opened](QWidget *) { opened << QStringLiteral("identify"); };
        installNickServiceCard(container);
        MessageListView view;
        MessageListSeams seams;
        seams.nickServiceCard = &nickServiceCardProvider(container);
        view.setSeams(seams);
        MessageListContext context;
        // Not the theme that theme() returns, so the probe card below has to use the context's
        // theme to match what the list drew.
        context.theme = builtInThemeList().at(1);
        context.conversation = QStringLiteral("nick");
        context.ownNick = QStringLiteral("ana");
        view.setContext(context);
        view.resize(560, 700);
        const QList<ChatMessage> rows{serviceLine(QStringLiteral("Este nick está registrado y protegido. Si es tu nick,")),
                                      serviceLine(QStringLiteral("escribe /msg NickServ IDENTIFY contraseña.  Si no,")),
                                      serviceLine(QStringLiteral("Tu nick no está registrado."), QStringLiteral("Nicky"))};
        view.openConversation(rows);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Several rounds of layout and events, so that row heights and positions have settled
        // before the hit areas are read.
        for (int i = 0; i < 6; ++i) {
            view.doItemsLayout();
            QCoreApplication::processEvents();
        }
        QVERIFY(saveWidgetPng(&view, QStringLiteral("nick_services_list.png")));
        // The rectangle of the card within a row, or nothing when the row was painted as an
        // ordinary message.
        auto cardHit = [&view](int row) -> std::optional<QRectF> {
            for (const RowHitArea &hit : view.rowDelegate().rowPaint(row).hits)
                if (hit.kind == RowHitArea::Kind::nickServiceCard)
                    return hit.rect;
            return std::nullopt;
        };
        // The warning's first line is the card; its second line and "Nicky" are ordinary rows.
        QVERIFY(cardHit(0));
        QVERIFY(!cardHit(1));
        QVERIFY(!cardHit(2));
        std::unique_ptr<NickServiceCard> probe(nickRegistrationStatusCard(rows.first(), context.theme));
        probe->layoutAt(int(cardHit(0)->width()));
        const QPoint button = probe->findChild<QPushButton *>(QStringLiteral("nickCardIdentify"))->geometry().center();
        // Three offsets added up: the row within the viewport, the card within the row, and the
        // middle of the button within the card.
        const QPoint at = view.visualRect(view.messageModel().index(0, 0)).topLeft() + cardHit(0)->topLeft().toPoint() + button;
        view.tapAt(at);
        QCOMPARE(opened, QStringList{QStringLiteral("identify")});
    }

    // With rows at hand the picker opens at once, filters as the user types, and a click puts the
    // channel into the field.
    void pickerFillsTheField()
    {
        TestEnv env;
        QWidget window;
        window.resize(800, 900);
        QList<PopularChannel> rows = builtInPopularChannels();
        rows[0].users = 120;
        // A topic of 95 characters, far too long for its row, so the snapshot shows how the picker
        // copes with it.
        rows[1].topic = QStringLiteral("Un tema largo de verdad: ") + QString(70, QChar('x'));
        int reloads = 0;
        // The picker gets its surroundings as callbacks: one returns the current rows, one asks
        // for a reload, which is only counted here, and one returns the theme.
        auto *picker = new LoginChannelPicker([&rows] { return rows; }, [&reloads] { ++reloads; }, [] { return theme(); }, &window);
        picker->setGeometry(20, 20, 400, 40);
        window.show();
        picker->field()->setText(QStringLiteral("#escrito"));
        picker->openPicker();
        LoginChannelPickerDialog *dialog = picker->dialog();
        QVERIFY(dialog);
        // Opening with rows present must not ask for a reload; the test without rows expects
        // exactly one.
        QCOMPARE(reloads, 0);
        QCOMPARE(dialog->size(), QSize(480, 420));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("channelPickerCount"))->text(), QStringLiteral("8"));
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("nick_services_picker.png")));
        // The leading space and the capitals must not matter: " VIDEO" still finds one channel.
        dialog->searchField()->setText(QStringLiteral(" VIDEO"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("channelPickerCount"))->text(), QStringLiteral("1"));
        dialog->searchField()->setText(QStringLiteral("zzz"));
        // A search without results has its own face, separate from "empty", which stands for
        // having no channels at all.
        QCOMPARE(dialog->face(), QStringLiteral("nomatch"));
        dialog->searchField()->setText(QStringLiteral("ar"));
        QCOMPARE(dialog->model().rowCount(), 3);
        // A tap on "#arte" replaces what was typed, caret at the end.
        const QModelIndex arte = dialog->model().index(2, 0);
        QCOMPARE(dialog->model().data(arte, Qt::DisplayRole).toString(), QStringLiteral("#arte"));
        // The spy is attached before the click, since it records only signals emitted after that.
        QSignalSpy chosen(picker, &LoginChannelPicker::channelChosen);
        QTest::mouseClick(dialog->list()->viewport(), Qt::LeftButton, {}, dialog->list()->visualRect(arte).center());
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(picker->field()->text(), QStringLiteral("#arte"));
        // "#arte" has five characters, so position 5 is just after the last one.
        QCOMPARE(picker->field()->cursorPosition(), 5);
        QVERIFY(!picker->field()->hasFocus());
        QTRY_VERIFY(!picker->dialog());
    }

    // Without rows the picker has nothing to choose from, so it offers a reload instead of a list.
    void pickerWithoutRowsOffersRetry()
    {
        TestEnv env;
        QWidget window;
        window.resize(360, 500);
        QList<PopularChannel> rows;
        int reloads = 0;
        auto *picker = new LoginChannelPicker([&rows] { return rows; }, [&reloads] { ++reloads; }, [] { return theme(); }, &window);
        window.show();
        picker->refresh();
        // With no rows the last action of the field is hidden, but openPicker() can still be
        // called directly.
        QVERIFY(!picker->field()->actions().last()->isVisible());
        picker->openPicker();
        // Opening without rows asks for a reload by itself, before the user presses anything.
        QCOMPARE(reloads, 1);
        LoginChannelPickerDialog *dialog = picker->dialog();
        QCOMPARE(dialog->face(), QStringLiteral("empty"));
        // In a narrow window the width is the window's minus 48, here 312, where the wide window
        // gave 480. The empty face is also lower, 300 against 420.
        QCOMPARE(dialog->size(), QSize(360 - 48, 300));
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("nick_services_picker_empty.png")));
        dialog->findChild<QPushButton *>(QStringLiteral("channelPickerRetry"))->click();
        // One reload from opening and one from the retry button, which also closes the dialog.
        QCOMPARE(reloads, 2);
        QTRY_VERIFY(!picker->dialog());
    }
};

QTEST_MAIN(TestNickServicesDialogs)
#include "test_nick_services_dialogs.moc"
