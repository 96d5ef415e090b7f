#pragma once

#include "core/Config.h"
#include "irc/IRCService.h"

#include <QList>
#include <QString>

#include <optional>

// The login's rules that need no window: nicks, channels, candidates,
// error texts, the server table and the region sets.


bool nickHasInvalidChars(const QString &text);
QString sanitizeNick(const QString &text);
QString nickRulesMessage();
// "Parlavox-" (or another prefix) and five digits, 10000..99999.
QString randomGuestNick(const QString &prefix = QStringLiteral("Parlavox-"));
bool isEarlierGuestNick(const QString &nick);
// One leading ":" dropped, "##" reduced, "#" added, lower case.
QString normaliseLoginChannel(const QString &text);
// The join routine's channel-name rule.
bool isLoginChannelAccepted(const QString &normalised);

// The error text shown under the form for a failed attempt.
QString connectionErrorText(IRCService::LoginErrorKind kind, const QString &error);
// The text of each connect step, 0..4.
QString connectStepText(int step);

struct LoginCandidate {
    QString host;
    int port = 0;
    bool tls = false;
    bool operator==(const LoginCandidate &) const = default;
};

// The form points at the bouncer: its port, or a host with "znc" in it.
bool isBouncerForm(const Config &config, const QString &host, int port);
// TLS for the bouncer's port and the TLS port; plain otherwise.
bool formUsesTls(const Config &config, int port);
// The form's server, then (without bouncer credentials) the two regional servers on TLS.
QList<LoginCandidate> loginCandidates(const Config &config, const QString &host, int port, bool bouncer);
// A password would travel in clear: the refusal text, else none.
std::optional<QString> plainTextRefusal(const Config &config, bool tls, bool hasSecrets);
// The port field as a number, the TLS port when it is not one.
int portFromField(const Config &config, const QString &text);

struct ServerProfile {
    QString id;
    QString label;
    QString host;
    int port = 0;
    bool tls = false;
    bool isDefault = false;
    bool operator==(const ServerProfile &) const = default;
};

QList<ServerProfile> serverTable(const Config &config);
QList<ServerProfile> selectableServerProfiles(const Config &config);
// The chosen row for a stored id: none when absent or empty.
std::optional<ServerProfile> profileForStoredId(const Config &config, const std::optional<QString> &id);

bool isEuropeCountry(const QString &code);
bool isAmericasCountry(const QString &code);
// The row the region guess picks among the candidates (Brezo for no code).
ServerProfile regionRow(const Config &config, const QList<ServerProfile> &candidates, const std::optional<QString> &code);
