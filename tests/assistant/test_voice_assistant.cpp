// The voice assistant and its dialog: the help table, listening turns with a
// scripted recogniser and a recording speaker, the desktop default with no
// recogniser, the help channel's welcome, and real Spanish speech where the
// machine can speak.

#include "ChatScreenRig.h"

#include "assistant/AssistantInstall.h"
#include "assistant/VoiceAssistant.h"
#include "assistant/VoiceDialog.h"
#include "core/Log.h"
#include "screens/chat/ChatScreenSlots.h"
#include "settings/ThemeNotifier.h"

#include "TestNet.h"
#include "WidgetSnapshot.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextToSpeech>
#include <QToolButton>

#include <atomic>

namespace {
// Drives the voice assistant and its dialog with a recogniser whose results the tests type in and
// a speaker that only records. VoiceRig joins them on a virtual clock: a question, spoken or
// written, goes through the dialog and comes out as an answer on its card and as a text in the
// speaker's list. One test reaches the dialog through the chat screen and a help channel instead.
// Two use the Qt speaker, which works on a thread of its own: one with an engine that blocks, the
// other with a real speech daemon.
struct RecordingSpeaker final : SpeechSpeaker {
    QStringList spoken;
    int stops = 0;
    QString locale;
    void configure(const QString &localeId, double, double, double) override { locale = localeId; }
    // No end of speech is reported here, so the assistant goes on counting the text as being read
    // until it stops it. The tests that count stops rest on this.
    void speak(const QString &text) override { spoken << text; }
    void stop() override { ++stops; }
};

// An engine that hangs in stop() the way speech-dispatcher does when its
// module is stuck on a pipe, until the test lets it go.
struct StuckEngine final : SpeechEngine {
    // Shared with the test because an abandoned thread may still be using its engine after the
    // speaker has gone.
    std::shared_ptr<QSemaphore> gate;
    // Atomic because say() runs on the speech thread while the test reads the count from its own.
    std::shared_ptr<std::atomic<int>> said;
    QString name() const override { return QStringLiteral("atascado"); }
    void configure(const QString &, double, double, double) override {}
    void say(const QString &) override { ++*said; }
    // Blocks while the gate has no permits. The test's gate starts with none, so the call returns
    // only after a release().
    void stop() override { gate->acquire(); }
};

// The order of the members matters: the assistant is built from the recogniser, speaker and clock
// above it, and the dialog from the assistant and theme. Destroyed in reverse, the dialog goes
// first.
struct VoiceRig {
    VirtualClock clock;
    TypedSpeechRecognizer recognizer;
    RecordingSpeaker speaker;
    VoiceAssistant assistant{recognizer, speaker, clock, QStringLiteral("https://ia.example/openai/v1")};
    AppTheme theme = *findBuiltInTheme(ThemeNames::claro);
    std::unique_ptr<VoiceDialog> dialog;
    // Without a channel the dialog opens plain, with no welcome. A second call replaces the
    // dialog, and a reference from the first is then no longer valid.
    VoiceDialog &open(std::optional<QString> channel = std::nullopt)
    {
        dialog = std::make_unique<VoiceDialog>(assistant, theme, channel, QStringList{QStringLiteral("Ayudante")});
        dialog->show();
        return *dialog;
    }
    // Needs open() to have been called. Visibility is asked relative to the dialog, so the answer
    // depends on the card and not on whether the window is on screen; a card that does not exist
    // counts as not shown.
    bool cardShown(const char *name) const
    {
        auto *card = dialog->findChild<QWidget *>(QLatin1String(name));
        return card && card->isVisibleTo(dialog.get());
    }
};

// Gathers log lines for as long as it lives. The observer holds this, so the object must not be
// copied or moved, and the list is declared before the id so that it exists by the time lines can
// arrive.
struct LogLines {
    QStringList lines;
    int id = Log::addObserver([this](const QString &l) { lines << l; });
    ~LogLines() { Log::removeObserver(id); }
    bool has(const QString &part) const { return !lines.filter(part).isEmpty(); }
};
} // namespace

class VoiceAssistantTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void helpAnswers_data();
    void helpAnswers();
    void spokenTurns_data();
    void spokenTurns();
    void stopAnswersWhatWasHeard();
    void closingStopsSpeechAndListening();
    void defaultBackendStillTakesTypedQuestions();
    void helpChannelOpensTheDialogWithItsWelcome();
    void closingWhileTheEngineIsStuckNeverWaits();
    void realSpanishSpeech();
};

void VoiceAssistantTest::helpAnswers_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("start");
    // Case is ignored, and the longer phrase has to be tried before "registrar" alone, which this
    // question also contains.
    QTest::newRow("registrar canal") << "¿Cómo REGISTRAR CANAL nuevo?" << "Para registrar un canal";
    QTest::newRow("registrar alone") << "quiero registrar mi nick" << "Para registrar una cuenta";
    QTest::newRow("iniciar sesión") << "no puedo iniciar sesión" << "Para identificarte";
    QTest::newRow("contraseña") << "olvidé la contraseña" << "Para cambiar tu contraseña";
    QTest::newRow("información") << "dame información" << "Para ver información";
    // Keywords are found inside words too: "opción" contains "op", and that entry comes before the
    // radio's, so the operator answer is given.
    QTest::newRow("op inside opción beats radio") << "una opción de la radio" << "Para dar operador";
    QTest::newRow("memo") << "leer un memo" << "Para enviar un memo";
    QTest::newRow("hostname") << "cambiar hostname" << "Para cambiar tu hostname";
    QTest::newRow("radio only") << "la radio" << "Parlavox tiene la estación";
    QTest::newRow("videollamada") << "hacer videollamada" << "Las videollamadas";
    QTest::newRow("fallback") << "hola qué tal" << "Lo siento, no tengo información";
}

void VoiceAssistantTest::helpAnswers()
{
    QFETCH(QString, question);
    QFETCH(QString, start);
    // Only the beginning is compared, enough to tell which entry was chosen; the rest of each text
    // can change freely.
    QVERIFY2(cannedHelpAnswer(question).startsWith(start), qPrintable(cannedHelpAnswer(question)));
}

void VoiceAssistantTest::spokenTurns_data()
{
    // Script steps: "p:<words>" partial, "f:<words>" final, "s:<status>", "e:<error>".
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("answerStart"); // empty: no answer
    QTest::addColumn<QString>("error");
    QTest::newRow("partials then final") << QStringList{"p:como", "p:como cambio la", "f:como cambio la contraseña"}
                                         << "Para cambiar tu contraseña" << QString();
    // The recogniser may say it has stopped listening before it gives its final result. Once words
    // were heard, that status must not end the turn as a failure.
    QTest::newRow("silence after partials, then final") << QStringList{"p:la radio", "s:notListening", "f:la radio"}
                                                        << "Parlavox tiene la estación" << QString();
    QTest::newRow("nothing heard") << QStringList{"s:done"} << QString() << VoiceDialog::kRecognitionError;
    // An empty partial does not count as something heard, so the error that follows is the one
    // shown.
    QTest::newRow("recogniser error") << QStringList{"p:", "e:error_no_match"} << QString() << VoiceDialog::kRecognitionError;
    // A final result did come, but nothing is left of it once the spaces go, hence a different
    // message from the rows above.
    QTest::newRow("final of spaces") << QStringList{"f:   "} << QString() << VoiceDialog::kNothingHeard;
}

// Plays one script through a whole turn: the state before, the controls while listening, each step
// of the recogniser, then the error or answer it must end in.
void VoiceAssistantTest::spokenTurns()
{
    QFETCH(QStringList, script);
    QFETCH(QString, answerStart);
    QFETCH(QString, error);
    VoiceRig rig;
    LogLines log;
    VoiceDialog &dialog = rig.open();
    QVERIFY(!dialog.errorText());
    QCOMPARE(rig.speaker.locale, QStringLiteral("es-ES"));
    QCOMPARE(dialog.speechButton()->text(), QStringLiteral("🎤 Hablar"));
    dialog.speechButton()->click();
    QVERIFY(dialog.isListening());
    QVERIFY(rig.cardShown("listeningCard"));
    QCOMPARE(dialog.speechButton()->text(), QStringLiteral("⏹ Detener"));
    QVERIFY(!dialog.questionField()->isEnabled());
    // A turn ends after 3 s of silence, or after 30 s in all.
    QCOMPARE(rig.recognizer.lastOptions().pauseForMs, 3000);
    QCOMPARE(rig.recognizer.lastOptions().listenForMs, 30000);
    QCOMPARE(rig.recognizer.lastOptions().localeId, QStringLiteral("es-ES"));
    for (const QString &step : script) {
        // Drops the letter and the colon: "p:como" leaves "como", and "p:" leaves an empty text.
        const QString arg = step.mid(2);
        switch (step.at(0).toLatin1()) {
        case 'p': rig.recognizer.hear(arg); break;
        case 'f': rig.recognizer.hear(arg, true); break;
        case 's': rig.recognizer.status(arg); break;
        case 'e': rig.recognizer.error(arg); break;
        }
        // The transcript follows each partial as it comes. The empty partial is left out, as it
        // brings no words to compare.
        if (step.startsWith(u'p') && !arg.isEmpty())
            QCOMPARE(dialog.transcript(), arg);
        if (step == u"s:notListening")
            QVERIFY2(!log.has(QStringLiteral("__ERROR__")), "no marker after words were heard");
    }
    // The turn must be over within 100 ms of virtual time after the last step, with the dialog and
    // the assistant agreeing that nobody is listening.
    rig.clock.advance(100);
    QVERIFY(!dialog.isListening());
    QVERIFY(!rig.assistant.isListening());
    if (answerStart.isEmpty()) {
        QCOMPARE(dialog.errorText().value_or(QString()), error);
        QVERIFY(rig.cardShown("errorCard"));
        QVERIFY(rig.speaker.spoken.isEmpty());
    } else {
        QVERIFY(!dialog.errorText());
        QVERIFY(dialog.answerText().startsWith(answerStart));
        QVERIFY(rig.cardShown("answerCard"));
        // Spoken once, and exactly the text on the card.
        QCOMPARE(rig.speaker.spoken, QStringList{dialog.answerText()});
        QVERIFY(log.has(QStringLiteral("✅ [VoiceAssistant] Resultado final recibido: ")));
        QVERIFY(log.has(QStringLiteral("❓ [VoiceDialog] Pregunta a procesar: ")));
    }
    // "Hablar" is offered again.
    QCOMPARE(dialog.speechButton()->text(), QStringLiteral("🎤 Hablar"));
    QVERIFY(dialog.speechButton()->isVisible());
    QVERIFY(dialog.questionField()->isEnabled());
}

// Pressing the button a second time ends the turn with what was heard so far: there is only a
// partial here, and it is answered as if it were final.
void VoiceAssistantTest::stopAnswersWhatWasHeard()
{
    VoiceRig rig;
    VoiceDialog &dialog = rig.open();
    dialog.speechButton()->click();
    rig.recognizer.hear(QStringLiteral("mandar un memo"));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("assistant/voice_dialog_listening.png")));
    dialog.speechButton()->click(); // "Detener"
    QVERIFY(!rig.recognizer.isListening());
    QVERIFY(dialog.answerText().startsWith(QStringLiteral("Para enviar un memo")));
    QCOMPARE(rig.speaker.spoken.size(), 1);
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("assistant/voice_dialog_answer.png")));
    // A second answer while the first is read stops the first.
    dialog.questionField()->setText(QStringLiteral("la radio"));
    QTest::keyClick(dialog.questionField(), Qt::Key_Return);
    // The count runs from the start of the test, so the first answer was given without stopping
    // the speaker; the only stop is the one the second answer causes.
    QCOMPARE(rig.speaker.stops, 1);
    QCOMPARE(rig.speaker.spoken.size(), 2);
    QVERIFY(dialog.questionField()->text().isEmpty());
}

// Closing has two things to end at once, an answer being read and a turn being listened to, so the
// test starts both before it presses the button.
void VoiceAssistantTest::closingStopsSpeechAndListening()
{
    VoiceRig rig;
    VoiceDialog &dialog = rig.open();
    dialog.questionField()->setText(QStringLiteral("registrar"));
    dialog.findChild<QToolButton *>(QStringLiteral("send"))->click();
    QVERIFY(rig.assistant.isSpeaking());
    dialog.speechButton()->click();
    QVERIFY(rig.recognizer.isListening());
    dialog.findChild<QToolButton *>(QStringLiteral("close"))->click();
    QVERIFY(!rig.assistant.isSpeaking());
    QVERIFY(!rig.assistant.isListening());
    QVERIFY(!rig.recognizer.isListening());
    // Counted over the whole test, from the written question to the close: the speaker is told to
    // stop exactly once.
    QCOMPARE(rig.speaker.stops, 1);
}

void VoiceAssistantTest::defaultBackendStillTakesTypedQuestions()
{
    VirtualClock clock;
    UnavailableSpeechRecognizer recognizer;
    RecordingSpeaker speaker;
    VoiceAssistant assistant(recognizer, speaker, clock, QStringLiteral("https://ia.example/openai/v1"));
    LogLines log;
    VoiceDialog dialog(assistant, *findBuiltInTheme(ThemeNames::oscuro), std::nullopt, {});
    dialog.show();
    // The notice is there as soon as the dialog opens, before anything is pressed.
    QCOMPARE(dialog.errorText().value_or(QString()), VoiceDialog::kUnavailable);
    QVERIFY(log.has(QStringLiteral("🔧 [VoiceAssistant] STT inicializado: hasSpeech=false")));
    QVERIFY(log.has(QStringLiteral("⚠️ [VoiceAssistant] No se pudo obtener systemLocale: ")));
    QVERIFY(saveWidgetPng(&dialog, QStringLiteral("assistant/voice_dialog_unavailable.png")));
    // "Hablar" fails with the recogniser's own text.
    dialog.speechButton()->click();
    QCOMPARE(dialog.errorText().value_or(QString()), QStringLiteral("Error: ") + UnavailableSpeechRecognizer::kNotAvailable);
    QVERIFY(!dialog.isListening());
    // The spaces at both ends are trimmed before the question is used, as the log line checked
    // below shows. Answering also clears the error left by the button.
    dialog.questionField()->setText(QStringLiteral("  ¿qué es un memo?  "));
    QTest::keyClick(dialog.questionField(), Qt::Key_Return);
    QVERIFY(!dialog.errorText());
    QVERIFY(dialog.answerText().startsWith(QStringLiteral("Para enviar un memo")));
    QCOMPARE(speaker.spoken.size(), 1);
    QVERIFY(log.has(QStringLiteral("🔄 [VoiceDialog] Procesando pregunta escrita: \"¿qué es un memo?\"")));
}

void VoiceAssistantTest::helpChannelOpensTheDialogWithItsWelcome()
{
    auto config = std::make_unique<Config>();
    closeWebServices(*config);
    config->botNicks = {QStringLiteral("Anfitrion"), QStringLiteral("Trivial"), QStringLiteral("Radio"),
                        QStringLiteral("Guardian"), QStringLiteral("Noticias"), QStringLiteral("Lobo")};
    ChatScreenRig rig(std::move(config));
    // The fakes are set before installAssistant(), so that the dialog opened later listens and
    // speaks through them and needs no microphone or audio.
    rig.container.set<SpeechRecognizer>("speechRecognizer", std::make_unique<TypedSpeechRecognizer>());
    rig.container.set<SpeechSpeaker>("speechSpeaker", std::make_unique<RecordingSpeaker>());
    installAssistant(rig.container);
    ChatScreen &screen = rig.openConnected();
    rig.settle();
    rig.joined(QStringLiteral("#CAU"), {QStringLiteral("yo")});
    // The dialog opens 1500 ms after the join: nothing yet at 1499, there one millisecond later.
    // settle() follows each advance so that pending work is done before the screen is searched.
    rig.clock.advance(1'499);
    rig.settle();
    QVERIFY(!screen.findChild<VoiceDialog *>());
    rig.clock.advance(1);
    rig.settle();
    auto *dialog = screen.findChild<VoiceDialog *>();
    QVERIFY(dialog);
    QWidget *welcome = dialog->findChild<QWidget *>(QStringLiteral("welcomeCard"));
    QVERIFY(welcome);
    QStringList texts;
    for (QLabel *l : welcome->findChildren<QLabel *>())
        texts << l->text();
    // The channel as the session names it once joined.
    QVERIFY2(texts.contains(QStringLiteral("Bienvenido a #cau")), qPrintable(texts.join(u'|')));
    // The welcome lists the configured nicks in the order they were given above, separated by
    // commas.
    QVERIFY2(!texts.filter(QStringLiteral("• Información sobre bots (Anfitrion, Trivial, Radio, Guardian, Noticias, Lobo)")).isEmpty(),
             qPrintable(texts.join(u'|')));
    QVERIFY(saveWidgetPng(dialog, QStringLiteral("assistant/voice_dialog_welcome.png")));
    dialog->close();
    // The main menu's "Asistente de voz" opens it without a channel.
    chatScreenActionsProvider(rig.container).menu.value(QStringLiteral("voice"))(screen);
    rig.settle();
    bool plain = false;
    // The dialog just closed may still be among the screen's children, so all are searched for one
    // that is visible and has no welcome card.
    for (VoiceDialog *d : screen.findChildren<VoiceDialog *>())
        plain = plain || (d->isVisible() && !d->findChild<QWidget *>(QStringLiteral("welcomeCard")));
    QVERIFY(plain);
}

void VoiceAssistantTest::closingWhileTheEngineIsStuckNeverWaits()
{
    // With no permits, each stop() of the engine blocks until the test releases the gate.
    auto gate = std::make_shared<QSemaphore>(0);
    auto said = std::make_shared<std::atomic<int>>(0);
    // Let every stuck call go at the end, so the threads finish and free.
    const auto release = qScopeGuard([gate] { gate->release(100); });
    // The speaker calls this again for each new thread, so the replacement engine shares the same
    // gate and counter as the hung one.
    auto speaker = std::make_unique<QtSpeechSpeaker>([gate, said] {
        auto engine = std::make_unique<StuckEngine>();
        engine->gate = gate;
        engine->said = said;
        return engine;
    });
    QTRY_VERIFY(speaker->info().ready);
    QCOMPARE(speaker->engineName(), QStringLiteral("atascado"));
    VirtualClock clock;
    TypedSpeechRecognizer recognizer;
    VoiceAssistant assistant(recognizer, *speaker, clock, QStringLiteral("https://ia.example/openai/v1"));
    auto dialog = std::make_unique<VoiceDialog>(assistant, *findBuiltInTheme(ThemeNames::claro), std::nullopt, QStringList{});
    dialog->show();
    assistant.speak(QStringLiteral("Hola, soy el asistente."));
    // Waits until the engine has really been given the text; closing any sooner might not meet a
    // speech to stop.
    QTRY_COMPARE(said->load(), 1);

    // Closed while it speaks: the engine hangs in stop, the window does not.
    QElapsedTimer took;
    took.start();
    dialog->reject();
    // Measured in real time. The gate is still shut, so a close that waited for the engine would
    // not return at all.
    QVERIFY2(took.elapsed() < 200, qPrintable(QString::number(took.elapsed())));
    // A quick return is not enough: the timer fires only if this thread's event loop is still
    // running after the close.
    bool ticked = false;
    QTimer::singleShot(20, this, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(!assistant.isSpeaking());

    // The next answer, once the engine has hung long enough, gets a new thread.
    QTest::qWait(int(QtSpeechSpeaker::stuckAfterMs) + 300);
    assistant.speak(QStringLiteral("Otra respuesta."));
    // The hung thread is given up and not joined. The count of 2 below shows that the second text
    // reached an engine on the new one.
    QCOMPARE(speaker->abandonedThreads(), 1);
    QTRY_COMPARE(said->load(), 2);
    // And the speaker goes without waiting for the hung one either.
    took.restart();
    // The dialog goes before the speaker, because it works through the assistant, which was given
    // that speaker.
    dialog.reset();
    speaker.reset();
    QVERIFY2(took.elapsed() < 200, qPrintable(QString::number(took.elapsed())));
    // Lets the hung stop() calls return, and the pause after it gives their threads time to finish
    // before the next test.
    gate->release(100);
    QTest::qWait(100);
}

void VoiceAssistantTest::realSpanishSpeech()
{
    // A dispatcher of the test's own, on its own socket, stopped at the end
    // (an autospawned one would outlive the run).
    const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
    if (program.isEmpty())
        QSKIP("speech-dispatcher no está instalado");
    // Declared before the daemon, so the directory with the socket is removed only after the
    // daemon has been stopped.
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("speechd.sock"));
    QProcess daemon;
    // "-s" keeps the dispatcher in the foreground, so that QProcess holds the process itself and
    // can end it; "-t 30" makes it leave after 30 s without clients.
    daemon.start(program, {QStringLiteral("-s"), QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-c"),
                           QStringLiteral("unix_socket"), QStringLiteral("-S"), socket});
    // Runs on every way out, skips and failed checks included. A daemon that ignores the polite
    // request for 3 s is killed.
    const auto stopDaemon = qScopeGuard([&daemon] {
        daemon.terminate();
        if (!daemon.waitForFinished(3000)) {
            daemon.kill();
            daemon.waitForFinished(2000);
        }
    });
    QVERIFY(daemon.waitForStarted(5000));
    // A started process may not have made its socket yet, and a client that came too early would
    // find nothing to connect to.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 5000);
    // Set before the speaker is made, since its engine reads the address when it connects.
    qputenv("SPEECHD_ADDRESS", QByteArray("unix_socket:") + socket.toLocal8Bit());
#if defined(__SANITIZE_ADDRESS__)
    // The dispatcher's list of some thousand voices takes minutes to parse
    // under AddressSanitizer (on the speech thread: the window stays free).
    QSKIP("la lista de voces tarda minutos con AddressSanitizer");
#endif
    auto speaker = std::make_unique<QtSpeechSpeaker>();
    // The engine talks to the daemon until its thread ends: the daemon stops after that.
    const auto ended = qScopeGuard([&speaker] {
        // Guards run in reverse order, so this one comes before the daemon is stopped. The pointer
        // is taken before the reset because the speaker is gone afterwards; it turns null once the
        // thread object has been deleted.
        QPointer<QThread> thread = speaker ? speaker->speechThread() : nullptr;
        speaker.reset();
        (void)QTest::qWaitFor([&thread] { return thread.isNull(); }, 10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(speaker->info().ready, 20000);
    // Qt may have picked another engine when the dispatcher could not be used, and the checks
    // below would then say nothing about it.
    if (speaker->engineName() != u"speechd")
        QSKIP("speech-dispatcher no responde en esta máquina");
    speaker->configure(QStringLiteral("es-ES"), 0.5, 1.0, 1.0);
    // The voice is chosen on the speech thread, so the result is waited for and not read at once.
    QTRY_COMPARE_WITH_TIMEOUT(speaker->info().voiceLanguage, QLocale::Spanish, 10000);
    // In Qt's scale 0.0 is the normal rate and pitch. configure() was given 0.5, 1.0 and 1.0, so
    // the values are converted and not passed on as they are.
    QCOMPARE(speaker->info().rate, 0.0);
    QCOMPARE(speaker->info().pitch, 0.0);
    int done = 0;
    QStringList errors;
    speaker->onDone = [&done] { ++done; };
    speaker->onError = [&errors](const QString &e) { errors << e; };
    speaker->speak(QStringLiteral("Hola, soy el asistente de voz."));
    (void)QTest::qWaitFor([&] { return done > 0 || !errors.isEmpty(); }, 8000);
    // A machine without audio skips the test. It passes only when the speech was reported done and
    // no error came.
    if (done == 0 || !errors.isEmpty())
        QSKIP("sin salida de audio: speech-dispatcher no pudo hablar en esta máquina");
}

QTEST_MAIN(VoiceAssistantTest)
#include "test_voice_assistant.moc"
