#include "composer/Composer.h"

#include "commands/CommandAliases.h"
#include "composer/ComposerLogic.h"
#include "composer/ComposerSeams.h"
#include "composer/StaffCheckCache.h"
#include "composer/TypingIndicatorNotifier.h"
#include "core/AppContainer.h"
#include "core/Clock.h"
#include "emoji/EmojiTokens.h"
#include "irc/IRCService.h"
#include "irc/SessionNotifiers.h"
#include "rendering/IrcFormatting.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenServices.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "screens/chat/operations/ScheduleDialogs.h"
#include "settings/SmallPreferences.h"
#include "store/ScheduledMessages.h"

#include <QClipboard>
#include <QGuiApplication>

Composer::Composer(ChatScreenState &state, QObject *parent)
    : QObject(parent), m_state(state), m_typingTimer(state.clock().createTimer(this)),
      m_shownConversation(state.currentConversation())
{
    m_typingTimer->setSingleShot(true);
    connect(&m_input, &MessageInputController::changed, this, &Composer::onComposerTextChanged);
    connect(&state, &ChatScreenState::conversationChanged, this, &Composer::onConversationChanged);
    // A picker opened or closed from elsewhere: the views follow.
    connect(&state, &ChatScreenState::composerPanelsChanged, this, &Composer::changed);
    IRCService &irc = ircServiceProvider(state.container());
    connect(&irc, &IRCService::typingReceived, this,
            [this](const QString &nick, const QString &conversation, bool active) {
                onTypingNotice(conversation, nick, active);
            });
    connect(&staffCheckCacheProvider(container()), &StaffCheckCache::staffChanged, this, [this] {
        if (m_input.text().startsWith(u'/'))
            onComposerTextChanged();
    });
}

Composer::~Composer() = default;

AppContainer &Composer::container() const { return m_state.container(); }

ComposerSeams &Composer::seams() const { return composerSeamsProvider(container()); }

QWidget *Composer::dialogParent() const { return &m_state.screen(); }

void Composer::later(qint64 ms, std::function<void()> fn)
{
    QPointer<Composer> self(this);
    m_state.clock().singleShot(ms, this, [self, fn = std::move(fn)] {
        if (self && self->m_state.isMounted())
            fn();
    });
}

void Composer::focusNow()
{
    if (m_view)
        m_view->focus();
}

// ---- submit and send ------------------------------------------------------------------------

void Composer::submitComposer()
{
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation || conversation->isEmpty())
        return;
    const QString trimmed = m_input.text().trimmed();
    if (trimmed.isEmpty())
        return;
    m_state.restartInactivityReminder();
    const bool command = trimmed.startsWith(u'/');
    const QString line = command ? trimmed : applyStickyFormatting(trimmed);
    endTypingNotice(std::nullopt);
    m_input.clear();
    const QString key = conversation->toLower();
    if (!isSecretComposerLine(trimmed))
        m_own.history.record(key, line);
    m_own.history.stopBrowsing();
    m_own.drafts.forget(key);
    later(focusAfterSubmitMs, [this] { focusComposerLater(); });
    if (command)
        m_state.services().handleSlashCommand(m_state.screen(), line);
    else
        sendComposerText(line);
}

void Composer::onComposerEnter()
{
    if (m_own.commands.isShown()) {
        acceptCommandSuggestion(m_own.commands.chosen());
        return;
    }
    if (m_own.nicks.isShown()) {
        acceptNickSuggestion(m_own.nicks.chosen());
        return;
    }
    if (!m_input.text().trimmed().isEmpty())
        submitComposer();
}

void Composer::sendComposerText(const QString &text)
{
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation || conversation->isEmpty() || text.isEmpty())
        return;
    m_state.restartInactivityReminder();
    const QString target = conversation->toLower();
    IRCService &irc = ircServiceProvider(container());
    if (target.startsWith(u'#'))
        irc.sendMessage(target, text);
    else if (isNoticeMode())
        irc.sendPrivateNotice(target, text);
    else
        irc.sendPrivateMessage(target, text);
    openConversationsProvider(container()).touch(target);
}

void Composer::sendChosenGif(const QString &url)
{
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation || conversation->isEmpty() || url.isEmpty())
        return;
    // A nick gets a private message; the channel path would join it as a channel.
    IRCService &irc = ircServiceProvider(container());
    if (conversation->startsWith(u'#'))
        irc.sendMessage(*conversation, url);
    else
        irc.sendPrivateMessage(*conversation, url);
    m_state.hidePickerPanel(PickerPanel::Gif);
    focusNow();
}

void Composer::insertPickedEmoji(const QString &shortcode)
{
    const int caret = m_input.caretOrEnd();
    MessageInputValue next = m_input.value();
    next.text.insert(caret, shortcode);
    const int after = caret + int(shortcode.size());
    next.selection = {after, after};
    next.composingStart = next.composingEnd = -1;
    m_input.setValue(next);
    // After the next frame and 50 ms more.
    later(50, [this] {
        if (!m_view || m_view->canFocus())
            focusNow();
    });
}

void Composer::closeEmojiPanel()
{
    m_state.hidePickerPanel(PickerPanel::Emoji);
}

void Composer::focusComposerLater()
{
    if (m_state.isMounted())
        focusNow();
}

void Composer::refocusComposerRepeatedly()
{
    for (const qint64 ms : refocusDelaysMs)
        later(ms, [this] {
            const bool can = !m_view || m_view->canFocus();
            const bool has = m_view && m_view->hasFocus();
            if (can && !has)
                focusNow();
        });
}

void Composer::setComposerTextAtEnd(const QString &text)
{
    m_input.setText(text, int(text.size()));
    m_settingText = false;
}

void Composer::insertNewline() { m_input.insertAtSelection(QStringLiteral("\n")); }

void Composer::pasteClipboardText()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const QString text = clipboard->text();
    if (!text.isEmpty())
        m_input.insertAtSelection(text);
}

// ---- keys, history, drafts ------------------------------------------------------------------

void Composer::moveSelection(bool command, bool forward)
{
    if (command)
        m_own.commands.step(forward);
    else
        m_own.nicks.step(forward);
    Q_EMIT changed();
}

bool Composer::handleComposerKey(const Key &k)
{
    if (!k.press || k.autoRepeat)
        return false;
    if (m_view && !m_view->hasFocus())
        return false;
    const Qt::KeyboardModifiers mods = k.modifiers;
    const bool cmd = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    if (cmd) {
        switch (k.key) {
        case Qt::Key_C: {
            const QString selected = m_input.selectedText();
            if (selected.isEmpty())
                return false;
            if (QClipboard *clipboard = QGuiApplication::clipboard())
                clipboard->setText(selected);
            return true;
        }
        case Qt::Key_A: return false;
        case Qt::Key_B: toggleStickyFormat(QChar(0x02)); return true;
        case Qt::Key_I: toggleStickyFormat(QChar(0x1D)); return true;
        case Qt::Key_U: toggleStickyFormat(QChar(0x1F)); return true;
        case Qt::Key_K:
            if (shift)
                return false;
            showIrcColourPicker();
            return true;
        case Qt::Key_S: toggleStickyFormat(QChar(0x1E)); return true;
        case Qt::Key_R:
            if (shift)
                return false;
            toggleStickyFormat(QChar(0x16));
            return true;
        case Qt::Key_M: toggleStickyFormat(QChar(0x11)); return true;
        default: break;
        }
    }
    if (k.key == Qt::Key_Insert && shift) {
        pasteClipboardText();
        return true;
    }
    const bool tab = k.key == Qt::Key_Tab || k.key == Qt::Key_Backtab;
    const bool back = k.key == Qt::Key_Backtab || shift;
    if (m_own.commands.isShown()) {
        if (k.key == Qt::Key_Down) {
            moveSelection(true, true);
            return true;
        }
        if (k.key == Qt::Key_Up) {
            moveSelection(true, false);
            return true;
        }
        if (tab) {
            moveSelection(true, !back);
            return true;
        }
        if (k.key == Qt::Key_Escape) {
            hideCommandSuggestions();
            return true;
        }
    } else if (m_own.nicks.isShown()) {
        if (k.key == Qt::Key_Down || k.key == Qt::Key_Up) {
            moveSelection(false, k.key == Qt::Key_Down);
            return true;
        }
        if (tab) {
            moveSelection(false, !back);
            return true;
        }
        if (k.key == Qt::Key_Escape) {
            hideNickSuggestions(true);
            return true;
        }
    }
    if (k.key == Qt::Key_Up)
        return historyPrevious();
    if (k.key == Qt::Key_Down)
        return historyNext();
    if (k.key == Qt::Key_Return || k.key == Qt::Key_Enter) {
        if (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))
            insertNewline();
        else if (m_own.commands.isShown())
            acceptCommandSuggestion(m_own.commands.chosen());
        else if (m_own.nicks.isShown())
            acceptNickSuggestion(m_own.nicks.chosen());
        else if (!m_input.text().trimmed().isEmpty())
            submitComposer();
        return true;
    }
    return false;
}

bool Composer::historyPrevious() { return browseHistory(-1); }

bool Composer::historyNext() { return browseHistory(1); }

bool Composer::browseHistory(int step)
{
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation)
        return false;
    const std::optional<QString> shown = m_own.history.browse(*conversation, step, m_input.text());
    if (!shown)
        return false;
    m_settingText = true;
    setComposerTextAtEnd(*shown);
    return true;
}

void Composer::onConversationChanged()
{
    const std::optional<QString> previous = m_shownConversation;
    const std::optional<QString> next = m_state.currentConversation();
    m_shownConversation = next;
    if (!previous || !next || previous->toLower() == next->toLower())
        return;
    // The notice follows the conversation it was about.
    if (m_typingActive)
        endTypingNotice(*previous);
    const QString draft = m_own.drafts.swap(*previous, m_input.text(), *next);
    m_own.history.stopBrowsing();
    m_settingText = true;
    m_swappingDraft = true;
    m_input.setText(draft);
    m_swappingDraft = false;
    m_settingText = false;
    refocusComposerRepeatedly();
}

// ---- completion ------------------------------------------------------------------------------

void Composer::onComposerTextChanged()
{
    if (m_convertingShortcodes)
        return;
    if (!m_settingText) {
        const MessageInputValue old = m_input.value();
        const QString converted = convertShortcodesInInput(old.text);
        if (converted != old.text) {
            m_convertingShortcodes = true;
            const int newLen = int(converted.size());
            const int oldLen = int(old.text.size());
            int caret = old.selection.isValid() ? newLen + old.selection.extent - oldLen : newLen;
            caret = std::clamp(caret, 0, newLen);
            MessageInputValue next;
            next.text = converted;
            next.selection = {caret, caret};
            m_input.setValue(next);
            m_convertingShortcodes = false;
        }
    }
    const QString text = m_input.text();
    if (!m_swappingDraft)
        onTypingInput(text);
    const int caret = m_input.caretOrEnd();
    if (!m_settingText)
        m_own.history.stopBrowsing();
    if (text.startsWith(u'/')) {
        const QString word = text.mid(1).toLower().trimmed();
        if (!word.contains(u' ')) {
            const QString nick = sessionNickProvider(container()).state().value_or(ircServiceProvider(container()).currentNick());
            const bool staff = staffCheckCacheProvider(container()).isStaffNick(nick);
            m_own.commands.show(commandSuggestionsFor(word, staff, commandAliasesProvider(container()).state()));
            m_own.nicks.hide(false);
            Q_EMIT changed();
            return;
        }
    }
    m_own.commands.hide();
    updateNickCompletion(text, caret);
    Q_EMIT changed();
}

void Composer::updateNickCompletion(const QString &text, int caret)
{
    if (caret < 0 || caret > text.size()) {
        hideNickSuggestions(true);
        return;
    }
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation || !conversation->startsWith(u'#')) {
        hideNickSuggestions(false);
        return;
    }
    const auto &channels = channelStatesProvider(container()).state();
    QStringList nicks;
    bool found = false;
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it)
        if (it.key().toLower() == conversation->toLower()) {
            nicks = it->users;
            found = true;
            break;
        }
    if (!found || nicks.isEmpty()) {
        hideNickSuggestions(false);
        return;
    }
    const int start = nickWordStartAt(text, caret);
    if (!nicks.isSharedWith(m_nickIndexSource) && nicks != m_nickIndexSource) {
        m_nickIndexSource = nicks;
        m_nickIndex = NickIndex(nicks);
    }
    const QStringList matches = m_nickIndex.matches(text, start, caret);
    if (matches.isEmpty()) {
        hideNickSuggestions(true);
        return;
    }
    m_own.nicks.showFor(matches, start);
}

void Composer::hideCommandSuggestions()
{
    m_own.commands.hide();
    Q_EMIT changed();
}

void Composer::hideNickSuggestions(bool clearWordStart)
{
    m_own.nicks.hide(clearWordStart);
    Q_EMIT changed();
}

void Composer::acceptCommandSuggestion(int index)
{
    if (index < 0 || index >= m_own.commands.rows().size())
        return;
    const QString command = m_own.commands.rows().at(index).value(QStringLiteral("command"));
    if (const std::optional<AcceptedText> next = acceptCommandText(m_input.text(), command))
        m_input.setText(next->text, next->caret);
    hideCommandSuggestions();
    refocusComposerRepeatedly();
}

void Composer::acceptNickSuggestion(int index)
{
    if (index < 0 || index >= m_own.nicks.rows().size() || m_own.nicks.wordStart() == -1)
        return;
    const QString nick = m_own.nicks.rows().at(index);
    const InputSelection sel = m_input.selection();
    const int caret = sel.isValid() ? sel.extent : -1;
    const AcceptedText next = acceptNickText(m_input.text(), m_own.nicks.wordStart(), caret, nick);
    m_input.setText(next.text, next.caret);
    hideNickSuggestions(true);
    refocusComposerRepeatedly();
}

void Composer::onFocusChanged(bool focused)
{
    // A blur hides the lists a moment later, unless the focus came back.
    if (focused)
        return;
    later(suggestionsBlurMs, [this] {
        if (m_view && m_view->hasFocus())
            return;
        if (!m_own.commands.isShown() && !m_own.nicks.isShown())
            return;
        m_own.commands.hide();
        m_own.nicks.hide(true);
        Q_EMIT changed();
    });
}

// ---- typing ----------------------------------------------------------------------------------

void Composer::onTypingInput(const QString &text)
{
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation || conversation->isEmpty())
        return;
    if (!text.trimmed().isEmpty() && !text.startsWith(u'/')) {
        const QDateTime now = m_state.clock().now();
        if (!m_typingActive || m_typingSentAt.msecsTo(now) >= typingActiveEveryMs) {
            m_typingActive = true;
            m_typingSentAt = now;
            ircServiceProvider(container()).sendTypingActive(*conversation);
        }
        m_typingTimer->stop();
        m_typingTimer->disconnect(this);
        const QString target = *conversation;
        connect(m_typingTimer.get(), &ClockTimer::timeout, this, [this, target] { endTypingNotice(target); });
        m_typingTimer->start(typingDoneAfterMs);
        return;
    }
    endTypingNotice(*conversation);
}

void Composer::endTypingNotice(const std::optional<QString> &conversation)
{
    m_typingTimer->stop();
    m_typingTimer->disconnect(this);
    if (!m_typingActive)
        return;
    m_typingActive = false;
    if (conversation)
        ircServiceProvider(container()).sendTypingDone(*conversation);
}

void Composer::onTypingNotice(const QString &conversation, const QString &nick, bool active)
{
    typingUsersProvider(container()).onTypingNotice(conversation, nick, active);
}

// ---- formatting ------------------------------------------------------------------------------

bool Composer::hasStickyFormat(QChar code) const { return m_own.formats.has(code); }

void Composer::toggleStickyFormat(QChar code)
{
    m_own.formats.toggle(code);
    Q_EMIT changed();
    focusNow();
}

void Composer::showIrcColourPicker()
{
    if (m_view)
        m_view->showColourPicker();
}

void Composer::chooseStickyColour(const std::optional<QString> &colour)
{
    m_own.formats.setColour(colour);
    Q_EMIT changed();
    focusNow();
}

void Composer::clearComposerFormatting()
{
    m_own.formats.clear();
    Q_EMIT changed();
    const MessageInputValue old = m_input.value();
    const QString cleaned = withoutFormatCodes(old.text);
    if (cleaned == old.text)
        return;
    MessageInputValue next;
    next.text = cleaned;
    if (old.selection.isValid()) {
        const int c = std::min(old.selection.extent, int(cleaned.size()));
        next.selection = {c, c};
    }
    m_input.setValue(next);
    focusNow();
}

QString Composer::applyStickyFormatting(const QString &line) const
{
    return m_own.formats.applyTo(line);
}

// ---- tools row -------------------------------------------------------------------------------

void Composer::toggleFormattingToolbar()
{
    m_state.toggleFormattingToolbar();
    later(panelFocusMs, [this] { focusComposerLater(); });
}

void Composer::togglePanel(PickerPanel panel)
{
    if (m_state.togglePickerPanel(panel))
        later(panelFocusMs, [this] { focusNow(); });
}

void Composer::toggleEmojiPanel() { togglePanel(PickerPanel::Emoji); }

void Composer::toggleGifPanel() { togglePanel(PickerPanel::Gif); }

bool Composer::isNoticeMode() const { return useNoticeForPrivateProvider(container()).state(); }

void Composer::toggleNoticeMode()
{
    UseNoticeForPrivateNotifier &notice = useNoticeForPrivateProvider(container());
    notice.toggleUseNoticeForPrivate();
    m_state.showSnackBar(notice.state() ? QStringLiteral("Modo NOTICE activado") : QStringLiteral("Modo PRIVMSG activado"),
                         true, noticeModeSnackMs);
    Q_EMIT changed();
}

void Composer::openNickStyleDialog()
{
    seams().openNickStyleDialog(m_state.screen(), m_state.currentConversation().value_or(QString()));
}

void Composer::showVoiceRecorderNotice()
{
    m_state.showSnackBar(QStringLiteral("La grabación de voz solo está disponible en la versión web."), false,
                         voiceSnackMs);
}

void Composer::insertQuickReply(const QString &reply)
{
    const int len = int(m_input.text().size());
    const int caret = std::clamp(m_input.caret(), 0, len);
    MessageInputValue next = m_input.value();
    next.text.insert(caret, reply);
    const int after = caret + int(reply.size());
    next.selection = {after, after};
    next.composingStart = next.composingEnd = -1;
    m_input.setValue(next);
    focusNow();
}

int Composer::scheduledCount() const
{
    const std::optional<QString> conversation = m_state.currentConversation();
    ScheduledMessagesService *service = m_state.scheduledMessages();
    if (!conversation || !service)
        return 0;
    return int(service->forChannel(*conversation).size());
}

void Composer::onComposerMenuAction(const QString &key)
{
    const std::optional<QString> conversation = m_state.currentConversation();
    if (!conversation)
        return;
    ScreenHost &screen = m_state.screen();
    ScheduledMessagesService *service = m_state.scheduledMessages();
    QPointer<ChatScreenState> state(&m_state);
    auto snack = [state](const QString &text, int ms) {
        if (state)
            state->showSnackBar(text, true, ms);
    };
    if (key == QStringLiteral("pick")) {
        seams().media->attachFromPicker(screen, *conversation);
    } else if (key == QStringLiteral("chat_style")) {
        seams().showChatStyleDialog(screen, *conversation);
    } else if (key == QStringLiteral("schedule") && service) {
        QPointer<Composer> self(this);
        showScheduleMessageDialog(dialogParent(), *service, m_state.clock().now(), *conversation, m_input.text(),
                                  [self] {
                                      if (self)
                                          self->m_input.clear();
                                  },
                                  snack);
    } else if (key == QStringLiteral("view_scheduled") && service) {
        showScheduledMessages(dialogParent(), *service, *conversation, snack);
    } else if (key == QStringLiteral("call")) {
        if (m_view)
            m_view->showCallMenu();
    }
}

void Composer::onCallMenuChoice(const QString &choice)
{
    seams().callMenu->onCallMenuChoice(m_state.screen(), m_state.currentConversation().value_or(QString()), choice);
}

void Composer::showSongRequestDialog()
{
    seams().showSongRequestDialog(m_state.screen(), m_state.currentConversation().value_or(QString()));
}

void Composer::showChannelGamesMenu()
{
    seams().games->showChannelGamesMenu(m_state.screen(), m_state.currentConversation().value_or(QString()));
}
