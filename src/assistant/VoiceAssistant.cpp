/*
 * Answers help questions from a fixed Spanish table, runs listening turns against a speech
 * recogniser and reads text aloud on a separate thread. A turn starts in startListening(),
 * collects partial and final words in a TranscriptStream, and ends with a final result, an error
 * marker or a stop. Text to speak goes from VoiceAssistant through QtSpeechSpeaker to SpeechWorker
 * as queued calls, and completion comes back as signals. A generation counter shared by both
 * threads tells the current utterance from stale ones. init() has to run first, since it installs
 * the callbacks that receive recogniser events and clear the speaking flag.
 */
#include "assistant/VoiceAssistant.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QThread>
#include <QVoice>

#include <atomic>
#include <chrono>

namespace {

const QString kTag = QStringLiteral("VoiceAssistant");

// Keywords must be lower case, because the question is lowered before the comparison and the
// keywords are not.
struct HelpRow {
    QStringList keywords;
    QString answer;
};

// Row order decides between overlapping keywords: "register channel #x" also holds "register", so
// the channel row has to stand before the account row. The list is built on the first call and
// lives for the rest of the process, which lets callers keep the reference.
const QList<HelpRow> &helpRows()
{
    static const QList<HelpRow> rows{
        {{QStringLiteral("registrar canal"), QStringLiteral("register channel")},
         QStringLiteral("Para registrar un canal, primero debes ser operador del canal. Luego usa: /msg ChanServ REGISTER "
                        "seguido del nombre del canal. Por ejemplo: /msg ChanServ REGISTER #micanal")},
        {{QStringLiteral("registrar"), QStringLiteral("register")},
         QStringLiteral("Para registrar una cuenta en Parlavox, usa el comando: /msg NickServ REGISTER seguido de tu "
                        "contraseña y email. Por ejemplo: /msg NickServ REGISTER tuSecreto4567 tucorreo@ejemplo.com")},
        {{QStringLiteral("identificar"), QStringLiteral("login"), QStringLiteral("iniciar sesión")},
         QStringLiteral("Para identificarte, usa: /msg NickServ IDENTIFY seguido de tu contraseña. Por ejemplo: /msg "
                        "NickServ IDENTIFY tuSecreto4567")},
        {{QStringLiteral("contraseña"), QStringLiteral("password"), QStringLiteral("cambiar contraseña")},
         QStringLiteral("Para cambiar tu contraseña, usa: /msg NickServ SET PASSWORD seguido de tu nueva contraseña. "
                        "Debes estar identificado primero.")},
        {{QStringLiteral("info"), QStringLiteral("información")},
         QStringLiteral("Para ver información de un nick, usa: /msg NickServ INFO seguido del nick. Por ejemplo: /msg "
                        "NickServ INFO nombreUsuario")},
        {{QStringLiteral("operador"), QStringLiteral("op"), QStringLiteral("dar op")},
         QStringLiteral("Para dar operador a un usuario en un canal, usa: /msg ChanServ OP seguido del canal y el nick. "
                        "Por ejemplo: /msg ChanServ OP #micanal nombreUsuario")},
        {{QStringLiteral("memo")},
         QStringLiteral("Para enviar un memo, usa: /msg MemoServ SEND seguido del nick y el mensaje. Para leer memos: "
                        "/msg MemoServ READ")},
        {{QStringLiteral("host"), QStringLiteral("hostname")},
         QStringLiteral("Para cambiar tu hostname, usa: /msg HostServ SET seguido del hostname deseado. Debes estar "
                        "identificado.")},
        {{QStringLiteral("radio")},
         QStringLiteral("Parlavox tiene la estación Ondina Radio. Puedes escucharla desde el panel de radio en la "
                        "aplicación, en el canal #OndinaRadio.")},
        {{QStringLiteral("video"), QStringLiteral("videollamada")},
         QStringLiteral("Las videollamadas están disponibles para usuarios que hayan verificado su email o tengan más de "
                        "7 días registrados. Puedes iniciar una videollamada desde el menú del canal.")},
    };
    return rows;
}

const QString kFallback = QStringLiteral(
    "Lo siento, no tengo información específica sobre esa pregunta. Puedes consultar la documentación de Parlavox o "
    "preguntar en el canal #parlavox. Si tienes una API key de OpenAI configurada, podré darte respuestas más "
    "detalladas.");

QString quoted(const QString &text) { return u'"' + text + u'"'; }

} // namespace

QString cannedHelpAnswer(const QString &question)
{
    // Keywords match as substrings, row by row. "Cambiar PASSWORD" becomes "cambiar password",
    // misses the first three rows and hits the second keyword of the fourth. An empty question
    // holds no keyword and gets the fallback.
    const QString lower = question.toLower();
    for (const HelpRow &row : helpRows())
        for (const QString &keyword : row.keywords)
            if (lower.contains(keyword))
                return row.answer;
    return kFallback;
}

// ---- recognisers -----------------------------------------------------------------------

std::optional<QString> UnavailableSpeechRecognizer::systemLocale(QString *error)
{
    if (error)
        *error = kNotAvailable;
    return std::nullopt;
}

// Calling this again replaces both handlers. The status handler also serves as the "initialised"
// mark that listen() tests.
bool TypedSpeechRecognizer::initialize(TextHandler onError, TextHandler onStatus)
{
    ++m_initializations;
    m_onError = std::move(onError);
    m_onStatus = std::move(onStatus);
    return true;
}

QString TypedSpeechRecognizer::listen(const ListenOptions &options, ResultHandler onResult)
{
    // The returned text is the refusal reason; an empty string means the recognition has started.
    if (!m_onStatus)
        return QStringLiteral("El reconocimiento de voz no está inicializado");
    m_options = options;
    // Stored before the status goes out, so a handler that reacts to "listening" already finds
    // isListening() true.
    m_onResult = std::move(onResult);
    m_onStatus(QStringLiteral("listening"));
    return QString();
}

void TypedSpeechRecognizer::stop()
{
    // Emptying the handler before reporting makes a second stop, or one made from inside the
    // status handler, a no-op that sends no second "notListening".
    if (!std::exchange(m_onResult, nullptr))
        return;
    if (m_onStatus)
        m_onStatus(QStringLiteral("notListening"));
}

void TypedSpeechRecognizer::hear(const QString &words, bool final)
{
    // The handler is called through a copy: a final result makes the assistant call stop(), which
    // empties m_onResult while the handler is still running. Words heard with no recognition
    // active are dropped.
    if (const ResultHandler handler = m_onResult)
        handler(Result{words, final});
}

void TypedSpeechRecognizer::status(const QString &word)
{
    // The final result may still follow a "done".
    if (m_onStatus)
        m_onStatus(word);
}

void TypedSpeechRecognizer::error(const QString &message)
{
    // The recognition is over before the error is reported, so isListening() is already false
    // inside the error handler and a later stop() sends no status.
    m_onResult = nullptr;
    if (m_onError)
        m_onError(message);
}

// ---- speech ------------------------------------------------------------------------------

namespace {

// Adapts QTextToSpeech to the SpeechEngine callbacks. It is created, used and destroyed on the
// speech thread by SpeechWorker.
class QtSpeechEngine final : public SpeechEngine
{
public:
    QtSpeechEngine(std::unique_ptr<QTextToSpeech> engine, QString name) : m_engine(std::move(engine)), m_name(std::move(name))
    {
        QObject::connect(m_engine.get(), &QTextToSpeech::stateChanged, m_engine.get(), [this](QTextToSpeech::State state) {
            // Ready is also reached after a stop, so `finished` does not prove the text was read
            // to its end. The generation check in QtSpeechSpeaker filters out the utterances that
            // were stopped.
            if (state == QTextToSpeech::Ready && finished)
                finished();
            else if (state == QTextToSpeech::Error && failed)
                failed(m_engine->errorString());
        });
    }
    QString name() const override { return m_name; }
    void configure(const QString &localeId, double rate, double volume, double pitch) override
    {
        // Turns "es-ES" into "es_ES", the language_territory form of QLocale names.
        const QLocale locale(QString(localeId).replace(u'-', u'_'));
        m_engine->setLocale(locale);
        // The first voice of the language, when the engine did not pick one.
        if (m_engine->voice().locale().language() != locale.language())
            for (const QVoice &voice : m_engine->availableVoices())
                if (voice.locale().language() == locale.language()) {
                    m_engine->setVoice(voice);
                    break;
                }
        // 0.5 and 1.0 on the assistant's scale are the engine's normal, 0 on Qt's.
        m_engine->setRate(qBound(-1.0, (rate - 0.5) * 2.0, 1.0));
        m_engine->setVolume(qBound(0.0, volume, 1.0));
        m_engine->setPitch(qBound(-1.0, pitch - 1.0, 1.0));
    }
    void say(const QString &text) override { m_engine->say(text); }
    void stop() override { m_engine->stop(); }
    QLocale::Language voiceLanguage() const { return m_engine->voice().locale().language(); }
    double rate() const { return m_engine->rate(); }
    double pitch() const { return m_engine->pitch(); }

private:
    std::unique_ptr<QTextToSpeech> m_engine;
    QString m_name;
};

// Milliseconds on a monotonic clock, so a change of the system time can't make a thread look
// stuck. Only differences between two readings have a meaning.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<SpeechEngine> createQtSpeechEngine()
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.contains(u"speechd")) {
        auto engine = std::make_unique<QTextToSpeech>(QStringLiteral("speechd"));
        // A listed plugin can still fail to open, which shows only in the state after
        // construction. In that case the object is destroyed at the end of this block and flite
        // gets its turn.
        if (engine->state() != QTextToSpeech::Error)
            return std::make_unique<QtSpeechEngine>(std::move(engine), QStringLiteral("speechd"));
    }
    if (engines.contains(u"flite")) {
        Log::warn(kTag, QStringLiteral("speech-dispatcher no responde: se usa flite, que no tiene voz en español"));
        return std::make_unique<QtSpeechEngine>(std::make_unique<QTextToSpeech>(QStringLiteral("flite")),
                                                QStringLiteral("flite"));
    }
    Log::warn(kTag, QStringLiteral("Sin motor de voz: las respuestas no se leerán en voz alta"));
    return nullptr;
}

// Shared by the speaker and its thread: what is current and whether the
// thread is inside the engine (0: not).
struct SpeechShared {
    // Number of the newest request. Speaking, stopping and abandoning each raise it, which makes
    // every lower number stale: text 1 waits in the queue, a stop raises the counter to 2, and
    // say() then sees 1 != 2 and drops the text.
    std::atomic<quint64> generation{0};
    // The steadyMs() reading taken on entering the engine. The speech thread writes it and
    // threadStuck() reads it from the speaker's side, hence the atomic.
    std::atomic<qint64> busySinceMs{0};
};

// Lives on the speech thread and owns the engine there.
class SpeechWorker final : public QObject
{
    Q_OBJECT
public:
    explicit SpeechWorker(std::shared_ptr<SpeechShared> shared) : m_shared(std::move(shared)) {}
    // The engine goes first: its last callbacks still find the worker whole.
    ~SpeechWorker() override { m_engine.reset(); }

    // Runs on the speech thread so that the engine belongs to it. `created` goes out without an
    // engine too, with an empty name, so the speaker can tell "none answered" from "still
    // opening".
    void create(const SpeechEngineFactory &factory)
    {
        // Opening counts as an engine call, so an engine that hangs here is also recognised as
        // stuck.
        busy([&] { m_engine = factory ? factory() : nullptr; });
        if (m_engine) {
            // The callbacks read the number when they fire, not when they are installed; say()
            // keeps it at the utterance last handed to the engine.
            const quint64 *current = &m_speaking;
            m_engine->finished = [this, current] { Q_EMIT finished(*current); };
            m_engine->failed = [this, current](const QString &message) { Q_EMIT failed(*current, message); };
        }
        Q_EMIT created(m_engine ? m_engine->name() : QString());
    }
    void configure(const QString &localeId, double rate, double volume, double pitch)
    {
        if (!m_engine)
            return;
        busy([&] { m_engine->configure(localeId, rate, volume, pitch); });
        // Only the Qt engine can report the values it settled on. With another engine no
        // `configured` is sent and the speaker's info keeps its previous values.
        if (auto *qt = dynamic_cast<QtSpeechEngine *>(m_engine.get()))
            Q_EMIT configured(int(qt->voiceLanguage()), qt->rate(), qt->pitch());
    }
    void say(quint64 generation, const QString &text)
    {
        // Stopped or replaced while it waited here: never spoken.
        if (generation != m_shared->generation.load())
            return;
        // Without an engine the utterance ends at once, so the assistant does not stay in its
        // speaking state.
        if (!m_engine) {
            Q_EMIT finished(generation);
            return;
        }
        // Set before the call, because the engine may report an end or a failure from inside say()
        // and that report must carry this number.
        m_speaking = generation;
        busy([&] { m_engine->say(text); });
    }
    void stop()
    {
        if (m_engine)
            busy([&] { m_engine->stop(); });
    }
    // The last call a worker gets. Leaving the event loop makes the thread emit finished, which
    // startThread() has tied to the deletion of both worker and thread.
    void shutdown()
    {
        busy([&] { m_engine.reset(); });
        QThread::currentThread()->quit();
    }

Q_SIGNALS:
    void created(const QString &engine);
    void configured(int language, double rate, double pitch);
    void finished(quint64 generation);
    void failed(quint64 generation, const QString &message);

private:
    // Stamps the time around an engine call for threadStuck(). Calls must not be nested: the inner
    // one would reset the stamp to 0 while the outer one is still inside the engine.
    template <typename Fn>
    void busy(Fn &&fn)
    {
        m_shared->busySinceMs.store(steadyMs());
        fn();
        m_shared->busySinceMs.store(0);
    }
    std::shared_ptr<SpeechShared> m_shared;
    std::unique_ptr<SpeechEngine> m_engine;
    quint64 m_speaking = 0;
};

QtSpeechSpeaker::QtSpeechSpeaker(SpeechEngineFactory factory, QObject *parent)
    : SpeechSpeaker(parent), m_factory(std::move(factory))
{
    startThread();
}

QtSpeechSpeaker::~QtSpeechSpeaker()
{
    // Not waited for: a stuck engine must not hold the window (or the quit).
    abandonThread();
}

// Builds a fresh thread, worker and shared block, for the constructor and for speak() after a
// stuck engine. The new block matters: the abandoned thread keeps writing its own busy time and
// can't mark the new one as stuck.
void QtSpeechSpeaker::startThread()
{
    m_shared = std::make_shared<SpeechShared>();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("speech"));
    m_worker = new SpeechWorker(m_shared);
    // The worker has no parent, which moveToThread() requires. From here on its slots run on the
    // speech thread, and its signals reach the speaker as queued calls.
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    std::shared_ptr<SpeechShared> shared = m_shared;
    connect(m_worker, &SpeechWorker::created, this, [this](const QString &engine) {
        m_info.engine = engine;
        m_info.ready = true;
        Q_EMIT infoChanged();
    });
    connect(m_worker, &SpeechWorker::configured, this, [this](int language, double rate, double pitch) {
        m_info.voiceLanguage = QLocale::Language(language);
        m_info.rate = rate;
        m_info.pitch = pitch;
        Q_EMIT infoChanged();
    });
    // A `finished` may already be queued when the user stops or replaces the text. Comparing with
    // the counter of the same thread drops it: after speak (1) and stop (2), a late finished(1)
    // does not call onDone.
    connect(m_worker, &SpeechWorker::finished, this, [this, shared](quint64 generation) {
        if (generation == shared->generation.load() && onDone)
            onDone();
    });
    connect(m_worker, &SpeechWorker::failed, this, [this, shared](quint64 generation, const QString &message) {
        if (generation == shared->generation.load() && onError)
            onError(message);
    });
    m_thread->start();
    SpeechWorker *worker = m_worker;
    // Queued calls run in posting order, so the engine is created before any configure or say
    // posted later.
    QMetaObject::invokeMethod(worker, [worker, factory = m_factory] { worker->create(factory); }, Qt::QueuedConnection);
    // Empty on the first start. After a stuck engine was replaced, this gives the new one the last
    // locale, rate, volume and pitch.
    if (m_settings) {
        const auto settings = *m_settings;
        QMetaObject::invokeMethod(worker, [worker, settings] {
            worker->configure(std::get<0>(settings), std::get<1>(settings), std::get<2>(settings), std::get<3>(settings));
        }, Qt::QueuedConnection);
    }
}

void QtSpeechSpeaker::abandonThread()
{
    if (!m_worker)
        return;
    // Whatever it still holds is dropped; it ends (and deletes itself) once
    // the engine lets go.
    m_shared->generation.fetch_add(1);
    // From here the old worker's signals no longer reach the speaker, which may itself be in
    // destruction.
    disconnect(m_worker, nullptr, this, nullptr);
    // The lambda captures the worker and not `this`, because it may run long after the speaker is
    // gone or has moved on to another worker.
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->shutdown(); }, Qt::QueuedConnection);
    m_worker = nullptr;
    m_thread = nullptr;
}

bool QtSpeechSpeaker::threadStuck() const
{
    const qint64 since = m_shared ? m_shared->busySinceMs.load() : 0;
    // 0 means idle. A call entered at 10000 is not stuck at 13000 but is at 13001, as the limit
    // itself still passes.
    return since != 0 && steadyMs() - since > stuckAfterMs;
}

void QtSpeechSpeaker::configure(const QString &localeId, double rate, double volume, double pitch)
{
    // Remembered so that startThread() can repeat it for a replacement engine.
    m_settings = std::make_tuple(localeId, rate, volume, pitch);
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [=] { worker->configure(localeId, rate, volume, pitch); }, Qt::QueuedConnection);
}

void QtSpeechSpeaker::speak(const QString &text)
{
    // Checked only when there is something new to say, so a stuck engine is replaced by the next
    // answer and not by a timer.
    if (threadStuck()) {
        Log::warn(kTag, QStringLiteral("El motor de voz no responde: se deja atrás y se abre otro"));
        abandonThread();
        ++m_abandoned;
        // Back to "not ready" until the new worker reports its engine.
        m_info = SpeechEngineInfo{};
        startThread();
    }
    // fetch_add returns the old value, so the + 1 yields this request's own number: the first text
    // after a start gets 1.
    const quint64 generation = m_shared->generation.fetch_add(1) + 1;
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, generation, text] { worker->say(generation, text); }, Qt::QueuedConnection);
}

void QtSpeechSpeaker::stop()
{
    // What waits is dropped at once; the engine hears the stop when it can.
    m_shared->generation.fetch_add(1);
    SpeechWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stop(); }, Qt::QueuedConnection);
}

// ---- the assistant -------------------------------------------------------------------------

void TranscriptStream::add(const QString &v)
{
    if (!m_closed)
        Q_EMIT value(v);
}

void TranscriptStream::close()
{
    // The flag is set before `ended` is emitted, so a listener that calls close() again does not
    // cause a second signal. Deletion is deferred, which keeps the pointer usable until control
    // returns to the event loop.
    if (std::exchange(m_closed, true))
        return;
    Q_EMIT ended();
    deleteLater();
}

// Recogniser, speaker and clock are held by reference and must outlive the assistant.
VoiceAssistant::VoiceAssistant(SpeechRecognizer &recognizer, SpeechSpeaker &speaker, Clock &clock, QString apiBaseUrl,
                               QObject *parent)
    : QObject(parent), m_recognizer(recognizer), m_speaker(speaker), m_clock(clock), m_apiBaseUrl(std::move(apiBaseUrl))
{
}

// May be called again: the speaker is configured anew and the locale reread, while a recogniser
// that refused gets another try.
void VoiceAssistant::init()
{
    Log::line("🔧", kTag, QStringLiteral("Inicializado con modelo: ") + m_modelId);
    Log::line("🔧", kTag, QStringLiteral("API URL: ") + m_apiBaseUrl);
    m_speaker.configure(QStringLiteral("es-ES"), 0.5, 1.0, 1.0);
    m_speaker.onDone = [this] { m_speaking = false; };
    m_speaker.onError = [this](const QString &message) {
        Log::line("❌", kTag, QStringLiteral("Error TTS: ") + message);
        m_speaking = false;
    };
    // Once per process: a recogniser that came up keeps its answer.
    if (!m_recognizerReady || !*m_recognizerReady) {
        m_recognizerReady = m_recognizer.initialize([this](const QString &e) { onError(e); },
                                                    [this](const QString &s) { onStatus(s); });
    }
    Log::line("🔧", kTag, QStringLiteral("STT inicializado: hasSpeech=") + QString::fromLatin1(*m_recognizerReady ? "true" : "false"));
    QString error;
    if (const std::optional<QString> locale = m_recognizer.systemLocale(&error)) {
        m_localeId = *locale;
        Log::line("🌍", kTag, QStringLiteral("Locale STT del sistema: ") + *locale);
    } else {
        Log::line("⚠️", kTag, QStringLiteral("No se pudo obtener systemLocale: ") + error);
        // A failed lookup keeps a locale found by an earlier init(); es-ES is used only when there
        // is none.
        if (!m_localeId)
            m_localeId = QStringLiteral("es-ES");
    }
}

bool VoiceAssistant::hasPermission() { return m_recognizer.hasPermission(); }

// Opens a new stream and closes the previous one. If a recognition is already running it is not
// restarted: onResult() looks up the current stream each time, so the following words go to the
// new one.
TranscriptStream *VoiceAssistant::startListening(QString *error)
{
    if (m_transcripts)
        m_transcripts->close();
    m_transcripts = new TranscriptStream(this);
    // onStatus() takes blank last words as silence, so words from the previous turn must not
    // remain.
    m_lastWords.clear();
    if (!m_listening) {
        const QString locale = m_localeId.value_or(QStringLiteral("es-ES"));
        Log::line("🎤", kTag, QStringLiteral("Escuchando con locale: ") + locale);
        SpeechRecognizer::ListenOptions options;
        options.localeId = locale;
        const QString refused = m_recognizer.listen(options, [this](const SpeechRecognizer::Result &r) { onResult(r); });
        if (!refused.isEmpty()) {
            if (error)
                *error = refused;
            m_transcripts->close();
            m_transcripts = nullptr;
            return nullptr;
        }
        // Set only after listen() has accepted, so a refusal leaves the assistant idle.
        m_listening = true;
    }
    return m_transcripts;
}

void VoiceAssistant::onResult(const SpeechRecognizer::Result &result)
{
    Log::line("🎤", kTag,
              QStringLiteral("Reconocido: %1 (final: %2)").arg(quoted(result.words), QString::fromLatin1(result.final ? "true" : "false")));
    m_lastWords = result.words;
    if (!result.final) {
        if (m_transcripts)
            m_transcripts->add(result.words);
        return;
    }
    // Partials are passed on as they come, final words trimmed. A blank final result adds nothing
    // to the stream but still ends the turn.
    const QString words = result.words.trimmed();
    Log::line("✅", kTag, QStringLiteral("Resultado final recibido: ") + quoted(words));
    if (!words.isEmpty() && m_transcripts)
        m_transcripts->add(words);
    // Not listening before the stop: its status word must not read as silence.
    m_listening = false;
    m_recognizer.stop();
    closeLater(50);
}

void VoiceAssistant::closeLater(qint64 ms)
{
    // The timer remembers the stream it was started for. If a new turn begins within the delay,
    // m_transcripts points to another stream, so the comparison fails and the new turn stays open.
    QPointer<TranscriptStream> stream = m_transcripts;
    m_clock.singleShot(ms, this, [this, stream] {
        if (stream)
            stream->close();
        if (m_transcripts == stream)
            m_transcripts = nullptr;
    });
}

void VoiceAssistant::endTurnWithMarker()
{
    // Cleared first, so that "done" followed by "notListening" yields one marker and not two.
    m_listening = false;
    if (!m_transcripts || m_transcripts->isClosed()) {
        Log::line("⚠️", kTag, QStringLiteral("Error al enviar marcador de error: el flujo ya estaba cerrado"));
        return;
    }
    m_transcripts->add(kErrorMarker);
    closeLater(100);
}

void VoiceAssistant::onStatus(const QString &status)
{
    Log::line("📊", kTag, QStringLiteral("Status STT: ") + status);
    if (status != u"done" && status != u"notListening")
        return;
    // Ignores end words that follow a final result or a stop, since both clear m_listening before
    // the recogniser is stopped.
    if (!m_listening || !m_transcripts || m_transcripts->isClosed())
        return;
    Log::line("⚠️", kTag, QStringLiteral("Status cambió a %1 pero aún estaba escuchando").arg(status));
    // Words heard: the final result is still to come.
    if (!m_lastWords.trimmed().isEmpty())
        return;
    endTurnWithMarker();
}

void VoiceAssistant::onError(const QString &error)
{
    Log::line("❌", kTag, QStringLiteral("Error STT en listen: ") + error);
    // Unlike an end status, an error ends the turn even when words were already heard.
    if (m_listening && m_transcripts && !m_transcripts->isClosed())
        endTurnWithMarker();
}

void VoiceAssistant::stopListening()
{
    if (!m_listening)
        return;
    // Cleared before the stop, because the recogniser may send "notListening" from inside it and
    // that would add an error marker. The stream then closes at once, without a marker or delay.
    m_listening = false;
    m_recognizer.stop();
    if (m_transcripts)
        m_transcripts->close();
    m_transcripts = nullptr;
}

QString VoiceAssistant::answer(const QString &question)
{
    Log::line("🤖", kTag, QStringLiteral("Obteniendo respuesta para: ") + quoted(question));
    return cannedHelpAnswer(question);
}

// A running answer is stopped first, which raises the speaker's counter, so its late completion
// can't clear the flag of the new one.
void VoiceAssistant::speak(const QString &text)
{
    if (m_speaking)
        m_speaker.stop();
    // Set before the call, so a speaker that reports completion from inside speak() leaves the
    // flag false.
    m_speaking = true;
    m_speaker.speak(text);
}

void VoiceAssistant::stopSpeaking()
{
    if (!m_speaking)
        return;
    m_speaker.stop();
    m_speaking = false;
}

void VoiceAssistant::dispose()
{
    stopListening();
    stopSpeaking();
    // stopListening() returns early when a final result or marker has already ended the listening,
    // so a stream still waiting for its delayed close is closed here.
    if (m_transcripts)
        m_transcripts->close();
    m_transcripts = nullptr;
}

VoiceAssistant &voiceAssistantProvider(AppContainer &container)
{
    // Recogniser and speaker are obtained from the container before the assistant that refers to
    // them is built. Creating the default speaker already starts the speech thread; init() is left
    // to the caller.
    return container.provide<VoiceAssistant>("voiceAssistant", [&container] {
        SpeechRecognizer &recognizer = container.provide<SpeechRecognizer>(
            "speechRecognizer", [] { return std::make_unique<UnavailableSpeechRecognizer>(); });
        SpeechSpeaker &speaker =
            container.provide<SpeechSpeaker>("speechSpeaker", [] { return std::make_unique<QtSpeechSpeaker>(); });
        const QString api = configProvider(container).aiBase + QStringLiteral("/openai/v1");
        return std::make_unique<VoiceAssistant>(recognizer, speaker, clockProvider(container), api);
    });
}

#include "VoiceAssistant.moc"
