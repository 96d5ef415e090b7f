// The problem report (rules, the body, the server's answers) and the help
// centre sheet (joining #ayuda, a refused ticket address, the report row).

#include "assistant/BugReport.h"

#include "core/Http.h"
#include "core/Log.h"
#include "settings/ThemePalette.h"

#include "../screens/chat/ChatScreenRig.h"
#include "FakeHttpServer.h"
#include "SpinWait.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// The rules and the body are tested as plain functions, the answers through the real dialog
// against a local server, and the help sheet inside a connected chat screen.
class TestBugReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty message in a row means that both fields are accepted.
    void rules_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        // Fifteen characters as typed, nine after trimming: the spaces around the text do not
        // count towards the minimum of ten.
        QTest::newRow("nine inside spaces") << QStringLiteral("   123456789   ") << QString()
                                            << QStringLiteral("Describe el problema con al menos 10 caracteres");
        // Ten characters are just enough, and an empty address passes because the e-mail is
        // optional.
        QTest::newRow("ten, no e-mail") << QStringLiteral("1234567890") << QString() << QString();
        QTest::newRow("no dot after @") << QStringLiteral("1234567890") << QStringLiteral("ana@correo")
                                        << QStringLiteral("Introduce un email válido");
        // The spaces around the address are ignored, so it is judged as if typed without them.
        QTest::newRow("good e-mail") << QStringLiteral("1234567890") << QStringLiteral(" ana@correo.es ") << QString();
    }
    void rules()
    {
        QFETCH(QString, description);
        QFETCH(QString, email);
        QFETCH(QString, message);
        // The description is judged first and the e-mail only if it passes, so one message comes
        // out at a time. Both functions return no value for good input, which value_or turns into
        // the empty string the rows expect.
        std::optional<QString> problem = validateDescription(description);
        if (!problem)
            problem = validateEmail(email);
        QCOMPARE(problem.value_or(QString()), message);
    }

    void bodyKeysInOrderWithThisSystemsDataAndNoSecret()
    {
        BugReportForm form;
        form.nick = QStringLiteral("ana");
        form.email = QStringLiteral(" ana@correo.es ");
        // The text mixes spaces at both ends, quotes and a line break, which JSON must escape,
        // with a command line that carries a password. The steps below hide another one behind a
        // different command, so both fields are covered.
        form.description = QStringLiteral("  Escribí \"todo\" y se cerró:\n/msg NickServ IDENTIFY secreto123  ");
        form.steps = QStringLiteral("1. Abro la app\n/oper admin otraclave");
        form.screen = QStringLiteral("1280x800");
        const QByteArray body = bugReportBody(form, deviceDescription());
        QStringList keys;
        const QByteArray text = body;
        // Each key is looked up in the raw bytes and its offset kept as text. The order cannot be
        // read from the parsed QJsonObject, which does not keep the order in which the keys were
        // written.
        for (const char *k : {"nick", "email", "description", "steps", "severity", "reproducible", "page", "platform",
                              "version", "device", "os", "screen"})
            keys << QString::number(text.indexOf(QByteArray("\"") + k + "\":"));
        QStringList sorted = keys;
        // The offsets are compared as numbers, because as text "100" would sort before "20". The
        // list equals its sorted copy only if the keys appear in the order listed above.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QCOMPARE(keys, sorted);
        // An absent key yields "-1", which could pass the order check if it came first, so it is
        // ruled out separately.
        QVERIFY(!keys.contains(QStringLiteral("-1")));
        const QJsonObject o = QJsonDocument::fromJson(body).object();
        // Twelve keys were looked up, so a total of twelve shows that the body holds no others.
        QCOMPARE(o.size(), 12);
        QCOMPARE(o.value(u"email").toString(), QStringLiteral("ana@correo.es"));
        QCOMPARE(o.value(u"platform").toString(), QStringLiteral("Linux"));
        QVERIFY(!o.value(u"os").toString().contains(QStringLiteral("mac"), Qt::CaseInsensitive));
        // The search covers the whole body, so the password may not turn up in any field, not just
        // the one it was typed in.
        QVERIFY(!body.contains("secreto123"));
        QVERIFY(!body.contains("otraclave"));
        // Besides the trimming, this shows that the ordinary text before the command line is kept.
        QVERIFY(o.value(u"description").toString().startsWith(QStringLiteral("Escribí")));
        QCOMPARE(o.value(u"page").toString(), QString());
    }

    // The "closed" column tells whether the dialog goes away. "shown" is the text given to the
    // success callback if it does, and the dialog's error text if it stays.
    void serverAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("200 success") << 200 << QByteArray("{\"success\":true}") << true
                                     << QStringLiteral("Reporte enviado. ¡Gracias por tu ayuda!");
        // A message from the server replaces the built-in text, on success here and on failure in
        // the next row.
        QTest::newRow("200 success with message") << 200 << QByteArray("{\"success\":true,\"message\":\"Recibido\"}")
                                                  << true << QStringLiteral("Recibido");
        QTest::newRow("500 with message") << 500 << QByteArray("{\"message\":\"Servidor caído\"}") << false
                                          << QStringLiteral("Servidor caído");
        // Status 200 alone is not enough: the answer must also say that it succeeded.
        QTest::newRow("200 not a success") << 200 << QByteArray("{\"success\":false}") << false
                                           << QStringLiteral("No se pudo enviar el reporte. Inténtalo de nuevo.");
        // An answer that cannot be parsed is told as a connection error, even with status 200.
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html>ok</html>") << false
                                      << QStringLiteral("Error de conexión. Comprueba tu red e inténtalo de nuevo.");
    }
    void serverAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, closed);
        QFETCH(QString, shown);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("POST", QStringLiteral("/api/report_error.php"), FakeHttpServer::Response{status, body});
        Http http;
        QString succeeded;
        BugReportDialog dialog(*findBuiltInTheme(QStringLiteral("Claro")), http, server.url(QStringLiteral("/api/report_error.php")),
                               QStringLiteral("invitado"), [] { return std::optional<QString>(); },
                               [&succeeded](const QString &t) { succeeded = t; });
        dialog.show();
        dialog.descriptionField()->setPlainText(QStringLiteral("La app se cierra al entrar"));
        // Only the severity is chosen. The other choice is left alone, so the "a_veces" checked
        // below is the form's preset value.
        dialog.choice(QStringLiteral("critico"))->click();
        dialog.sendButton()->click();
        // Checked before the event loop runs again, so the answer cannot have been handled yet and
        // the state is certain to be seen.
        QVERIFY(dialog.isSending());
        QVERIFY(spinUntil([&] { return !dialog.isSending(); }));
        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().first();
        // The body is JSON but is announced as plain text, and this check fixes that header
        // exactly.
        QCOMPARE(request.headers.value("content-type"), QByteArray("text/plain;charset=UTF-8"));
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value(u"nick").toString(), QStringLiteral("invitado"));   // no session nick: the dialog's
        QCOMPARE(sent.value(u"severity").toString(), QStringLiteral("critico"));
        QCOMPARE(sent.value(u"reproducible").toString(), QStringLiteral("a_veces"));
        QCOMPARE(!dialog.isVisible(), closed);
        // The error text has three characters in front of the message, which mid(3) cuts off
        // before comparing.
        QCOMPARE(closed ? succeeded : dialog.errorText().mid(3), shown);
        if (!closed && status == 500)
            QVERIFY(saveWidgetPng(&dialog, QStringLiteral("assistant/bug_report_error.png")));
    }

    void invalidFormSendsNothing()
    {
        Http http;
        // The description is refused before anything is sent, so the nick and success callbacks
        // can be left empty and no server is needed.
        BugReportDialog dialog(AppTheme{}, http, QUrl(QStringLiteral("http://127.0.0.1:9/x")), std::nullopt, {}, {});
        dialog.descriptionField()->setPlainText(QStringLiteral("corto"));
        dialog.sendButton()->click();
        // A send sets this flag during the click, as the previous test shows, so false right after
        // it means that no request was started.
        QVERIFY(!dialog.isSending());
        QCOMPARE(dialog.fieldMessage(), QStringLiteral("Describe el problema con al menos 10 caracteres"));
    }

    void helpCentre()
    {
        ChatScreenRig rig;
        ChatScreen &screen = rig.openConnected();
        rig.settle();
        QList<QUrl> opened;
        // The callback stands in for the browser: it records the address and returns false, which
        // the sheet must treat as a page that did not open.
        showHelpCenter(screen, [&opened](const QUrl &u) {
            opened << u;
            return false;
        });
        OverlayHost *host = OverlayHost::of(&screen);
        // The sheet is a child widget of the chat screen, not a window of its own, so it is found
        // by object name.
        auto *sheet = screen.findChild<QWidget *>(QStringLiteral("helpCenterSheet"));
        QVERIFY(sheet);
        QVERIFY(saveWidgetPng(sheet, QStringLiteral("assistant/help_centre.png")));
        // A refused ticket address keeps the sheet and says so.
        sheet->findChild<QPushButton *>(QStringLiteral("supportTicket"))->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("No se pudo abrir la página de soporte"));
        // Cleared so that the bar read after the join click can only be the one for joining.
        host->hideCurrentSnackBar();
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("helpCenterSheet")));
        // "Entrar en #Ayuda" joins #ayuda through the join routine.
        rig.sent.clear();
        sheet->findChild<QPushButton *>(QStringLiteral("joinHelp"))->click();
        QVERIFY(host->currentSnackBar());
        QCOMPARE(host->currentSnackBar()->text(), QStringLiteral("Uniéndote al canal #Ayuda..."));
        // The rig's clock is moved by hand, so a delayed join runs without real waiting. Exactly
        // one JOIN must have been sent by then, with the channel in lower case although the
        // message writes "#Ayuda".
        rig.clock.advance(3000);
        QCOMPARE(rig.sentStarting(QStringLiteral("JOIN #ayuda")).size(), 1);
    }
};

QTEST_MAIN(TestBugReport)
#include "test_bug_report.moc"
