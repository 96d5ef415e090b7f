#pragma once

// "Asistente de Voz": a spoken or typed question answered from the help
// texts, shown and read aloud; with a help channel, a welcome card first.

#include "settings/ThemePalette.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class AppContainer;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TranscriptStream;
class VoiceAssistant;

class VoiceDialog final : public QDialog
{
    Q_OBJECT
public:
    static inline const QString kUnavailable = QStringLiteral(
        "El reconocimiento de voz no está disponible en este navegador o dispositivo. Por favor, verifica que tu "
        "navegador soporte reconocimiento de voz y que el micro tiene permisos.");
    static inline const QString kRecognitionError = QStringLiteral(
        "Error de reconocimiento de voz. Por favor, verifica tu conexión a internet y los permisos del micrófono, e "
        "intenta de nuevo.");
    static inline const QString kNothingHeard = QStringLiteral(
        "No se pudo reconocer tu voz. Por favor, intenta de nuevo o verifica tu conexión a internet.");

    VoiceDialog(VoiceAssistant &assistant, const AppTheme &theme, std::optional<QString> channel,
                const QStringList &botNicks, QWidget *parent = nullptr);
    ~VoiceDialog() override;

    // "Hablar", the typed question, "Detener".
    void onTranscriptStream();
    void askWritten();
    void stop();

    bool isListening() const { return m_listening; }
    bool isProcessing() const { return m_processing; }
    QString transcript() const { return m_transcript; }
    QString answerText() const { return m_answer; }
    std::optional<QString> errorText() const { return m_error; }
    QLineEdit *questionField() const { return m_field; }
    QPushButton *speechButton() const { return m_speech; }

protected:
    void done(int result) override;

private:
    void render();
    void answerQuestion(const QString &question);
    void fail(const QString &prefix, const QString &error);
    QFrame *card(const QString &name, const QColor &tint, QLabel *icon, QWidget *body);

    VoiceAssistant &m_assistant;
    AppTheme m_theme;
    bool m_open = true;
    bool m_listening = false;
    bool m_processing = false;
    QString m_transcript;
    QString m_lastValue;
    bool m_sawValue = false;
    QString m_answer;
    std::optional<QString> m_error;
    QPointer<TranscriptStream> m_stream;

    QFrame *m_listeningCard = nullptr;
    QLabel *m_transcriptLabel = nullptr;
    QFrame *m_processingCard = nullptr;
    QFrame *m_answerCard = nullptr;
    QLabel *m_answerLabel = nullptr;
    QFrame *m_errorCard = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLineEdit *m_field = nullptr;
    QToolButton *m_send = nullptr;
    QPushButton *m_speech = nullptr;
};

// Opens the dialog over `parent` with the app's theme (and a help channel's welcome).
VoiceDialog *showVoiceDialog(AppContainer &container, QWidget *parent, const std::optional<QString> &channel = std::nullopt);
// The main-menu key "voice" and the help-channel listener (1 s after the session's event).
void installVoiceAssistant(AppContainer &container);
