// The export flow from the chat screen's menu, the key dialog's rule for
// Enter and "Exportar", both credits copies and the update banner, with
// snapshots.

#include "assistant/AssistantInstall.h"
#include "assistant/CreditsDialog.h"
#include "assistant/ExportDialogs.h"
#include "assistant/ExportService.h"
#include "assistant/UpdateBanner.h"
#include "assistant/UpdateCheck.h"
#include "core/Config.h"
#include "core/Http.h"
#include "settings/ThemeNotifier.h"
#include "store/MessagesNotifier.h"

#include "../screens/chat/ChatScreenRig.h"
#include "ChatRecords.h"
#include "FakeHttpServer.h"
#include "HeldWriter.h"
#include "SpinWait.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Scans the application's top-level windows and returns the first one of type T that is visible,
// or nullptr. A dialog that was closed but not yet deleted is skipped, so the tests can read
// nullptr as "it has closed".
template <typename T>
T *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The shown snack bar's text; it is dismissed so the next one shows at once.
QString snackText(QWidget *screen)
{
    // A screen with no overlay host and a host with no bar both give an empty string, so comparing
    // the result with QString() means that nothing is shown. Reading also uses the bar up: a
    // second call sees only a bar raised in between.
    OverlayHost *host = OverlayHost::of(screen);
    const QString text = host && host->currentSnackBar() ? host->currentSnackBar()->text() : QString();
    if (host)
        host->hideCurrentSnackBar();
    return text;
}

// The next snack bar, once one shows (an export answers after its write).
QString nextSnackText(QWidget *screen)
{
    OverlayHost *host = OverlayHost::of(screen);
    // The result of the wait is not checked here. If no bar turns up, snackText gives an empty
    // string and the caller's comparison fails with that value.
    spinUntil([host] { return host && host->currentSnackBar() != nullptr; });
    return snackText(screen);
}

} // namespace

class TestAssistantDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportFromTheMenu()
    {
        ChatScreenRig rig;
        QTemporaryDir dir;
        // The service gets no fixed clock here, so the file name carries the real time and the
        // check further down compares only its beginning.
        ExportService service(dir.path());
        ChatScreen &screen = rig.openConnected();
        // Nothing to export: a snack bar, no dialog.
        currentConversationProvider(rig.container).setState(QStringLiteral("ana"));
        rig.settle();
        exportCurrentConversation(screen, service);
        QCOMPARE(snackText(&screen), QStringLiteral("No hay mensajes para exportar"));
        QVERIFY(!openDialog<ExportFormatDialog>());
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        rig.settle();

        // The record says "#Sala" while the open conversation is "#sala". The export still finds
        // it, because conversation names are matched without regard to case.
        messagesNotifierProvider(rig.container).addMessage(record(QStringLiteral("#Sala"), QStringLiteral("hola"), 1000));
        exportCurrentConversation(screen, service);
        auto *formats = openDialog<ExportFormatDialog>();
        QVERIFY(formats);
        QVERIFY(saveWidgetPng(formats, QStringLiteral("assistant/export_formats.png")));
        formats->button(QStringLiteral("txt"))->click();
        const QString told = nextSnackText(&screen);
        // The name is built from the open conversation, without its "#", which gives "irc_sala_";
        // the time and extension that follow are not compared.
        QVERIFY2(told.startsWith(QStringLiteral("Conversación exportada a: irc_sala_")), qPrintable(told));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        // Encrypted: a short key keeps the dialog, Enter and the button share the rule.
        exportCurrentConversation(screen, service);
        openDialog<ExportFormatDialog>()->button(QStringLiteral("encrypted"))->click();
        auto *keys = openDialog<ExportKeyDialog>();
        QVERIFY(keys);
        // Eight characters were typed, but the trailing space is trimmed and seven remain, so the
        // key is one short of the minimum.
        keys->field()->setText(QStringLiteral("1234567 "));
        QTest::keyClick(keys->field(), Qt::Key_Return);
        QVERIFY(keys->isVisible());
        // Reading the text dismisses the bar. The same message read after the button click below
        // must therefore come from a second refusal, not from this one.
        QCOMPARE(snackText(&screen), QStringLiteral("La clave debe tener al menos 8 caracteres"));
        keys->exportButton()->click();
        QVERIFY(keys->isVisible());
        QCOMPARE(snackText(&screen), QStringLiteral("La clave debe tener al menos 8 caracteres"));
        QVERIFY(saveWidgetPng(keys, QStringLiteral("assistant/export_key.png")));
        // Trimming leaves "clave123", five letters and three digits: exactly the eight characters
        // that the rule asks for.
        keys->field()->setText(QStringLiteral("  clave123  "));
        QTest::keyClick(keys->field(), Qt::Key_Return);
        // Acceptance is seen by the dialog going away; the success message is waited for
        // separately, since it comes only after the write.
        QVERIFY(spinUntil([&] { return !openDialog<ExportKeyDialog>(); }));
        QCOMPARE(nextSnackText(&screen),
                 QStringLiteral("Logs encriptados exportados correctamente. Guarda la clave de forma segura."));
        // The folder still holds the text export from the first half of the test, so the filter
        // counts encrypted files only.
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.enc")}, QDir::Files);
        QCOMPARE(files.size(), 1);
    }

    // A write the disk refuses is told as an error, and never as success;
    // nothing is told before the writer has answered.
    void failedExportShowsOnlyItsLogLine_data()
    {
        // Each row is the id of a button in the format dialog. The encrypted row also has to pass
        // the key dialog before any write starts.
        QTest::addColumn<QString>("format");
        QTest::newRow("txt") << QStringLiteral("txt");
        QTest::newRow("html") << QStringLiteral("html");
        QTest::newRow("encrypted") << QStringLiteral("encrypted");
    }
    // Nothing is told before the writer has written, and a failure is the
    // log line only: never the success snack.
    void failedExportShowsOnlyItsLogLine()
    {
        QFETCH(QString, format);
        ChatScreenRig rig;
        QTemporaryDir dir;
        // The export folder is a file: no folder can be made there.
        const QString folder = dir.filePath(QStringLiteral("descargas"));
        // Opening for writing is enough to create an empty file under the folder's name, which is
        // what makes the later write fail.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Declared before the service and the hold that both use it, so it is destroyed after
        // them.
        FileWriter writer(QStringLiteral("test"));
        ExportService service(folder, {}, &writer);
        ChatScreen &screen = rig.openConnected();
        currentConversationProvider(rig.container).setState(QStringLiteral("#sala"));
        rig.settle();
        messagesNotifierProvider(rig.container).addMessage(record(QStringLiteral("#sala"), QStringLiteral("hola"), 1000));
        // The hold is taken before the export starts, so the export's write has to queue behind
        // it. Its own file lies in the temporary directory, not in the blocked folder.
        auto held = std::make_unique<HeldWriter>(writer, dir.filePath(QStringLiteral("retenido")));
        exportCurrentConversation(screen, service);
        openDialog<ExportFormatDialog>()->button(format)->click();
        if (format == u"encrypted") {
            auto *keys = openDialog<ExportKeyDialog>();
            QVERIFY(keys);
            keys->field()->setText(QStringLiteral("clave1234"));
            keys->exportButton()->click();
        }
        // qWait runs the event loop, so a message sent too early would have time to show before
        // the check that there is none.
        QTest::qWait(50);
        QCOMPARE(snackText(&screen), QString());
        held->release();
        // The three formats log different endings, so only their common beginning is matched. The
        // count must be exactly one: a failure is logged once.
        QVERIFY(spinUntil([&rig] { return rig.env.countLog(QStringLiteral("[ExportService] Error exportando")) == 1; }));
        // A second wait, now that the failure is logged, gives a late success message the chance
        // to appear and break the check.
        QTest::qWait(50);
        QCOMPARE(snackText(&screen), QString());
    }

    void theMenuReachesExportAndCredits()
    {
        ChatScreenRig rig;
        // The selection below goes through the screen's own menu handler instead of creating the
        // dialog directly, so the test covers the wiring between menu and dialog as well.
        installAssistant(rig.container);
        ChatScreen &screen = rig.openConnected();
        rig.settle();
        rig.state().handleMainMenuSelection(QStringLiteral("credits"));
        auto *credits = openDialog<CreditsDialog>();
        QVERIFY(credits);
        // openDialog searches the whole application, so a credits dialog left open could be found
        // by a later search for the same type.
        credits->close();
    }

    void creditsCopies()
    {
        const CreditsContent content = {Config().creditsProgrammer, Config().creditsMembers};
        // The counts in the table below rest on this number: the login copy lists all seven
        // members, the chat copy six of them.
        QCOMPARE(content.members.size(), 7);
        for (const auto &[copy, count, file] :
             {std::tuple{CreditsDialog::Copy::ChatScreen, 6, "credits_chat"}, {CreditsDialog::Copy::LoginScreen, 7, "credits_login"}}) {
            // Two copies in two themes make four snapshots, named after both, such as
            // "credits_chat_dark.png".
            for (const bool dark : {false, true}) {
                const AppTheme theme = *findBuiltInTheme(dark ? QStringLiteral("Oscuro") : QStringLiteral("Claro"));
                CreditsDialog dialog(theme, content, copy);
                QCOMPARE(dialog.memberNames().size(), count);
                QCOMPARE(dialog.memberNames().first(), QStringLiteral("Lucía Ferrer"));
                QVERIFY(saveWidgetPng(&dialog, QStringLiteral("assistant/%1_%2.png").arg(QLatin1String(file),
                                                                                    dark ? u"dark" : u"light")));
            }
        }
    }

    void bannerShowsAHeldReleaseAndCloses()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/latest"),
                     FakeHttpServer::Response{200, QByteArray("{\"tag_name\":\"v2.1.0\",\"html_url\":\"https://github.com/p/t\","
                                                              "\"body\":\"Mejoras <b>varias</b>\",\"published_at\":"
                                                              "\"2026-01-01T00:00:00Z\",\"assets\":[]}")});
        VirtualClock clock;
        Http http;
        // The first callback gives the installed version, 0.1.0, so the served 2.1.0 counts as
        // newer. The second stands in for opening an address: it reports success and opens
        // nothing.
        UpdateNotifier notifier(http, clock, server.url(QStringLiteral("/latest")).toString(),
                                [] { return QStringLiteral("0.1.0"); }, [](const QUrl &) { return true; });
        QWidget column;
        // The column owns the banner and is declared after the notifier, so the banner is deleted
        // while the notifier it refers to still exists. The clock is fixed at noon on 9 January,
        // eight and a half days after the release date, which the banner tells as one whole week.
        auto &banner = *new UpdateBanner(notifier, [] { return QDateTime(QDate(2026, 1, 9), QTime(12, 0), Qt::UTC); },
                                         [] { return builtInThemes().first(); }, &column);
        banner.resize(800, 60);
        column.resize(800, 60);
        // A child widget counts as visible only when its parents are shown. Without this line the
        // banner could never pass the visibility check after the update answer.
        column.show();
        QVERIFY(!banner.isVisible());
        notifier.checkForUpdates(true);
        QVERIFY(spinUntil([&] { return banner.isVisible(); }));
        // The tag's leading "v" is dropped: "v2.1.0" is shown as "2.1.0".
        QCOMPARE(banner.line()->text(), QStringLiteral("Versión 2.1.0 • Hace 1 semanas"));
        QVERIFY(saveWidgetPng(&banner, QStringLiteral("assistant/update_banner.png")));
        banner.detailsButton()->click();
        auto *details = openDialog<UpdateDetailsDialog>();
        QVERIFY(details);
        QVERIFY(saveWidgetPng(details, QStringLiteral("assistant/update_details.png")));
        details->close();
        // Closing hides the banner at once, so the check that follows needs no wait.
        banner.closeButton()->click();
        QVERIFY(!banner.isVisible());
    }
};

QTEST_MAIN(TestAssistantDialogs)
#include "test_assistant_dialogs.moc"
