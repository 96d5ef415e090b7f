#pragma once

// The voice assistant: a spoken (or typed) question answered from built-in
// help texts and read aloud. Recognition and speech are two small
// interfaces: Debian ships no Spanish recogniser, so the default one says it
// is not available; speech goes through Qt TextToSpeech and is silent when
// no engine answers.

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class AppContainer;
class Clock;
class QThread;

// The answer of the first help row one of whose keywords the question holds.
QString cannedHelpAnswer(const QString &question);

class SpeechRecognizer : public QObject
{
    Q_OBJECT
public:
    struct Result {
        QString words;
        bool final = false;
    };
    struct ListenOptions {
        bool partialResults = true;
        bool onDevice = false;
        bool haptics = false;
        bool punctuation = false;
        QString mode = QStringLiteral("confirmation");
        qint64 pauseForMs = 3'000;
        qint64 listenForMs = 30'000;
        QString localeId;
    };
    using TextHandler = std::function<void(const QString &)>;
    using ResultHandler = std::function<void(const Result &)>;

    using QObject::QObject;
    // Whether recognition is available; the handlers get its errors and status words.
    virtual bool initialize(TextHandler onError, TextHandler onStatus) = 0;
    virtual bool hasPermission() = 0;
    // The system's locale identifier; `error` says why there is none.
    virtual std::optional<QString> systemLocale(QString *error) = 0;
    // Starts one recognition; the error text when it cannot.
    virtual QString listen(const ListenOptions &options, ResultHandler onResult) = 0;
    virtual void stop() = 0;
};

// The desktop default: no Spanish recogniser exists here.
class UnavailableSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;
    static inline const QString kNotAvailable = QStringLiteral("Reconocimiento de voz no disponible");
    bool initialize(TextHandler, TextHandler) override { return false; }
    bool hasPermission() override { return false; }
    std::optional<QString> systemLocale(QString *error) override;
    QString listen(const ListenOptions &, ResultHandler) override { return kNotAvailable; }
    void stop() override {}
};

// Words given as text stand in for what a microphone heard: what a typed
// "speech" or a script says reaches the assistant as recognition results.
class TypedSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    using SpeechRecognizer::SpeechRecognizer;
    bool initialize(TextHandler onError, TextHandler onStatus) override;
    bool hasPermission() override { return true; }
    std::optional<QString> systemLocale(QString *) override { return QStringLiteral("es-ES"); }
    QString listen(const ListenOptions &options, ResultHandler onResult) override;
    void stop() override;

    void hear(const QString &words, bool final = false);
    void status(const QString &word);
    void error(const QString &message);
    bool isListening() const { return bool(m_onResult); }
    const ListenOptions &lastOptions() const { return m_options; }
    int initializations() const { return m_initializations; }

private:
    TextHandler m_onError, m_onStatus;
    ResultHandler m_onResult;
    ListenOptions m_options;
    int m_initializations = 0;
};

class SpeechSpeaker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The assistant's rate 0.5 and pitch 1.0 are the engine's normal.
    virtual void configure(const QString &localeId, double rate, double volume, double pitch) = 0;
    virtual void speak(const QString &text) = 0;
    virtual void stop() = 0;
    std::function<void()> onDone;
    std::function<void(const QString &message)> onError;
};

// What speaks, on the speech thread only: its calls may block for as long
// as the engine likes (speech-dispatcher waits on its module).
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    virtual QString name() const = 0;
    virtual void configure(const QString &localeId, double rate, double volume, double pitch) = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;
    // Called by the engine on the speech thread.
    std::function<void()> finished;
    std::function<void(const QString &message)> failed;
};
// Null when no engine answers.
using SpeechEngineFactory = std::function<std::unique_ptr<SpeechEngine>()>;
// Qt TextToSpeech: speech-dispatcher ("speechd") first, flite only when no
// dispatcher answers (it has no Spanish voice).
std::unique_ptr<SpeechEngine> createQtSpeechEngine();

// What the engine settled on after `configure`, for the screens and tests.
struct SpeechEngineInfo {
    QString engine;          // empty until the engine is up (or none answered)
    bool ready = false;      // creation finished, with or without an engine
    QLocale::Language voiceLanguage = QLocale::AnyLanguage;
    double rate = 0;
    double pitch = 0;
};

// The speaker of the application: a thread of its own owns the engine, and
// every call is posted to it, so the window never waits for speech. A
// thread stuck in the engine is abandoned (a new one takes over for the
// next answer), never waited for, also when the speaker goes.
class QtSpeechSpeaker final : public SpeechSpeaker
{
    Q_OBJECT
public:
    explicit QtSpeechSpeaker(SpeechEngineFactory factory = createQtSpeechEngine, QObject *parent = nullptr);
    ~QtSpeechSpeaker() override;
    void configure(const QString &localeId, double rate, double volume, double pitch) override;
    void speak(const QString &text) override;
    void stop() override;
    QString engineName() const { return m_info.engine; }
    const SpeechEngineInfo &info() const { return m_info; }
    // A call into the engine running longer than this marks the thread stuck.
    static constexpr qint64 stuckAfterMs = 3000;
    int abandonedThreads() const { return m_abandoned; }
    // The speech thread in use; it deletes itself once its engine has let go.
    QThread *speechThread() const { return m_thread; }

Q_SIGNALS:
    void infoChanged();

private:
    void startThread();
    void abandonThread();
    bool threadStuck() const;
    SpeechEngineFactory m_factory;
    QThread *m_thread = nullptr;
    class SpeechWorker *m_worker = nullptr;
    std::shared_ptr<struct SpeechShared> m_shared;
    SpeechEngineInfo m_info;
    std::optional<std::tuple<QString, double, double, double>> m_settings;
    int m_abandoned = 0;
};

// One listening turn's transcripts: partials, the final words or the error
// marker; `ended` once when the turn is over.
class TranscriptStream final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    bool isClosed() const { return m_closed; }
    void add(const QString &value);
    void close();

Q_SIGNALS:
    void value(const QString &value);
    void ended();

private:
    bool m_closed = false;
};

class VoiceAssistant final : public QObject
{
    Q_OBJECT
public:
    static inline const QString kErrorMarker = QStringLiteral("__ERROR__");
    VoiceAssistant(SpeechRecognizer &recognizer, SpeechSpeaker &speaker, Clock &clock, QString apiBaseUrl,
                   QObject *parent = nullptr);

    void init();
    bool hasPermission();
    // The new turn's stream; `error` is set (and no stream given) when the recogniser refuses.
    TranscriptStream *startListening(QString *error);
    void stopListening();
    QString answer(const QString &question);
    void speak(const QString &text);
    void stopSpeaking();
    void dispose();

    bool isListening() const { return m_listening; }
    bool isSpeaking() const { return m_speaking; }
    QString modelId() const { return m_modelId; }

private:
    void onResult(const SpeechRecognizer::Result &result);
    void onStatus(const QString &status);
    void onError(const QString &error);
    void endTurnWithMarker();
    void closeLater(qint64 ms);

    SpeechRecognizer &m_recognizer;
    SpeechSpeaker &m_speaker;
    Clock &m_clock;
    QString m_modelId = QStringLiteral("openai/gpt-oss-120b");
    QString m_apiBaseUrl;
    bool m_listening = false;
    bool m_speaking = false;
    std::optional<bool> m_recognizerReady;
    QString m_lastWords;
    std::optional<QString> m_localeId;
    QPointer<TranscriptStream> m_transcripts;
};

// The process's assistant over the container's "speechRecognizer" and
// "speechSpeaker" (tests place fakes under those keys).
VoiceAssistant &voiceAssistantProvider(AppContainer &container);
