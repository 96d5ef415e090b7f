#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QToolButton;

// The hold-to-record control of the voice message dialog. The desktop
// form cannot record: a press only says where recording is available.
class VoiceMessageRecorder
{
public:
    virtual ~VoiceMessageRecorder() = default;
    virtual QString toolTip() const = 0;
    virtual void pressed() = 0;
};

class DesktopVoiceMessageRecorder final : public VoiceMessageRecorder
{
public:
    static inline const QString kWebOnly = QStringLiteral("La grabación de voz solo está disponible en la versión web.");
    static constexpr int kNoticeMs = 3000;
    // `notice` shows a snack bar (text, duration).
    explicit DesktopVoiceMessageRecorder(std::function<void(const QString &, int)> notice) : m_notice(std::move(notice)) {}
    QString toolTip() const override { return QStringLiteral("Grabar voz (solo disponible en web)"); }
    void pressed() override
    {
        if (m_notice)
            m_notice(kWebOnly, kNoticeMs);
    }

private:
    std::function<void(const QString &, int)> m_notice;
};

// "Mensaje de voz": the instructions, the recorder's button and "Cancelar".
class VoiceMessageDialog final : public QDialog
{
    Q_OBJECT
public:
    VoiceMessageDialog(std::unique_ptr<VoiceMessageRecorder> recorder, QWidget *parent = nullptr);
    QToolButton *microphone() const { return m_mic; }

private:
    std::unique_ptr<VoiceMessageRecorder> m_recorder;
    QToolButton *m_mic;
};
