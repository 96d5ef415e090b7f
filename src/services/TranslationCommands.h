#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class AutoTranslationNotifier;
class TranslationChannelsNotifier;
class Traductor;

// What the translation commands need from the chat screen.
struct TranslationCommandContext {
    TranslationCommandContext(Traductor &t, AutoTranslationNotifier &a, TranslationChannelsNotifier &c)
        : traductor(t), translations(a), channels(c)
    {
    }
    Traductor &traductor;
    AutoTranslationNotifier &translations;
    TranslationChannelsNotifier &channels;
    std::function<QString()> currentConversation;               // "" when none is selected
    std::function<bool()> isMounted = [] { return true; };      // the screen is still shown
    std::function<void(const QString &text, int ms)> showTopToast;
    // "#" targets as channel messages, others as private messages.
    std::function<void(const QString &target, const QString &text)> send;
    std::function<void()> showStatusDialog;                     // "AutoTraductor"
};

// Runs /t, /traducir, /tradtest, /tradstatus or /tradeclear with the words
// after the command; false for any other command (nothing done).
bool handleTranslationCommand(const TranslationCommandContext &context, const QString &command, const QStringList &words);

QCoro::Task<> handleTranslateAndSend(TranslationCommandContext context, QStringList words);   // /t
void handleTraducir(const TranslationCommandContext &context, const QStringList &words);
QCoro::Task<> handleTradTest(TranslationCommandContext context, QStringList words);
void handleTradStatus(const TranslationCommandContext &context);
void handleTradClear(const TranslationCommandContext &context);

// The lines of the "AutoTraductor" status dialog.
QStringList translationStatusLines(int cachedEntries, QStringList enabledChannels, const QString &current);
