#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Diagnostic lines: an emoji, a "[Tag]" naming the component or step, the text.
// They are printed only while the process-wide debug switch is on (off by
// default; TERTULIA_DEBUG=1 or --debug turns it on). Observers see every line
// whatever the switch says. Raw IRC lines go through `wire`, which redacts.
namespace Log {

void setDebugOutput(bool on);
bool debugOutput();
// Whether a line would go anywhere (debug output on, or an observer).
bool listening();

// Builds and emits one line.
void line(const char *emoji, QStringView tag, const QString &text);

// Logs a raw IRC line after masking its secrets; `direction` is e.g. "→" or "←".
void wire(QStringView tag, QStringView direction, QStringView rawLine);

inline void info(QStringView tag, const QString &text) { line("ℹ️", tag, text); }
inline void warn(QStringView tag, const QString &text) { line("⚠️", tag, text); }
inline void error(QStringView tag, const QString &text) { line("❌", tag, text); }

// The formatted form, without printing it.
QString format(const char *emoji, QStringView tag, const QString &text);

using Observer = std::function<void(const QString &line)>;
// Returns an id for removeObserver.
int addObserver(Observer observer);
void removeObserver(int id);

// Nicks of the services a password may be written to ("identify", "register",
// "ghost", "recover"); NickServ and "nick" are always included.
void setPasswordServiceNicks(const QStringList &nicks);

// Masks every secret a raw IRC line (incoming or outgoing) may carry: PASS,
// OPER, AUTHENTICATE payloads, and nick-service passwords. Anything else is
// returned unchanged.
QString redact(QStringView line);

} // namespace Log
