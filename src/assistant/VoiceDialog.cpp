/*
 * Builds the voice assistant dialog and hooks it into the chat screen. A handful of state members
 * (listening, processing, transcript, answer, error) drive the display: handlers change them and
 * then call render(), which derives visibility, texts and enabled controls from them. A spoken
 * question travels from startListening() through the stream's value and ended signals to
 * answerQuestion(), while a typed one goes through askWritten(). Both paths end by showing the
 * answer and having it spoken. m_open turns false when the dialog finishes, and both paths check
 * it before they show an answer.
 */
#include "assistant/VoiceDialog.h"

#include "assistant/handlers/HelpChannelHandler.h"
#include "assistant/VoiceAssistant.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "core/ui/Labels.h"
#include "effects/ChatEffects.h"
#include "irc/IRCService.h"
#include "screens/chat/ChatScreenSlots.h"
#include "screens/chat/ScreenHost.h"
#include "settings/ThemeNotifier.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("VoiceDialog");
const QColor kRed(0xD3, 0x2F, 0x2F);

QString quoted(const QString &text) { return u'"' + text + u'"'; }

// HexArgb puts the alpha in front, so kRed becomes #ffd32f2f and the cards' faint tints survive
// into the style sheet; a plain #RRGGBB name would drop them.
QString css(const QColor &c) { return c.name(QColor::HexArgb); }

QColor tinted(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// Builds a wrapping label style; look(kRed, 14, true) yields "color: #ffd32f2f; font-size: 14px;
// font-weight: bold;".
TextLook look(const QColor &colour, int px, bool bold = false)
{
    return {.wrap = true,
            .sheet = QStringLiteral("color: %1; font-size: %2px;%3")
                         .arg(css(colour))
                         .arg(px)
                         .arg(bold ? QStringLiteral(" font-weight: bold;") : QString())};
}

QProgressBar *ring(QWidget *parent)
{
    auto *busy = new QProgressBar(parent);
    // An empty range from 0 to 0 puts QProgressBar into its busy mode, so no progress value is
    // needed.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(28, 6);
    return busy;
}

} // namespace

// Creates the state cards up front and leaves showing and hiding them to render(). The theme is
// copied into m_theme, so a later theme change does not recolour a dialog that is already open.
VoiceDialog::VoiceDialog(VoiceAssistant &assistant, const AppTheme &theme, std::optional<QString> channel,
                         const QStringList &botNicks, QWidget *parent)
    : QDialog(parent), m_assistant(assistant), m_theme(theme)
{
    setObjectName(QStringLiteral("voiceDialog"));
    setWindowTitle(QStringLiteral("Asistente de Voz"));
    // Wrapped texts need a fixed width to know their height.
    setFixedWidth(400);
    const QColor surface = QColor::fromRgba(theme.surface), text = QColor::fromRgba(theme.textPrimary),
                 secondary = QColor::fromRgba(theme.textSecondary), primary = QColor::fromRgba(theme.primary);
    // The selector names the object, so the background stays off the child widgets; it has to
    // match the object name set above.
    setStyleSheet(QStringLiteral("QDialog#voiceDialog { background: %1; border-radius: 16px; }").arg(css(surface)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->addWidget(textLabel(QStringLiteral("🎤"), this, look(primary, 22)));
    head->addWidget(textLabel(QStringLiteral("Asistente de Voz"), this, look(text, 18, true)), 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    close->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(text)));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    head->addWidget(close);
    column->addLayout(head);

    // Decided once, here: render() does not touch the welcome card, so it stays visible through
    // later questions.
    if (channel) {
        auto *body = new QWidget(this);
        auto *lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(textLabel(QStringLiteral("Bienvenido a ") + *channel, body, look(text, 14, true)));
        lines->addWidget(textLabel(QStringList{QStringLiteral("Puedo ayudarte con:"),
                                               QStringLiteral("• Comandos de Parlavox y Anope (NickServ, ChanServ, MemoServ, etc.)"),
                                               QStringLiteral("• Información sobre bots (") + botNicks.join(QStringLiteral(", ")) + u')',
                                               QStringLiteral("• Conexión a servidores IRC"),
                                               QStringLiteral("• Roles y permisos en canales"),
                                               QStringLiteral("• Netiqueta y buenas prácticas"), QString(),
                                               QStringLiteral("Escribe tu pregunta en el formulario o usa el micrófono para hablar.")}
                                       .join(u'\n'), body, look(text, 12)));
        QFrame *welcome = card(QStringLiteral("welcomeCard"), primary, textLabel(QStringLiteral("ℹ️"), this, look(primary, 18)), body);
        column->addWidget(welcome);
    }

    {
        auto *body = new QWidget(this);
        auto *lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        auto *row = new QHBoxLayout;
        row->addWidget(ring(body));
        row->addWidget(textLabel(QStringLiteral("Escuchando..."), body, look(kRed, 14, true)), 1);
        lines->addLayout(row);
        m_transcriptLabel = textLabel(QString(), body, look(text, 13));
        // setStyleSheet() replaces the whole sheet, so the italic is appended to the existing one
        // to keep colour and size.
        m_transcriptLabel->setStyleSheet(m_transcriptLabel->styleSheet() + QStringLiteral(" font-style: italic;"));
        lines->addWidget(m_transcriptLabel);
        m_listeningCard = card(QStringLiteral("listeningCard"), kRed, nullptr, body);
        column->addWidget(m_listeningCard);
    }
    {
        auto *body = new QWidget(this);
        auto *row = new QHBoxLayout(body);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(ring(body));
        row->addWidget(textLabel(QStringLiteral("Procesando tu pregunta..."), body, look(text, 13)), 1);
        m_processingCard = card(QStringLiteral("processingCard"), primary, nullptr, body);
        column->addWidget(m_processingCard);
    }
    {
        auto *body = new QWidget(this);
        auto *lines = new QVBoxLayout(body);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(textLabel(QStringLiteral("Respuesta:"), body, look(text, 13, true)));
        m_answerLabel = textLabel(QString(), body, look(text, 13));
        m_answerLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(m_answerLabel);
        m_answerCard = card(QStringLiteral("answerCard"), primary, textLabel(QStringLiteral("🤖"), this, look(primary, 18)), body);
        column->addWidget(m_answerCard);
    }
    {
        // This label is itself the card's body; the layout in card() moves it from the dialog into
        // the frame.
        m_errorLabel = textLabel(QString(), this, look(kRed, 13));
        m_errorCard = card(QStringLiteral("errorCard"), kRed, textLabel(QStringLiteral("⚠️"), this, look(kRed, 18)), m_errorLabel);
        column->addWidget(m_errorCard);
    }

    column->addWidget(textLabel(QStringLiteral("O escribe tu pregunta:"), this, look(secondary, 12)));
    auto *ask = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("question"));
    m_field->setPlaceholderText(QStringLiteral("Escribe tu pregunta aquí..."));
    ask->addWidget(m_field, 1);
    m_send = new QToolButton(this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setText(QStringLiteral("➤"));
    m_send->setToolTip(QStringLiteral("Enviar pregunta"));
    ask->addWidget(m_send);
    column->addLayout(ask);
    // Typing has to refresh the send button, whose state depends on the field's text. render()
    // never writes to the field, so this cannot loop.
    connect(m_field, &QLineEdit::textChanged, this, &VoiceDialog::render);
    connect(m_field, &QLineEdit::returnPressed, this, &VoiceDialog::askWritten);
    connect(m_send, &QToolButton::clicked, this, &VoiceDialog::askWritten);

    m_speech = new QPushButton(this);
    m_speech->setObjectName(QStringLiteral("speech"));
    // Push buttons in a QDialog are auto-default, so without this Return in the question field
    // could also press this button and start listening.
    m_speech->setAutoDefault(false);
    m_speech->setMinimumHeight(40);
    // One button serves both directions; render() gives it the label that matches m_listening.
    connect(m_speech, &QPushButton::clicked, this, [this] {
        if (m_listening)
            stop();
        else
            onTranscriptStream();
    });
    column->addWidget(m_speech);
    column->addWidget(
        textLabel(QStringLiteral("Pregunta sobre Parlavox, bots Anope, comandos, radio, etc."), this, look(secondary, 11)));

    // Without permission the dialog still opens, with the error card already showing. The controls
    // stay usable, and the next question clears the message. The closing render() needs the
    // widgets created above, since it dereferences them unchecked.
    m_assistant.init();
    if (!m_assistant.hasPermission())
        m_error = kUnavailable;
    render();
}

// Covers a dialog deleted without going through done(), for example together with its parent.
// After done() m_open is false, so the assistant is not disposed twice.
VoiceDialog::~VoiceDialog()
{
    if (m_open)
        m_assistant.dispose();
}

// Wraps a body in a rounded, tinted frame with an optional icon at the top left. The frame's
// layout takes over icon and body as children, whatever parent they were created with.
QFrame *VoiceDialog::card(const QString &name, const QColor &tint, QLabel *icon, QWidget *body)
{
    auto *frame = new QFrame(this);
    frame->setObjectName(name);
    // QLabel derives from QFrame, so a rule without the object name would paint the labels inside
    // the card as well.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }").arg(name, css(tinted(tint, 0.10))));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(12, 10, 12, 10);
    if (icon)
        row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(body, 1);
    return frame;
}

// Brings the widgets in line with the state members. It can be called repeatedly, and every change
// to those members must be followed by a call, or the display goes stale.
void VoiceDialog::render()
{
    m_listeningCard->setVisible(m_listening);
    m_transcriptLabel->setText(m_transcript);
    m_transcriptLabel->setVisible(!m_transcript.isEmpty());
    m_processingCard->setVisible(m_processing);
    m_answerLabel->setText(m_answer);
    m_answerCard->setVisible(!m_answer.isEmpty());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorCard->setVisible(m_error.has_value());
    const bool busy = m_listening || m_processing;
    m_field->setEnabled(!busy);
    // Blank input counts as empty: with "   " in the field the button stays disabled.
    m_send->setEnabled(!busy && !m_field->text().trimmed().isEmpty());
    // Hidden only while processing without listening. When a stream has just ended both flags are
    // set for a moment, and the button stays.
    m_speech->setVisible(m_listening || !m_processing);
    if (m_listening) {
        m_speech->setText(QStringLiteral("⏹ Detener"));
        m_speech->setStyleSheet(QStringLiteral("QPushButton#speech { background: %1; color: white; border-radius: 10px; font-weight: bold; }")
                                    .arg(css(kRed)));
    } else {
        m_speech->setText(QStringLiteral("🎤 Hablar"));
        m_speech->setStyleSheet(QStringLiteral("QPushButton#speech { background: %1; color: white; border-radius: 10px; font-weight: bold; }")
                                    .arg(css(QColor::fromRgba(m_theme.primary))));
    }
    // Showing or hiding a card invalidates the layout. Activating it first makes the height below
    // match the current cards and wrapped texts at the fixed width, so the dialog grows and
    // shrinks with its content.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

// Starts a spoken question: clears what the previous one left behind, then follows the new stream.
// A call while already listening does nothing, so two streams are not followed through here.
void VoiceDialog::onTranscriptStream()
{
    if (m_listening)
        return;
    m_listening = true;
    m_processing = false;
    m_transcript.clear();
    m_answer.clear();
    m_error.reset();
    m_lastValue.clear();
    m_sawValue = false;
    render();
    QString refused;
    // A null stream means listening was refused, with the reason in `refused`; fail() then takes
    // back the listening state shown just before.
    TranscriptStream *stream = m_assistant.startListening(&refused);
    if (!stream) {
        fail(QStringLiteral("Error: "), refused);
        return;
    }
    m_stream = stream;
    // Shared by both handlers of this one stream. Once the error marker has arrived, later values
    // and the end of the stream are ignored, so the recognition error is not replaced by another
    // message.
    auto marker = std::make_shared<bool>(false);
    connect(stream, &TranscriptStream::value, this, [this, marker](const QString &value) {
        if (*marker)
            return;
        Log::line("📝", kTag, QStringLiteral("Texto recibido del stream: ") + quoted(value));
        // Compared before anything is stored, so the marker itself never appears as a transcript.
        if (value == VoiceAssistant::kErrorMarker) {
            *marker = true;
            m_error = kRecognitionError;
            m_listening = false;
            render();
            return;
        }
        // Each value replaces the previous one rather than extending it: "hola" followed by "hola
        // mundo" leaves "hola mundo".
        m_transcript = value;
        m_lastValue = value;
        m_sawValue = true;
        render();
    });
    connect(stream, &TranscriptStream::ended, this, [this, marker] {
        m_stream = nullptr;
        if (*marker)
            return;
        Log::line("🔚", kTag, QStringLiteral("Stream terminado. Transcripción final: ") + quoted(m_lastValue));
        // The transcript was cleared at the start, so a stream that delivered no value gives an
        // empty question and ends in the nothing-heard message.
        const QString question = m_sawValue ? m_lastValue : m_transcript;
        Log::line("❓", kTag, QStringLiteral("Pregunta a procesar: ") + quoted(question));
        // A dialog closed in the meantime takes this branch too, so no question is put to the
        // assistant after closing.
        if (question.trimmed().isEmpty() || !m_open) {
            m_error = kNothingHeard;
            m_listening = false;
            render();
            return;
        }
        m_processing = true;
        render();
        answerQuestion(question);
        // Cleared only after the answer, which keeps the input field disabled for the whole
        // exchange.
        m_listening = false;
        render();
    });
}

// Last step of a spoken question. The answer is on display before speak() is called.
void VoiceDialog::answerQuestion(const QString &question)
{
    const QString answer = m_assistant.answer(question);
    Log::line("💬", kTag, QStringLiteral("Respuesta recibida: ") + quoted(answer));
    // The dialog may have been closed during the call above; the answer is then logged but neither
    // shown nor spoken.
    if (!m_open)
        return;
    m_answer = answer;
    m_processing = false;
    render();
    m_assistant.speak(answer);
}

// Logs the failure even for a closed dialog, but changes the display only while it is open. Both
// activity flags are reset, so the controls become usable again.
void VoiceDialog::fail(const QString &prefix, const QString &error)
{
    Log::line("❌", kTag, QStringLiteral("Error: ") + error);
    Log::line("📚", kTag, QStringLiteral("Stack trace: ") + QStringLiteral("(no disponible)"));
    if (!m_open)
        return;
    m_error = prefix + error;
    m_listening = false;
    m_processing = false;
    render();
}

// Typed counterpart of the spoken path: the text is trimmed, answered, shown and read aloud
// without a stream.
void VoiceDialog::askWritten()
{
    const QString text = m_field->text().trimmed();
    // Return in the field arrives here without passing the send button's enabled check, so blank
    // text and a running question are rejected again.
    if (text.isEmpty() || m_listening || m_processing)
        return;
    m_error.reset();
    m_answer.clear();
    m_processing = true;
    render();
    Log::line("🔄", kTag, QStringLiteral("Procesando pregunta escrita: ") + quoted(text));
    const QString answer = m_assistant.answer(text);
    Log::line("💬", kTag, QStringLiteral("Respuesta recibida: ") + quoted(answer));
    if (!m_open)
        return;
    m_answer = answer;
    m_processing = false;
    // The question stays in the field until its answer is there; if the dialog closed meanwhile,
    // it is left alone.
    m_field->clear();
    render();
    m_assistant.speak(answer);
}

void VoiceDialog::stop()
{
    // Closing the stream answers what was heard so far.
    m_assistant.stopListening();
    // The ended handler clears this flag as well, so the result is the same whether the stream
    // ends inside the call above or later.
    m_listening = false;
    render();
}

// Accepting, rejecting and closing the window all pass through here, which makes it the one place
// to release the assistant on a normal close.
void VoiceDialog::done(int result)
{
    // m_open is already false when dispose() runs, so a stream that ends because of it asks no
    // further question.
    if (std::exchange(m_open, false))
        m_assistant.dispose();
    QDialog::done(result);
}

// open() returns at once and the dialog deletes itself on closing, so the returned pointer must
// not be kept beyond that.
VoiceDialog *showVoiceDialog(AppContainer &container, QWidget *parent, const std::optional<QString> &channel)
{
    auto *dialog = new VoiceDialog(voiceAssistantProvider(container), themeProvider(container).state(), channel,
                                   configProvider(container).botNicks, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void installVoiceAssistant(AppContainer &container)
{
    chatScreenActionsProvider(container).menu.insert(QStringLiteral("voice"), [](ScreenHost &screen) {
        showVoiceDialog(screen.container(), &screen);
    });
    // A second call stops here; another listener would open two dialogs for one join.
    if (container.has("voiceHelpChannelListener"))
        return;
    // An otherwise empty object that serves as the connection's context: when it is destroyed, Qt
    // drops the connection.
    auto &listener = container.provide<QObject>("voiceHelpChannelListener", [] { return std::make_unique<QObject>(); });
    IRCService &irc = ircServiceProvider(container);
    Clock *clock = &clockProvider(container);
    ChatEffects *effects = &installEffects(container);
    QObject::connect(&HelpChannelHandler::of(irc), &HelpChannelHandler::helpChannelJoined, &listener, [&container, clock, effects, &listener](const QString &channel) {
        Log::line("🤖", u"ChatScreen", QStringLiteral("Detectado canal de ayuda: ") + channel);
        // The channel is captured by value because the signal's argument is a reference that need
        // not outlive the handler.
        clock->singleShot(1'000, &listener, [&container, effects, channel] {
            // The screen is looked up when the delay is over, not at the join. If there is none by
            // then, no dialog opens.
            QWidget *screen = effects->hooks().screen ? effects->hooks().screen() : nullptr;
            if (screen)
                showVoiceDialog(container, screen, channel);
        });
    });
}
