#pragma once

// A refused join: the view leaves the refused channel and a dialog says why;
// for a wrong key it offers the key field and a retry.

#include "settings/ThemePalette.h"

#include <QDialog>

#include <functional>

class ScreenHost;
class ChatScreenState;
class QLineEdit;
class QPushButton;

class JoinRefusedDialog final : public QDialog
{
    Q_OBJECT
public:
    // `retry` joins with the key given (trimmed, never empty).
    JoinRefusedDialog(const QString &channel, const QString &reason, int numeric, const AppTheme &theme,
                      std::function<void(const QString &key)> retry, QWidget *parent = nullptr);
    QString titleText() const { return m_title; }
    QString bodyText() const;
    QLineEdit *keyField() const { return m_key; }   // only for 475
    QPushButton *okButton() const { return m_ok; }
    QPushButton *retryButton() const { return m_retry; }
    void retryJoinWithKey();

private:
    void submitKey();
    QString m_title;
    class QLabel *m_body = nullptr;
    QLineEdit *m_key = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_retry = nullptr;
    std::function<void(const QString &)> m_retryJoin;
};

// Moves the current conversation to the first other joined channel of the
// session's map (in its order) when it is `channel`.
void selectAnotherChannelIfCurrent(ChatScreenState &state, const QString &channel);
// The chat screen's answer to the session's join-refused event.
void onJoinRefused(ScreenHost &screen, const QString &channel, const QString &reason, int numeric);
