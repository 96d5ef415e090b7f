/*
 * Holds the rules behind the login form that need no widgets. Text from the nick, channel and port
 * fields is checked or normalised, and host and port become an ordered list of servers, while
 * failures and connect steps become Spanish user texts. The server table feeds the selectable
 * rows, which in turn feed the lookup of a stored id. The region guess tests a country code
 * against two fixed sets, then looks for the resulting host among the rows it is given.
 */
#include "screens/login/LoginLogic.h"

#include "commands/SlashCommands.h"
#include "core/Log.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

namespace {
// Uses explicit ASCII ranges rather than QChar::isLetter, which would also accept ñ and accented
// letters. An emoji outside the basic plane arrives as two surrogates, and both fail here.
bool allowedNickChar(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    return QStringView(u"_-[]\\`^{}|").contains(c);
}
} // namespace

// Spaces around the nick are forgiven, a space inside it is not. Empty text passes, so emptiness
// is a separate question for the caller.
bool nickHasInvalidChars(const QString &text)
{
    const QString trimmed = text.trimmed();
    for (QChar c : trimmed)
        if (!allowedNickChar(c))
            return true;
    return false;
}

// Characters that are not allowed are dropped, not replaced: "José María__" becomes "JosMara", and
// a nick of underscores alone becomes empty.
QString sanitizeNick(const QString &text)
{
    QString nick = text.trimmed();
    // Trimming again after each chopped underscore lets the loop reach underscores behind a space:
    // "ana_ _" goes to "ana_", then to "ana".
    while (nick.endsWith(u'_')) {
        nick.chop(1);
        nick = nick.trimmed();
    }
    QString out;
    out.reserve(nick.size());
    for (QChar c : nick)
        if (allowedNickChar(c))
            out.append(c);
    return out;
}

QString nickRulesMessage()
{
    return QStringLiteral("El nick no puede contener ñ, acentos, emojis ni otros caracteres especiales. Solo se permiten "
                          "letras (a-z, A-Z), números y los caracteres _ - [ ] \\ ` ^ { } |");
}

QString randomGuestNick(const QString &prefix)
{
    return prefix + QString::number(QRandomGenerator::global()->bounded(10000, 100000));
}

bool isEarlierGuestNick(const QString &nick)
{
    // Anchored at both ends: "Invitado123" matches, "Invitado123x" and a bare "Ondina-" do not.
    // The static expression is built once and reused.
    static const QRegularExpression re(QStringLiteral("^(Parlavox-|Invitado|Ondina-)\\d+$"));
    return re.match(nick).hasMatch();
}

QString normaliseLoginChannel(const QString &text)
{
    // The join routine's own naming, so the login opens what a join would.
    if (text.trimmed().isEmpty() || text.trimmed() == u":")
        return QString();
    return SlashCommands::canonicalChannelName(text);
}

bool isLoginChannelAccepted(const QString &normalised) { return SlashCommands::isJoinableChannelName(normalised); }

QString connectionErrorText(IRCService::LoginErrorKind kind, const QString &error)
{
    using Kind = IRCService::LoginErrorKind;
    switch (kind) {
    case Kind::Unreachable:
        return QStringLiteral("No se pudo conectar al servidor. Verifica el host y puerto.");
    case Kind::Timeout:
        return QStringLiteral("Tiempo de espera agotado. El servidor no completó el registro.");
    case Kind::Tls:
        return QStringLiteral("Error SSL/TLS. Verifica que el servidor soporte conexiones seguras en el puerto 6697.");
    case Kind::Nick:
        // Already a sentence for the user: what is wrong with the nick.
        return error;
    case Kind::None:
    case Kind::Other:
        break;
    }
    return QStringLiteral("Error de conexión: ") + error;
}

QString connectStepText(int step)
{
    switch (step) {
    case 0: return QStringLiteral("Abriendo conexión segura...");
    case 1: return QStringLiteral("Negociando capacidades...");
    case 2: return QStringLiteral("Registrando en la red...");
    case 3: return QStringLiteral("Entrando al canal...");
    default: return QStringLiteral("Preparando interfaz...");
    }
}

bool isBouncerForm(const Config &config, const QString &host, int port)
{
    return port == config.bouncerPort || host.contains(QStringLiteral("znc"));
}

bool formUsesTls(const Config &config, int port) { return port == config.bouncerPort || port == config.ircTlsPort; }

QList<LoginCandidate> loginCandidates(const Config &config, const QString &host, int port, bool bouncer)
{
    // The form's server stays first. If it is already one of the regional hosts on the TLS port,
    // the loop below skips that one and the list has two entries instead of three.
    QList<LoginCandidate> out{{host, port, formUsesTls(config, port)}};
    if (bouncer)
        return out;
    for (const QString &regional : {config.ircHostBrezo, config.ircHostJunco}) {
        const LoginCandidate c{regional, config.ircTlsPort, true};
        bool seen = false;
        for (const LoginCandidate &o : std::as_const(out))
            seen = seen || (o.host == c.host && o.port == c.port);
        if (!seen)
            out.append(c);
    }
    return out;
}

std::optional<QString> plainTextRefusal(const Config &config, bool tls, bool hasSecrets)
{
    // Only secrets without TLS are refused; a guest with no password may still use a plain port.
    if (tls || !hasSecrets)
        return std::nullopt;
    return QStringLiteral("Tu contraseña no se enviará por una conexión sin cifrar. Usa el puerto %1 (SSL) o entra como "
                          "invitado.")
        .arg(config.ircTlsPort);
}

int portFromField(const Config &config, const QString &text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // toInt clears ok for empty text, for letters and for a number too large for int; the TLS port
    // then takes over.
    return ok ? port : config.ircTlsPort;
}

QList<ServerProfile> serverTable(const Config &config)
{
    const QString tls = QString::number(config.ircTlsPort);
    // Row order matters, because selectableServerProfiles picks rows by index. The port is part of
    // each id, so changing a port in the config changes the id, and one stored earlier no longer
    // matches.
    return {
        {QStringLiteral("pv-nereida-") + tls, QStringLiteral("Parlavox · Nereida (%1 SSL)").arg(tls), config.ircHostLegacy,
         config.ircTlsPort, true, false},
        {QStringLiteral("pv-brezo-") + tls, QStringLiteral("Parlavox · Brezo (%1 SSL)").arg(tls), config.ircHostBrezo,
         config.ircTlsPort, true, true},
        {QStringLiteral("pv-junco-") + tls, QStringLiteral("Parlavox · Junco (%1 SSL)").arg(tls), config.ircHostJunco,
         config.ircTlsPort, true, false},
        {QStringLiteral("pv-znc-%1").arg(config.bouncerPort), QStringLiteral("Parlavox · ZNC (%1 SSL)").arg(config.bouncerPort),
         config.bouncerHost, config.bouncerPort, true, false},
        {QStringLiteral("pv-irc-%1").arg(config.ircPlainPort), QStringLiteral("Parlavox · IRC (%1)").arg(config.ircPlainPort),
         config.ircHostPlain, config.ircPlainPort, false, false},
    };
}

QList<ServerProfile> selectableServerProfiles(const Config &config)
{
    const QList<ServerProfile> all = serverTable(config);
    // The legacy, bouncer and plain-text rows are reachable only by typing them.
    return {all[1], all[2]};
}

std::optional<ServerProfile> profileForStoredId(const Config &config, const std::optional<QString> &id)
{
    if (!id || id->isEmpty())
        return std::nullopt;
    // Only the selectable rows are searched, so the id of a legacy, bouncer or plain-text row, or
    // one with an old port, ends at the default row instead of giving none.
    const QList<ServerProfile> rows = selectableServerProfiles(config);
    for (const ServerProfile &row : rows)
        if (row.id == *id)
            return row;
    for (const ServerProfile &row : rows)
        if (row.isDefault)
            return row;
    return rows.isEmpty() ? std::nullopt : std::optional<ServerProfile>(rows.first());
}

bool isEuropeCountry(const QString &code)
{
    // Built on the first call and shared by later ones. The entries are upper case, which is why
    // the lookup upper-cases the code: "es" finds "ES".
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char *c : {"AL", "AD", "AT", "BY", "BE", "BA", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR",
                              "HU", "IS", "IE", "IT", "XK", "LV", "LI", "LT", "LU", "MT", "MD", "MC", "ME", "NL", "MK", "NO",
                              "PL", "PT", "RO", "RU", "SM", "RS", "SK", "SI", "ES", "SE", "CH", "TR", "UA", "GB", "VA"})
            s.insert(QString::fromLatin1(c));
        return s;
    }();
    return set.contains(code.toUpper());
}

bool isAmericasCountry(const QString &code)
{
    // Works like the European set. The two have no code in common, so the order of the tests in
    // regionRow does not change the result.
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char *c : {"US", "CA", "MX", "GT", "BZ", "SV", "HN", "NI", "CR", "PA", "CU", "JM", "HT", "DO", "PR", "TT",
                              "BB", "BS", "CO", "VE", "GY", "SR", "GF", "BR", "EC", "PE", "BO", "PY", "UY", "AR", "CL", "FK"})
            s.insert(QString::fromLatin1(c));
        return s;
    }();
    return set.contains(code.toUpper());
}

ServerProfile regionRow(const Config &config, const QList<ServerProfile> &candidates, const std::optional<QString> &code)
{
    const QString shown = code.value_or(QString());
    // Europe and the rest of the world differ only in their log line; both keep this host.
    QString host = config.ircHostBrezo;
    if (code && isEuropeCountry(*code)) {
        Log::info(QStringLiteral("GEOIP"), QStringLiteral("🌎 [GEOIP] ") + shown + QStringLiteral(" → Europa, usando Brezo"));
    } else if (code && isAmericasCountry(*code)) {
        host = config.ircHostJunco;
        Log::info(QStringLiteral("GEOIP"), QStringLiteral("🌎 [GEOIP] ") + shown + QStringLiteral(" → América, usando Junco"));
    } else {
        Log::info(QStringLiteral("GEOIP"), QStringLiteral("🌎 [GEOIP] ") + shown + QStringLiteral(" → Resto del mundo, usando Brezo"));
    }
    for (const ServerProfile &row : candidates)
        if (row.host == host)
            return row;
    // Reached when the chosen host is not among the candidates. The first one is used then, and an
    // empty list gives a blank profile with port 0.
    return candidates.isEmpty() ? ServerProfile{} : candidates.first();
}
