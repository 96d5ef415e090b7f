// The login screen's widgets: layout by window size, the controls' effect on
// the state, the connecting views, the identify dialog and the debug window,
// with PNG snapshots of each.
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/SecretStore.h"
#include "irc/ChatMessage.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/login/ConnectionDebugWindow.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/LoginScreenState.h"
#include "screens/login/LoginWidgets.h"
#include "screens/login/NickIdentify.h"
#include "settings/ThemeNotifier.h"
#include "settings/ThemeToolkit.h"

#include "FakeIrcServer.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QToolButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
struct ScreenRig {
    TestEnv env;
    AppContainer container;
    // The clock is installed while the members are initialised, so it has to be declared after the
    // container. It is in place before the constructor body and any screen, and timers that use it
    // move when a test calls advance.
    VirtualClock &clock = container.set<Clock>("clock", std::make_unique<VirtualClock>());
    std::unique_ptr<LoginScreen> screen;
    ScreenRig()
    {
        container.set<Config>("config", std::make_unique<Config>(loopbackConfig()));
        container.set<SecretStore>("secretStore", std::make_unique<MemorySecretStore>());
        // The application-wide look is set before a screen exists, so its widgets and the
        // snapshots start out with the theme of this container.
        applyToolkitTheme(toolkitThemeProvider(container).state());
    }
    // The rig owns the screen and returns a reference to it; a second call would destroy the first
    // screen and leave that reference dangling. Waiting for start-up lets the tests find the
    // defaults filled in.
    LoginScreen &open(int w, int h)
    {
        screen = std::make_unique<LoginScreen>(container);
        screen->resize(w, h);
        screen->show();
        QTest::qWaitFor([this] { return screen->state().startupDone(); }, 5000);
        return *screen;
    }
    // Gives null when no child has both this type and this name. The tests use the result
    // directly, so a renamed widget ends them with a crash instead of a failed check.
    template <typename T>
    T *find(const char *name) const { return screen->findChild<T *>(QString::fromLatin1(name)); }
};

// Builds a private message as the service sends it. The channel is the sender's nick in lower
// case, so "Nick" arrives in "nick".
ChatMessage fromService(const QString &nick, const QString &text)
{
    ChatMessage m;
    m.nick = nick;
    m.channel = nick.toLower();
    m.message = text;
    return m;
}
} // namespace

class TestLoginScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // 963 and 964 lie on either side of the width at which the card moves to the right. The last
    // row shows that height counts too: 900 is below that width, yet at a height of 600 the card
    // is on the right.
    void layoutBySize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("right");
        QTest::newRow("500") << 500 << 860 << true << false;
        QTest::newRow("963") << 963 << 860 << false << false;
        QTest::newRow("964") << 964 << 860 << false << true;
        QTest::newRow("1400") << 1400 << 900 << false << true;
        QTest::newRow("wide-short") << 900 << 600 << false << true;
    }
    void layoutBySize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, compact);
        QFETCH(bool, right);
        ScreenRig rig;
        LoginScreen &screen = rig.open(width, height);
        QCOMPARE(screen.isCompact(), compact);
        QCOMPARE(screen.cardOnRight(), right);
        // The image has one of two places: inside the card, or beside it when the card is on the
        // right. The two flags must therefore be opposites at each size.
        QCOMPARE(screen.imageInCard(), !right);
        QVERIFY(rig.find<QLineEdit>("loginNick")->text().startsWith(QStringLiteral("Parlavox-")));
        QCOMPARE(rig.find<QLineEdit>("loginChannel")->text(), QStringLiteral("#parlavox"));
        QCOMPARE(rig.find<QPushButton>("loginConnect")->text(), QStringLiteral("Entrar"));
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("login_%1x%2.png").arg(width).arg(height)));
    }

    void controlsChangeTheState()
    {
        ScreenRig rig;
        LoginScreen &screen = rig.open(1000, 820);
        LoginScreenState &s = screen.state();
        rig.find<QToolButton>("loginTab1")->click();
        QCOMPARE(s.loginMode, 1);
        // Choosing the registered tab turns this option on by itself; going back to the guest tab
        // below turns it off again and clears the password.
        QVERIFY(s.rememberIdentify);
        QCOMPARE(rig.find<QPushButton>("loginConnect")->text(), QStringLiteral("Conectar"));
        auto *password = rig.find<QLineEdit>("loginPassword");
        // Real key events are used because the state follows the user's edits. Calling setText
        // would change the field without emitting textEdited.
        QTest::keyClicks(password, QStringLiteral("abc"));
        QCOMPARE(s.password, QStringLiteral("abc"));
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("login_registered.png")));
        rig.find<QToolButton>("loginTab0")->click();
        QVERIFY(s.password.isEmpty());
        QVERIFY(!s.rememberIdentify);
        // "Registrarse" changes nothing of the form.
        rig.find<QToolButton>("loginTab2")->click();
        QCOMPARE(s.loginMode, 0);
        // It opens the HTTP registration dialog over the screen.
        auto *registration = screen.findChild<QDialog *>(QStringLiteral("httpNickRegistrationDialog"));
        QVERIFY(registration && registration->isVisible());
        // The registration dialog is closed so that it does not lie over the form during the
        // keyboard steps that follow.
        registration->reject();
        // Shift+Insert pastes the clipboard's plain text at the caret's end.
        auto *nick = rig.find<QLineEdit>("loginNick");
        nick->setText(QStringLiteral("ana"));
        // setText does not emit textEdited, so the signal is sent by hand to bring "ana" into the
        // state before the paste.
        Q_EMIT nick->textEdited(nick->text());
        QApplication::clipboard()->setText(QStringLiteral("_bea"));
        nick->setFocus();
        // A selected text would be replaced by the paste. With nothing selected and the caret at
        // the end, "_bea" is appended to "ana".
        nick->deselect();
        QTest::keyClick(nick, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(s.nick, QStringLiteral("ana_bea"));
        // Each host edit probes 500 ms after the last one.
        const int probes = s.probesStarted();
        rig.find<QToolButton>("moreOptions")->click();
        // Two keys are two edits, yet one probe is expected: nothing after 499 ms of virtual time,
        // and a single probe at 500.
        QTest::keyClicks(rig.find<QLineEdit>("loginHost"), QStringLiteral("xy"));
        rig.clock.advance(499);
        QCOMPARE(s.probesStarted(), probes);
        rig.clock.advance(1);
        QCOMPARE(s.probesStarted(), probes + 1);
        rig.find<QCheckBox>("reconnectOnOpen")->click();
        QVERIFY(s.autoReconnectOnOpen);
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("login_more_options.png")));
    }

    void entryGateDialog()
    {
        ScreenRig rig;
        LoginScreen &screen = rig.open(1000, 820);
        LoginScreenState &s = screen.state();
        s.host = QStringLiteral("127.0.0.1");
        // Nothing listens on a closed port, so the attempt fails quickly and the test can see that
        // the flow went past the gate without needing a server.
        s.port = QString::number(closedPort());
        rig.find<QPushButton>("loginConnect")->click();
        QDialog *gate = nullptr;
        QTRY_VERIFY((gate = screen.findChild<QDialog *>(QStringLiteral("entryGateDialog"))));
        auto *confirm = gate->findChild<QPushButton *>(QStringLiteral("gateConfirm"));
        QCOMPARE(confirm->text(), QStringLiteral("Entrar"));
        QVERIFY(!confirm->isEnabled());
        gate->findChild<QCheckBox *>(QStringLiteral("gateAge"))->click();
        // One tick is not enough; the button becomes available once both boxes are checked.
        QVERIFY(!confirm->isEnabled());
        gate->findChild<QCheckBox *>(QStringLiteral("gateRules"))->click();
        QVERIFY(confirm->isEnabled());
        QVERIFY(saveWidgetPng(gate, QStringLiteral("login_entry_gate.png")));
        confirm->click();
        // The state is updated after the click returns, when the waiting login flow resumes, so it
        // is awaited and not compared at once.
        QTRY_VERIFY(s.ageConfirmed && s.rulesAccepted);
        // The flow went on: the closed server's error comes back.
        QTRY_VERIFY_WITH_TIMEOUT(s.errorMessage.has_value() || s.isConnecting, 5000);
    }

    // Enter in a field of the form goes where "Entrar" goes: the entry gate first.
    void enterInAFieldSubmits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("nick") << QStringLiteral("loginNick");
        QTest::newRow("password") << QStringLiteral("loginPassword");
        QTest::newRow("host") << QStringLiteral("loginHost");
        QTest::newRow("port") << QStringLiteral("loginPort");
        QTest::newRow("channel") << QStringLiteral("loginChannel");
    }
    void enterInAFieldSubmits()
    {
        QFETCH(QString, field);
        ScreenRig rig;
        LoginScreen &screen = rig.open(1000, 820);
        LoginScreenState &s = screen.state();
        int gates = 0;
        // Setting this hook replaces the dialog. It counts the calls and answers no, which lets
        // the test press the key twice without a connection getting in the way.
        s.entryGate = [&gates]() -> QCoro::Task<std::optional<bool>> {
            ++gates;
            co_return false;
        };
        // The password field needs the registered tab and the host and port fields need the extra
        // options. With both open, each row of the table finds a visible field.
        rig.find<QToolButton>("loginTab1")->click();
        rig.find<QToolButton>("moreOptions")->click();
        auto *edit = screen.findChild<QLineEdit *>(field);
        QVERIFY(edit && edit->isVisible());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(gates, 1);
        // Return and the keypad's Enter are different key codes in Qt, so both are tried. The
        // count is compared straight after the key, so the gate has to be reached within the event
        // itself.
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(gates, 2);
        // The gate said no: nothing connects.
        QVERIFY(!s.isConnecting);
        // The start-up's channel fetch ends (refused) before the screen goes.
        QTest::qWait(300);
    }

    void quickConnectFillsOnlyEmptyFields()
    {
        ScreenRig rig;
        LoginScreen &screen = rig.open(1000, 820);
        LoginScreenState &s = screen.state();
        // The gate refuses, so quickConnect fills the form and stops there, and its effect on the
        // fields can be checked without a network.
        s.entryGate = []() -> QCoro::Task<std::optional<bool>> { co_return false; };
        s.nick.clear();
        s.channel.clear();
        // A registered login with a password is set up on purpose: quickConnect enters as a guest,
        // so it must go back to mode 0 and drop the password.
        s.loginMode = 1;
        s.password = QStringLiteral("x");
        s.quickConnect();
        // The nick made here is "Invitado" and five digits, a different form from the "Parlavox-"
        // nick that start-up puts in the field.
        QVERIFY(QRegularExpression(QStringLiteral("^Invitado\\d{5}$")).match(s.nick).hasMatch());
        QCOMPARE(s.channel, QStringLiteral("#parlavox"));
        QCOMPARE(s.loginMode, 0);
        QVERIFY(s.password.isEmpty());
        s.nick = QStringLiteral("Kept");
        s.quickConnect();
        QCOMPARE(s.nick, QStringLiteral("Kept"));
    }

    void connectingViews()
    {
        ScreenRig rig;
        LoginScreen &screen = rig.open(1000, 760);
        LoginScreenState &s = screen.state();
        s.channel = QStringLiteral("Amigos");
        // The connecting state is set by hand and no connection runs, so each step stays on show
        // for as long as the test needs it.
        s.isConnecting = true;
        for (int step : {0, 2, 4}) {
            s.connectStep = step;
            Q_EMIT s.changed();
            auto *compact = rig.find<LoginConnectingView>("loginConnectingCompact");
            QVERIFY(compact->isVisible());
            // Five steps share 100 percent, so steps 0, 2 and 4 must show 20, 60 and 100.
            QCOMPARE(compact->progressPercent(), (step + 1) * 20);
            QCOMPARE(compact->stepText(), connectStepText(step));
        }
        QVERIFY(!rig.find<QPushButton>("loginConnect")->isVisible());
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("login_connecting_compact.png")));
        // This flag changes from the compact view in the card to the full one, while isConnecting
        // stays on.
        s.showConnectingScreen = true;
        s.connectStep = 1;
        Q_EMIT s.changed();
        auto *full = rig.find<LoginConnectingView>("loginConnectingFull");
        QVERIFY(full->isVisible());
        // The channel exactly as typed.
        QCOMPARE(full->channelText(), QStringLiteral("Canal: Amigos"));
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("login_connecting_full.png")));
    }

    void errorBox()
    {
        ScreenRig rig;
        LoginScreen &screen = rig.open(500, 860);
        // The message alone decides whether the box is shown; no attempt is made. The narrow
        // window checks that a long text fits the compact layout.
        screen.state().errorMessage = QStringLiteral("Tiempo de espera agotado. El servidor no completó el registro.");
        Q_EMIT screen.state().changed();
        QVERIFY(rig.find<QLabel>("loginError")->isVisible());
        QVERIFY(saveWidgetPng(&screen, QStringLiteral("login_error_500.png")));
    }

    void identifyDialog()
    {
        ScreenRig rig;
        QWidget host;
        host.resize(900, 700);
        host.show();
        sessionNickProvider(rig.container).setState(QStringLiteral("Lola"));
        IRCService &irc = ircServiceProvider(rig.container);
        QStringList sent;
        // The session has no socket, and the lines it would send go to this lambda. Returning true
        // reports them as sent, and the list lets the test check the exact command.
        irc.startSessionWithoutSocket(QStringLiteral("Lola"), [&sent](const QString &line) {
            sent << line;
            return true;
        });
        NickIdentifyController &c = nickIdentifyControllerFor(rig.container, &host);
        int closedPrivate = 0;
        c.closeNickServicePrivate = [&closedPrivate] { ++closedPrivate; };
        c.showNickIdentifyDialog();
        QDialog *dialog = c.dialog();
        QVERIFY(dialog);
        // Asking again while the dialog is open must keep the same one, so that a half-typed
        // password is not lost to a second dialog.
        c.showNickIdentifyDialog();
        QCOMPARE(c.dialog(), dialog);
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("identify_input.png")));
        // Empty: the field's rule, nothing sent.
        dialog->findChild<QPushButton *>(QStringLiteral("identifySend"))->click();
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("identifyValidation"))->text(), QStringLiteral("La contraseña es requerida"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("identifyPassword"));
        // The blanks are there on purpose: the command goes out with "clave" alone, while the
        // field keeps the text as typed, which is checked after the failure.
        field->setText(QStringLiteral("  clave "));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(c.identifyState, int(NickIdentifyController::Waiting));
        QVERIFY(sent.contains(QStringLiteral("PRIVMSG nick :identify clave")));
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("identify_waiting.png")));
        // The reply comes from "Nick" although the service is addressed as "nick", so the sender
        // is compared without regard to case.
        c.handleNickServiceReply(fromService(QStringLiteral("Nick"), QStringLiteral("Contraseña incorrecta.")));
        QCOMPARE(c.identifyState, int(NickIdentifyController::Failed));
        QCOMPARE(c.identifyError.value_or(QString()), QStringLiteral("Contraseña incorrecta."));
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("identify_failed.png")));
        // "Identificar" in the failed state returns to the input, password kept.
        dialog->findChild<QPushButton *>(QStringLiteral("identifySend"))->click();
        QCOMPARE(c.identifyState, int(NickIdentifyController::Input));
        QCOMPARE(field->text(), QStringLiteral("  clave "));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // No reply is given this time. Ten seconds on the virtual clock turn the waiting state
        // into a failure with its own message.
        rig.clock.advance(10'000);
        QCOMPARE(c.identifyError.value_or(QString()), QStringLiteral("No se recibió confirmación del servidor. Inténtalo de nuevo."));
        // The right words from another nick must not count, or anyone in a private chat could end
        // the dialog with a success.
        c.handleNickServiceReply(fromService(QStringLiteral("otro"), QStringLiteral("Contraseña aceptada")));
        QCOMPARE(c.identifyState, int(NickIdentifyController::Failed));
        // The wait has already timed out here, and a late acceptance from the service still turns
        // the failure into a success.
        c.handleNickServiceReply(fromService(QStringLiteral("nick"), QStringLiteral("Contraseña aceptada - Has sido reconocido.")));
        QCOMPARE(c.identifyState, int(NickIdentifyController::Succeeded));
        QVERIFY(c.nickIdentified);
        QCOMPARE(closedPrivate, 1);
        QVERIFY(saveWidgetPng(dialog, QStringLiteral("identify_success.png")));
        QPointer<QDialog> guard(dialog);
        // The success message stays for 3 seconds: open at 2999 ms, closed one millisecond later.
        // Closing also puts the state back to Input, which the last check relies on.
        rig.clock.advance(2999);
        QVERIFY(c.identifyDialogOpen);
        rig.clock.advance(1);
        QVERIFY(!c.identifyDialogOpen);
        // Closed: a later answer changes nothing.
        c.handleNickServiceReply(fromService(QStringLiteral("nick"), QStringLiteral("Contraseña incorrecta")));
        QCOMPARE(c.identifyState, int(NickIdentifyController::Input));
    }

    // A message is handled, and so kept from showing, when three things hold together: the nick is
    // identified, the sender is the service and the text is an acceptance. Each of the other rows
    // breaks one of them.
    void serviceMessagesAfterIdentifying_data()
    {
        QTest::addColumn<bool>("identified");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("handled");
        QTest::newRow("success closes unheard") << true << "nick" << "Contraseña aceptada - Has sido reconocido." << true;
        QTest::newRow("failed re-identify shows") << true << "nick" << "Contraseña incorrecta." << false;
        QTest::newRow("registration answer shows") << true << "nick" << "El nick ana ha sido registrado." << false;
        QTest::newRow("not identified yet") << false << "nick" << "Contraseña aceptada" << false;
        QTest::newRow("other sender") << true << "ana" << "Contraseña aceptada" << false;
    }
    void serviceMessagesAfterIdentifying()
    {
        QFETCH(bool, identified);
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(bool, handled);
        QCOMPARE(nickServiceMessageHandled(identified, QStringLiteral("nick"), fromService(sender, text)), handled);
    }

    void debugWindow()
    {
        ScreenRig rig;
        QWidget host;
        host.resize(1000, 700);
        host.show();
        const AppTheme theme = themeProvider(rig.container).state();
        {
            // The inner block destroys the empty window before the second one is made, so the two
            // do not share the host at the same time.
            ConnectionDebugWindow empty(theme, {}, &host);
            QCOMPARE(empty.footerText(), QStringLiteral("Total: 0 mensajes"));
            QVERIFY(empty.findChild<QLabel *>(QStringLiteral("debugEmpty")));
            empty.resize(900, 560);
            QVERIFY(saveWidgetPng(&empty, QStringLiteral("debug_window_empty.png")));
        }
        // The entries have the form the connection log stores, with a time stamp and the line
        // ending kept. They mix names, join, error and plain rows so that the snapshot shows the
        // different colours.
        const QStringList entries{QStringLiteral("[10:00:01] :srv 001 ana :Bienvenido\r\n"),
                                  QStringLiteral("[10:00:02] :ana!u@h JOIN #parlavox\r\n"),
                                  QStringLiteral("[10:00:02] :srv 353 ana = #parlavox :ana @Lucia\r\n"),
                                  QStringLiteral("[10:00:02] :srv 366 ana #parlavox :End of /NAMES list.\r\n"),
                                  QStringLiteral("[10:00:03] ERROR :Closing link\r\n"),
                                  QStringLiteral("[10:00:04] PING :srv\r\n")};
        ConnectionDebugWindow window(theme, entries, &host);
        QCOMPARE(window.footerText(), QStringLiteral("Total: 6 mensajes"));
        QVERIFY(window.autoScroll());
        // Scrolling along with new entries is on from the start, so one toggle has to switch it
        // off.
        window.toggleAutoScroll();
        QVERIFY(!window.autoScroll());
        window.resize(900, 560);
        QVERIFY(saveWidgetPng(&window, QStringLiteral("debug_window.png")));
    }
};

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
