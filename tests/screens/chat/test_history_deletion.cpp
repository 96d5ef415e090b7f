// History deletion dialogs and their snack bars, over real history files.

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Preferences.h"
#include "irc/IRCService.h"
#include "screens/chat/HistoryDeletion.h"
#include "store/ChatHistory.h"
#include "store/ChatHistoryStore.h"
#include "store/ConversationNotifiers.h"
#include "store/MessagesNotifier.h"

#include "ChatRecords.h"
#include "TestEnv.h"
#include "WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Base time of the records; the small offsets added to it give the messages a definite order.
const qint64 kStart = 1'767'225'600'000LL;

// The whole chain from preferences and history files to the deletion object, over a temporary
// environment. Members are built in the order they are declared and several take references to
// earlier ones, so the order must not change. The screen comes last and is destroyed first,
// together with the dialogs and snack bars that are its children.
struct Rig {
    TestEnv env;
    VirtualClock clock;
    Config config;
    Preferences prefs{env.path(QStringLiteral("prefs.ini"))};
    IRCService service{clock, config};
    ChatHistoryStore store{clock, env.path(QStringLiteral("chat_history"))};
    ChatHistory history{store, config};
    ChatHistoryEnabledNotifier enabled{prefs};
    HistoryRequestsNotifier requests;
    MessagesNotifier messages{service, prefs, history, enabled, requests, clock};
    HistoryDeletion deletion{messages, history};
    QWidget screen;

    Rig()
    {
        screen.resize(640, 420);
        // The screen must be visible, because a hidden one gets no snack bar.
        screen.show();
        // The app-wide list holds one channel line and two private ones, separately from the files
        // written below. A deletion has to deal with both places.
        messages.setMessages({record(QStringLiteral("#sala"), QStringLiteral("canal"), kStart),
                              record(QStringLiteral("bea"), QStringLiteral("privado bea"), kStart + 1),
                              record(QStringLiteral("Luis"), QStringLiteral("privado luis"), kStart + 2)});
        // Files in two partitions: the network's and a custom server.
        for (const QString &server : {QStringLiteral("irc.parlavox.net"), QStringLiteral("mi.servidor.org")}) {
            store.append(record(QStringLiteral("#sala"), QStringLiteral("canal"), kStart), server);
            store.append(record(QStringLiteral("bea"), QStringLiteral("privado"), kStart), server);
        }
        // Appended records reach the disk only when they are flushed; without this the file checks
        // would find nothing to delete.
        store.flushDirty();
    }
    bool fileExists(const QString &server, const QString &target) const
    {
        // The path is built with the same key and file name functions as the history uses, so the
        // tests do not repeat the naming rule.
        return QFile::exists(store.directory() + u'/' + historyFileName(historyKey(server, target)));
    }
    // Null when no snack bar is on the screen, which several tests use as proof that nothing was
    // reported.
    SnackBar *snack() const { return screen.findChild<SnackBar *>(); }
};

} // namespace

// Each test builds a fresh Rig, deletes through a dialog or directly, and then compares three
// things: the list in memory, the files on disk and the snack bar. The confirmClear calls open a
// dialog and return it; the confirmDelete calls carry out the deletion at once.
class TestHistoryDeletion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dialogTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("png");
        QTest::newRow("all privates")
            << int(HistoryDeletionDialog::Kind::AllPrivates) << QString() << QStringLiteral("Borrar todo el historial de privados")
            << QStringLiteral("¿Estás seguro de que quieres eliminar todos los mensajes privados guardados? Esta acción eliminará "
                              "el historial de todas las conversaciones privadas y no se puede deshacer.")
            << QStringLiteral("Borrar Todo") << true << QStringLiteral("history_deletion_all_privates.png");
        // The name contains markup that is expected back literally in the body. Together with the
        // PlainText check this ensures that a nick cannot format the dialog's text.
        QTest::newRow("one private")
            << int(HistoryDeletionDialog::Kind::OnePrivate) << QStringLiteral("<b>Bea</b>")
            << QStringLiteral("Borrar historial del privado")
            << QStringLiteral("¿Estás seguro de que quieres eliminar todos los mensajes guardados de la conversación con "
                              "<b>Bea</b>? Esta acción no se puede deshacer.")
            << QStringLiteral("Borrar") << true << QStringLiteral("history_deletion_private.png");
        // Deleting a channel's history is the one case without the warning icon.
        QTest::newRow("one channel")
            << int(HistoryDeletionDialog::Kind::Channel) << QStringLiteral("#sala") << QStringLiteral("Borrar historial del canal")
            << QStringLiteral("¿Estás seguro de que quieres eliminar todos los mensajes guardados del canal #sala? Esta acción "
                              "no se puede deshacer.")
            << QStringLiteral("Borrar") << false << QStringLiteral("history_deletion_channel.png");
    }
    void dialogTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, confirm);
        QFETCH(bool, warns);
        QFETCH(QString, png);
        HistoryDeletionDialog dialog(HistoryDeletionDialog::Kind(kind), name);
        QCOMPARE(dialog.titleText(), title);
        QCOMPARE(dialog.bodyText(), body);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("dialogText"))->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.confirmButton()->text(), confirm);
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancelar"));
        // The icon label is not created at all when there is no warning, so its presence is the
        // test.
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("warningIcon")) != nullptr, warns);
        QVERIFY(saveWidgetPng(&dialog, png));
    }

    void cancelOnlyCloses()
    {
        Rig rig;
        HistoryDeletionDialog *dialog = rig.deletion.confirmClearAllPrivateHistory(&rig.screen);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // All three messages are still there, so cancelling touched neither the list nor the
        // files.
        QCOMPARE(rig.messages.state().size(), 3);
        QVERIFY(rig.fileExists(QStringLiteral("irc.parlavox.net"), QStringLiteral("bea")));
        QVERIFY(!rig.snack());
    }

    void allPrivatesGoFromEveryPartitionChannelsStay()
    {
        Rig rig;
        // QPointer turns null when the dialog is destroyed, so the test can see that it was
        // deleted and not just hidden.
        QPointer<HistoryDeletionDialog> dialog = rig.deletion.confirmClearAllPrivateHistory(&rig.screen);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The retry loop keeps processing events, which lets a deferred deletion take place.
        QTRY_VERIFY(!dialog);   // closed and gone
        QCOMPARE(texts(rig.messages.state()), QStringList{QStringLiteral("canal")});
        // Both partitions are checked, since clearing just one server's files would leave private
        // history behind.
        for (const QString &server : {QStringLiteral("irc.parlavox.net"), QStringLiteral("mi.servidor.org")}) {
            QVERIFY(!rig.fileExists(server, QStringLiteral("bea")));
            QVERIFY(rig.fileExists(server, QStringLiteral("#sala")));
        }
        SnackBar *snack = rig.snack();
        QVERIFY(snack);
        QCOMPARE(snack->kind(), SnackBar::Kind::Success);
        QCOMPARE(snack->text(), QStringLiteral("Todo el historial de privados ha sido eliminado correctamente"));
        QCOMPARE(snack->durationMs(), 3000);
        // The bar has to lie entirely in the lower half of the screen without touching its bottom
        // edge.
        QVERIFY(snack->geometry().bottom() < rig.screen.height());
        QVERIFY(snack->geometry().top() > rig.screen.height() / 2);
        QVERIFY(saveWidgetPng(&rig.screen, QStringLiteral("history_deletion_snack_success.png")));
        // The bar lasts 3000 ms, so 4000 leaves a second to spare on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.snack(), 4000);
    }

    void failedFileDeletionIsReportedAsAnError()
    {
        Rig rig;
        // A private conversation not yet written, whose file name is taken by a folder that can't be removed as a file.
        rig.store.append(record(QStringLiteral("ana"), QStringLiteral("sin escribir"), kStart), QStringLiteral("irc.parlavox.net"));
        const QString blocker = rig.store.directory() + u'/' + historyFileName(historyKey(QStringLiteral("irc.parlavox.net"), QStringLiteral("ana")));
        // The inner folder keeps the blocker from being empty, so it can't be removed as an empty
        // directory either.
        QVERIFY(QDir().mkpath(blocker + QStringLiteral("/dentro")));
        // Called directly, without a dialog, because only the outcome of the deletion matters
        // here.
        rig.deletion.confirmDeleteAllPrivateHistory(&rig.screen);
        QCOMPARE(texts(rig.messages.state()), QStringList{QStringLiteral("canal")});   // the list is cleared anyway
        SnackBar *snack = rig.snack();
        QVERIFY(snack);
        QCOMPARE(snack->kind(), SnackBar::Kind::Error);
        // Only the fixed start is compared, as the rest depends on the error; the full text is
        // printed if the check fails.
        QVERIFY2(snack->text().startsWith(QStringLiteral("Error al borrar historial: ")), qPrintable(snack->text()));
        QVERIFY(saveWidgetPng(&rig.screen, QStringLiteral("history_deletion_snack_error.png")));
    }

    void storedListLeftBehindIsReportedAsAnError()
    {
        Rig rig;
        // The preferences have to be loaded before the deletion; qWaitFor processes events between
        // its checks.
        QVERIFY(QTest::qWaitFor([&] { return rig.prefs.isLoaded(); }));
        // The app-wide list's file can't be rewritten: a folder holds its name.
        QVERIFY(QDir().mkpath(rig.messages.listPath() + QStringLiteral("/dentro")));
        rig.deletion.confirmDeleteAllPrivateHistory(&rig.screen);
        SnackBar *snack = rig.snack();
        QVERIFY(snack);
        QCOMPARE(snack->kind(), SnackBar::Kind::Error);
    }

    void onePrivateInAnyCase()
    {
        Rig rig;
        // The message was stored under "Luis", so the match must ignore case, and "bea" must stay.
        // The snack bar repeats the name as it was passed in.
        QPointer<HistoryDeletionDialog> dialog = rig.deletion.confirmClearPrivateHistory(QStringLiteral("LUIS"), &rig.screen);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(texts(rig.messages.state()), (QStringList{QStringLiteral("canal"), QStringLiteral("privado bea")}));
        QVERIFY(rig.snack());
        QCOMPARE(rig.snack()->kind(), SnackBar::Kind::Success);
        QCOMPARE(rig.snack()->text(), QStringLiteral("Historial de la conversación con LUIS eliminado correctamente"));
    }

    void withoutAServerTheFileGoesFromEveryPartition_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        // The names are capitalised differently from the stored targets, so finding the files also
        // has to ignore case.
        QTest::newRow("one private") << int(HistoryDeletionDialog::Kind::OnePrivate) << QStringLiteral("Bea") << QStringLiteral("bea");
        QTest::newRow("one channel") << int(HistoryDeletionDialog::Kind::Channel) << QStringLiteral("#Sala") << QStringLiteral("#sala");
    }
    void withoutAServerTheFileGoesFromEveryPartition()
    {
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, target);
        Rig rig;   // the session knows no server, as between two connections
        // The kind travels through the table as an int and is cast back here to choose between the
        // two direct deletions.
        if (HistoryDeletionDialog::Kind(kind) == HistoryDeletionDialog::Kind::OnePrivate)
            rig.deletion.confirmDeleteConversationHistory(name, &rig.screen);
        else
            rig.deletion.confirmDeleteChannelHistory(name, &rig.screen);
        // With no current server to go by, both copies of the file must go. The server's name is
        // printed if one is left.
        for (const QString &server : {QStringLiteral("irc.parlavox.net"), QStringLiteral("mi.servidor.org")})
            QVERIFY2(!rig.fileExists(server, target), qPrintable(server));
        QVERIFY(rig.snack());
        QCOMPARE(rig.snack()->kind(), SnackBar::Kind::Success);
    }

    void channelDropsTheScreenCache()
    {
        Rig rig;
        // The spy has to be connected before the click, or it would miss the signal.
        QSignalSpy dropped(&rig.deletion, &HistoryDeletion::channelHistoryDropped);
        QPointer<HistoryDeletionDialog> dialog = rig.deletion.confirmClearChannelHistory(QStringLiteral("#Sala"), &rig.screen);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QCOMPARE(texts(rig.messages.state()), (QStringList{QStringLiteral("privado bea"), QStringLiteral("privado luis")}));
        QCOMPARE(dropped.count(), 1);
        // The signal carries the name in lower case, while the snack bar keeps the "#Sala" that
        // was passed in.
        QCOMPARE(dropped.first().first().toString(), QStringLiteral("#sala"));
        QCOMPARE(rig.snack()->text(), QStringLiteral("Historial del canal #Sala eliminado correctamente"));
    }

    void hiddenScreenGetsNoSnackBar()
    {
        Rig rig;
        // Hiding the screen stops only the message; the deletion itself still goes through.
        rig.screen.hide();
        rig.deletion.confirmDeleteAllPrivateHistory(&rig.screen);
        QCOMPARE(texts(rig.messages.state()), QStringList{QStringLiteral("canal")});
        QVERIFY(!rig.snack());
        // A null screen must be accepted. There is no result to compare: the test passes if the
        // call returns.
        rig.deletion.confirmDeleteAllPrivateHistory(nullptr);   // the screen is gone
    }
};

// These tests create widgets, so the generated main() has to set up a full QApplication.
QTEST_MAIN(TestHistoryDeletion)

#include "test_history_deletion.moc"
