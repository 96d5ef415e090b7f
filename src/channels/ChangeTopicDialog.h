#pragma once

#include <QDialog>

class ScreenHost;
class QPlainTextEdit;
class QPushButton;

// "Cambiar Topic": a new topic for a channel, sent as one trimmed line.
class ChangeTopicDialog final : public QDialog
{
    Q_OBJECT
public:
    ChangeTopicDialog(ScreenHost &screen, const QString &channel, QWidget *parent = nullptr);
    QPlainTextEdit *field() const { return m_field; }
    QPushButton *changeButton() const { return m_change; }
    void change();

private:
    ScreenHost &m_screen;
    QString m_channel;
    QPlainTextEdit *m_field;
    QPushButton *m_change;
};

// The text TOPIC carries: trimmed, line breaks turned into spaces.
QString topicLineFromField(const QString &text);
ChangeTopicDialog *showChangeTopicDialog(ScreenHost &screen, QWidget *context, const QString &channel);
