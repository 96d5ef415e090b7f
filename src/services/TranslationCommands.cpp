/*
 * Runs the translation commands typed in the chat. The dispatcher strips the slash, picks a
 * handler by name and reports whether the command was known. Handlers reach the screen only
 * through the context's callbacks, which may be unset, and answer with short toasts. Those that
 * wait for the service are coroutines, and check that the screen is still shown before touching it
 * again.
 */
#include "services/TranslationCommands.h"

#include "services/Traductor.h"

namespace {

constexpr int kToastMs = 2000;

void toast(const TranslationCommandContext &c, const QString &text, int ms = kToastMs)
{
    if (c.showTopToast)
        c.showTopToast(text, ms);
}

} // namespace

bool handleTranslationCommand(const TranslationCommandContext &context, const QString &command, const QStringList &words)
{
    // Case and one leading slash don't matter: "/T", "/t" and "t" all give "t".
    const QString name = command.toLower().remove(0, command.startsWith(u'/') ? 1 : 0);
    // The handlers that return a task are not awaited, so true means the command was recognised,
    // not that the translation succeeded or even finished.
    if (name == u"t")
        handleTranslateAndSend(context, words);
    else if (name == u"traducir")
        handleTraducir(context, words);
    else if (name == u"tradtest")
        handleTradTest(context, words);
    else if (name == u"tradstatus")
        handleTradStatus(context);
    else if (name == u"tradeclear")
        handleTradClear(context);
    else
        return false;
    return true;
}

// The context and words are taken by value because the caller's copies may be gone after the wait.
// The references inside the context are not copied deeply, so the notifiers and the Traductor must
// outlive the task.
QCoro::Task<> handleTranslateAndSend(TranslationCommandContext c, QStringList words)
{
    if (words.isEmpty()) {
        toast(c, QStringLiteral("Uso: /t <texto> - Traduce al inglés y envía"));
        co_return;
    }
    const QString text = words.join(u' ').trimmed();
    if (text.isEmpty()) {
        toast(c, QStringLiteral("[Traductor] No hay texto para traducir"));
        co_return;
    }
    // Read before the wait, so the translation goes to the conversation where it was typed even if
    // the user opens another meanwhile.
    const QString target = c.currentConversation ? c.currentConversation() : QString();
    if (target.isEmpty()) {
        toast(c, QStringLiteral("[Traductor] Selecciona un canal o privado"));
        co_return;
    }
    const std::optional<QString> english = co_await c.traductor.translateToEnglish(text);
    // If the screen has gone, the finished translation is dropped and nothing is sent.
    if (!c.isMounted())
        co_return;
    if (english && !english->isEmpty()) {
        if (c.send)
            c.send(target, *english);
        toast(c, QStringLiteral("Enviado: ") + *english);
    } else {
        toast(c, QStringLiteral("[Traductor] No se pudo traducir"));
    }
}

void handleTraducir(const TranslationCommandContext &c, const QStringList &words)
{
    const QString channel = c.currentConversation ? c.currentConversation() : QString();
    if (!channel.startsWith(u'#')) {
        toast(c, QStringLiteral("[Traductor] Debes estar en un canal para activar/desactivar la traducción"));
        return;
    }
    if (words.isEmpty()) {
        c.channels.toggle(channel);
    } else {
        // Only the first word counts, in either case: "ON ahora" turns it on. An unknown word
        // shows the usage and changes nothing.
        const QString word = words.first().toLower();
        if (word == u"on" || word == u"1" || word == u"si")
            c.channels.setEnabled(channel, true);
        else if (word == u"off" || word == u"0" || word == u"no")
            c.channels.setEnabled(channel, false);
        else {
            toast(c, QStringLiteral("[Traductor] Uso: /traducir [on|off]"));
            return;
        }
    }
    if (!c.isMounted())
        return;
    // The state is read back after the change, so a toggle without words reports the result it
    // produced.
    toast(c, QStringLiteral("[Traductor] Traducción automática ")
                 + (c.channels.isEnabled(channel) ? QStringLiteral("ACTIVADA") : QStringLiteral("DESACTIVADA"))
                 + QStringLiteral(" en ") + channel);
}

QCoro::Task<> handleTradTest(TranslationCommandContext c, QStringList words)
{
    if (words.isEmpty()) {
        toast(c, QStringLiteral("Uso: /tradtest <texto>"));
        co_return;
    }
    const QString text = words.join(u' ').trimmed();
    if (text.isEmpty())
        co_return;
    const std::optional<QString> spanish = co_await c.traductor.translateToSpanish(text);
    if (!c.isMounted())
        co_return;
    // No result covers a text under 3 characters, a failed request and an answer equal to the
    // source, hence the double wording.
    if (!spanish)
        toast(c, QStringLiteral("[Test] No se pudo traducir o no es necesario"));
    else
        toast(c, QStringLiteral("[Test] Traducido:\n") + *spanish, 4000);
}

void handleTradStatus(const TranslationCommandContext &c)
{
    if (c.showStatusDialog)
        c.showStatusDialog();
}

void handleTradClear(const TranslationCommandContext &c)
{
    c.translations.clear();
}

QStringList translationStatusLines(int cachedEntries, QStringList enabledChannels, const QString &current)
{
    QStringList lines{QStringLiteral("Idioma destino: Español"), QStringLiteral("Mínimo caracteres: 3"),
                      QStringLiteral("Mensajes en caché: ") + QString::number(cachedEntries), QStringLiteral("Canales activados:")};
    enabledChannels.sort();
    if (enabledChannels.isEmpty())
        lines << QStringLiteral("Ninguno");
    // Stored channels are in lower case while the current name may not be, so "#Foo" still marks
    // "#foo" as current.
    for (const QString &channel : std::as_const(enabledChannels))
        lines << QStringLiteral("  • ") + channel
                     + (channel.compare(current, Qt::CaseInsensitive) == 0 ? QStringLiteral(" (actual)") : QString());
    lines << QString() << QStringLiteral("Comandos:") << QStringLiteral("/traducir [on|off] - Activar/desactivar en canal actual")
          << QStringLiteral("/tradstatus - Ver estado") << QStringLiteral("/tradtest <texto> - Probar traducción")
          << QStringLiteral("/tradeclear - Limpiar caché");
    return lines;
}
