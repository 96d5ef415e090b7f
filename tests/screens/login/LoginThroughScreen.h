#pragma once

// Logs in as a user would: the login screen's nick field and "Entrar", once
// its start-up has filled the form, with the entry confirmations given.

#include "core/ui/Navigator.h"
#include "screens/chat/ChatScreen.h"
#include "screens/login/LoginScreen.h"
#include "screens/login/LoginScreenState.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

inline bool logInThroughScreen(Navigator &navigator, const QString &nick, int timeoutMs = 20000)
{
    auto *page = qobject_cast<LoginScreen *>(navigator.top());
    if (!page)
        return false;
    if (!QTest::qWaitFor([page] { return page->state().startupDone(); }, 10000))
        return false;
    page->state().ageConfirmed = page->state().rulesAccepted = true;
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("loginNick"));
    field->setText(nick);
    Q_EMIT field->textEdited(nick);
    page->findChild<QPushButton *>(QStringLiteral("loginConnect"))->click();
    auto chat = [&navigator] {
        auto *screen = qobject_cast<ChatScreen *>(navigator.top());
        return screen && screen->face() == ChatScreen::Face::Full;
    };
    const bool shown = QTest::qWaitFor(chat, timeoutMs);
    if (!shown)
        if (auto *still = qobject_cast<LoginScreen *>(navigator.top()))
            qWarning("login: %s", qPrintable(still->state().errorMessage.value_or(QStringLiteral("(sin error)"))));
    return shown;
}
