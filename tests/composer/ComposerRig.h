#pragma once

// A chat screen with the real centre column and its composer over a
// socketless session in virtual time, in channel #sala with a few nicks.

#include "../screens/chat/ChatScreenRig.h"

#include "composer/Composer.h"
#include "composer/ComposerWidgets.h"
#include "composer/ChatCentreColumn.h"
#include "screens/chat/messagelist/MessageArea.h"
#include "screens/chat/messagelist/MessageListView.h"
#include "TestNet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

struct ComposerRig {
    static std::unique_ptr<Config> loopbackConfig()
    {
        auto config = std::make_unique<Config>();
        closeWebServices(*config);
        return config;
    }

    ChatScreenRig rig{loopbackConfig()};
    ChatCentreColumn *column = nullptr;

    explicit ComposerRig(const QString &conversation = QStringLiteral("#sala"), bool tags = true)
    {
        installChatCentreColumn(rig.container);
        rig.connectAs();
        if (tags)
            rig.feed(QStringLiteral(":irc.test CAP * ACK :batch message-tags server-time"));
        rig.joined(QStringLiteral("#sala"), {QStringLiteral("ana"), QStringLiteral("Andres"), QStringLiteral("bea"),
                                             QStringLiteral("ANDREA"), QStringLiteral("yo")});
        // Current before the first frame, so the screen's initial join takes it.
        currentConversationProvider(rig.container).setState(conversation);
        ChatScreen &screen = rig.open(1000, 700);
        screen.show();
        rig.settle();
        column = screen.findChild<ChatCentreColumn *>();
        QApplication::setActiveWindow(&screen);
        (void)QTest::qWaitForWindowActive(&screen);
        input()->setFocus();
        // Past the screen's initial join.
        advance(100);
        rig.sent.clear();
    }

    Composer &composer() const { return column->composer(); }
    ComposerInput *input() const { return column->input(); }
    ChatScreenState &state() { return rig.state(); }
    // What the composer keeps (history, drafts, suggestions, formats).
    const ComposerState &own() const { return composer().composerState(); }
    MessageInputController &value() const { return composer().input(); }
    // Switches, and lets the composer's refocus run.
    void open(const QString &conversation)
    {
        state().setCurrentConversation(conversation);
        advance(60);
    }
    void type(const QString &text)
    {
        QTest::keyClicks(input(), text);
        rig.settle();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(input(), Qt::Key(k), mods);
        rig.settle();
    }
    QStringList sentMatching(const QString &prefix) const { return rig.sentStarting(prefix); }
    void advance(qint64 ms)
    {
        rig.clock.advance(ms);
        rig.settle();
    }
};
