#pragma once

// "Etiquetas del mensaje": the user's tags as toggles for one channel
// message, and a new tag in the theme's accent colour made and assigned.

#include "irc/ChatMessage.h"
#include "settings/ThemePalette.h"

#include <QDialog>

class Clock;
class MessageTagsNotifier;
class QLineEdit;
class QPushButton;

class MessageTagsDialog : public QDialog
{
    Q_OBJECT
public:
    MessageTagsDialog(const ChatMessage &message, MessageTagsNotifier &tags, Clock &clock, const AppTheme &theme,
                      QWidget *parent = nullptr);
    QLineEdit *nameField() const { return m_name; }
    QList<QPushButton *> tagToggles() const { return m_toggles; }
    // "Crear y asignar": a blank name does nothing.
    void createAndAssign();

private:
    ChatMessage m_message;
    MessageTagsNotifier &m_tags;
    Clock &m_clock;
    quint32 m_colour;
    QLineEdit *m_name;
    QList<QPushButton *> m_toggles;
};

// Opens the dialog for a channel message; a private one gets nothing (null).
MessageTagsDialog *showMessageTagsDialog(const ChatMessage &message, MessageTagsNotifier &tags, Clock &clock,
                                         const AppTheme &theme, QWidget *parent);
