/*
 * Keeps the program running and its troubles recorded: notify() wraps event delivery, so an
 * exception leaving a handler ends in the log instead of the event loop. Qt's own messages take
 * another path, through a handler that first calls the one it replaced and then logs warnings and
 * worse. Both paths meet in Log.
 */
#include "app/TertuliaApplication.h"

#include "core/Log.h"

#include <QEvent>
#include <QMetaEnum>

#include <exception>

namespace {
const QString kTag = QStringLiteral("App");
QtMessageHandler g_previousHandler = nullptr;

QString describe(QObject *receiver, QEvent *event)
{
    QString where = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QStringLiteral("?");
    if (receiver && !receiver->objectName().isEmpty())
        where += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    if (event) {
        const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
        // Null for a type without a name in the enum, such as one an application registers itself;
        // the number is logged then.
        const char *name = types.valueToKey(event->type());
        where += QStringLiteral(", evento %1").arg(name ? QString::fromLatin1(name) : QString::number(event->type()));
    }
    return where;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    QString where;
    if (context.file)
        where = QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
    Log::line(type == QtWarningMsg ? "⚠️" : "❌", QStringLiteral("Qt"), message + where);
}
} // namespace

TertuliaApplication::TertuliaApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TertuliaApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Log::error(kTag, QStringLiteral("Excepción no capturada en %1: %2").arg(describe(receiver, event), QString::fromUtf8(e.what())));
    } catch (...) {
        Log::error(kTag, QStringLiteral("Excepción desconocida no capturada en %1").arg(describe(receiver, event)));
    }
    return false;
}

void TertuliaApplication::installMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    // A second install gets this same handler back as the previous one; storing it would make
    // messageHandler call itself without end.
    if (previous != messageHandler)
        g_previousHandler = previous;
}
