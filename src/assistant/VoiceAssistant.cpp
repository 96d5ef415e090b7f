#include "assistant/VoiceAssistant.h"

#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

namespace {

const QString kTag = QStringLiteral("VoiceAssistant");

struct HelpRow {
    QStringList keywords;
    QString answer;
};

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

bool TypedSpeechRecognizer::initialize(TextHandler onError, TextHandler onStatus)
{
    ++m_initializations;
    m_onError = std::move(onError);
    m_onStatus = std::move(onStatus);
    return true;
}

QString TypedSpeechRecognizer::listen(const ListenOptions &options, ResultHandler onResult)
{
    if (!m_onStatus)
        return QStringLiteral("El reconocimiento de voz no está inicializado");
    m_options = options;
    m_onResult = std::move(onResult);
    m_onStatus(QStringLiteral("listening"));
    return QString();
}

void TypedSpeechRecognizer::stop()
{
    if (!std::exchange(m_onResult, nullptr))
        return;
    if (m_onStatus)
        m_onStatus(QStringLiteral("notListening"));
}

void TypedSpeechRecognizer::hear(const QString &words, bool final)
{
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
    m_onResult = nullptr;
    if (m_onError)
        m_onError(message);
}

// ---- speech ------------------------------------------------------------------------------

QtSpeechSpeaker::QtSpeechSpeaker(QObject *parent) : SpeechSpeaker(parent)
{
    const QStringList engines = QTextToSpeech::availableEngines();
    if (engines.contains(u"speechd")) {
        auto *engine = new QTextToSpeech(QStringLiteral("speechd"), this);
        if (engine->state() != QTextToSpeech::Error) {
            m_engine = engine;
            m_engineName = QStringLiteral("speechd");
        } else {
            delete engine;
        }
    }
    if (!m_engine && engines.contains(u"flite")) {
        m_engine = new QTextToSpeech(QStringLiteral("flite"), this);
        m_engineName = QStringLiteral("flite");
        Log::warn(kTag, QStringLiteral("speech-dispatcher no responde: se usa flite, que no tiene voz en español"));
    }
    if (!m_engine) {
        Log::warn(kTag, QStringLiteral("Sin motor de voz: las respuestas no se leerán en voz alta"));
        return;
    }
    connect(m_engine, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
        if (state == QTextToSpeech::Ready && onDone)
            onDone();
        else if (state == QTextToSpeech::Error && onError)
            onError(m_engine->errorString());
    });
}

QtSpeechSpeaker::~QtSpeechSpeaker() = default;

void QtSpeechSpeaker::configure(const QString &localeId, double rate, double volume, double pitch)
{
    if (!m_engine)
        return;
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

void QtSpeechSpeaker::speak(const QString &text)
{
    if (m_engine)
        m_engine->say(text);
    else if (onDone)
        onDone();
}

void QtSpeechSpeaker::stop()
{
    if (m_engine)
        m_engine->stop();
}

// ---- the assistant -------------------------------------------------------------------------

void TranscriptStream::add(const QString &v)
{
    if (!m_closed)
        Q_EMIT value(v);
}

void TranscriptStream::close()
{
    if (std::exchange(m_closed, true))
        return;
    Q_EMIT ended();
    deleteLater();
}

VoiceAssistant::VoiceAssistant(SpeechRecognizer &recognizer, SpeechSpeaker &speaker, Clock &clock, QString apiBaseUrl,
                               QObject *parent)
    : QObject(parent), m_recognizer(recognizer), m_speaker(speaker), m_clock(clock), m_apiBaseUrl(std::move(apiBaseUrl))
{
}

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
        if (!m_localeId)
            m_localeId = QStringLiteral("es-ES");
    }
}

bool VoiceAssistant::hasPermission() { return m_recognizer.hasPermission(); }

TranscriptStream *VoiceAssistant::startListening(QString *error)
{
    if (m_transcripts)
        m_transcripts->close();
    m_transcripts = new TranscriptStream(this);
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
    if (m_listening && m_transcripts && !m_transcripts->isClosed())
        endTurnWithMarker();
}

void VoiceAssistant::stopListening()
{
    if (!m_listening)
        return;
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

void VoiceAssistant::speak(const QString &text)
{
    if (m_speaking)
        m_speaker.stop();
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
    if (m_transcripts)
        m_transcripts->close();
    m_transcripts = nullptr;
}

VoiceAssistant &voiceAssistantProvider(AppContainer &container)
{
    return container.provide<VoiceAssistant>("voiceAssistant", [&container] {
        SpeechRecognizer &recognizer = container.provide<SpeechRecognizer>(
            "speechRecognizer", [] { return std::make_unique<UnavailableSpeechRecognizer>(); });
        SpeechSpeaker &speaker =
            container.provide<SpeechSpeaker>("speechSpeaker", [] { return std::make_unique<QtSpeechSpeaker>(); });
        const QString api = configProvider(container).aiBase + QStringLiteral("/openai/v1");
        return std::make_unique<VoiceAssistant>(recognizer, speaker, clockProvider(container), api);
    });
}
