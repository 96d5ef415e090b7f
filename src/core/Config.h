#pragma once

#include <QString>
#include <QStringList>

class AppContainer;

// Every address the client talks to, in one table with the Parlavox network's
// values compiled in. TERTULIA_CONFIG may name a JSON file whose keys (the
// field names below) override them; tests and the local demo point
// everything at loopback this way.
//
// X(type, name, default) — add new entries here only.
#define TERTULIA_CONFIG_FIELDS(X)                                                          \
    /* IRC servers */                                                                      \
    X(QString, ircHostLegacy, QStringLiteral("irc.parlavox.net"))                           \
    X(QString, ircHostBrezo, QStringLiteral("brezo.parlavox.net"))                          \
    X(QString, ircHostJunco, QStringLiteral("junco.parlavox.net"))                          \
    X(QString, ircHostPlain, QStringLiteral("plano.parlavox.net"))                          \
    X(int, ircTlsPort, 6697)                                                                \
    X(int, ircPlainPort, 6667)                                                              \
    X(QString, bouncerHost, QStringLiteral("bnc.parlavox.net"))                             \
    X(int, bouncerPort, 2002)                                                               \
    /* Extra CA certificates (PEM file) trusted for the IRC servers; empty: system CAs. */ \
    X(QString, ircCaFile, QString())                                                        \
    X(QString, homeChannel, QStringLiteral("#parlavox"))                                    \
    /* Service nicks of the network */                                                     \
    X(QString, nickServiceNick, QStringLiteral("nick"))                                     \
    X(QString, chanServiceNick, QStringLiteral("ChanServ"))                                 \
    X(QString, operServiceNick, QStringLiteral("ircop"))                                    \
    X(QString, hostServiceNick, QStringLiteral("rezizorur"))                                \
    /* Web services of the network (https origins without trailing slash) */               \
    X(QString, webChatUrl, QStringLiteral("https://chat.parlavox.net"))                     \
    X(QString, webServicesBase, QStringLiteral("https://www.parlavox.net"))                 \
    X(QString, mediaHost, QStringLiteral("https://media.parlavox.net"))                     \
    X(QString, radioBase, QStringLiteral("https://radio.parlavox.net"))                     \
    X(QString, aiBase, QStringLiteral("https://ia.parlavox.net"))                           \
    X(QString, networkDomain, QStringLiteral("parlavox.net"))                               \
    /* The host the network's robots connect from, and its own bot nicks */                \
    X(QString, robotHost, QStringLiteral("robot.parlavox.net"))                             \
    X(QStringList, botNicks, QStringList())                                                 \
    /* The robot host as the screens write it, and the 16 default robots ("nick" or "nick@host") */ \
    X(QString, robotHostLabel, QStringLiteral("Robot.Parlavox.net"))                        \
    X(QStringList, defaultRobots, (QStringList{QStringLiteral("Parlavox@Parlavox.net"), QStringLiteral("ChanServ"), \
        QStringLiteral("NickServ"), QStringLiteral("MemoServ"), QStringLiteral("OperServ"), QStringLiteral("HostServ"), \
        QStringLiteral("BotServ"), QStringLiteral("Global"), QStringLiteral("StatServ"), QStringLiteral("DJ_Parlavox"), \
        QStringLiteral("rezizorur"), QStringLiteral("ircop"), QStringLiteral("nick"), QStringLiteral("X"), \
        QStringLiteral("Q"), QStringLiteral("Stats")}))                                     \
    /* Nick styles and avatars (https origins without trailing slash) */                   \
    X(QString, nickStyleBase, QStringLiteral("https://www.parlavox.net"))                   \
    X(QString, avatarGeneratorBase, QStringLiteral("https://avatar.parlavox.net"))          \
    X(QString, avatarCheckBase, QStringLiteral("https://www.parlavox.net"))                 \
    /* Outside services */                                                                 \
    X(QString, geoIpBase, QStringLiteral("https://api.country.is"))                         \
    X(QString, translationBase, QStringLiteral("https://translate.googleapis.com"))          \
    X(QString, updateCheckUrl, QStringLiteral("https://api.github.com/repos/parlavox/tertulia/releases/latest")) \
    /* Help centre: the ticket site and the browser remote-support page (https) */      \
    X(QString, supportTicketUrl, QStringLiteral("https://soporte.parlavox.net"))            \
    X(QString, remoteSupportUrl, QStringLiteral("https://remotedesktop.google.com/support")) \
    /* The credits dialog: the main programmer and the members ("Nombre|contribución") */ \
    X(QString, creditsProgrammer, QStringLiteral("Equipo Tertulia"))                         \
    X(QStringList, creditsMembers, (QStringList{                                             \
        QStringLiteral("Lucía Ferrer|Pruebas de la versión de escritorio"),                  \
        QStringLiteral("Martín Roldán|Moderación y guías de los canales"),                   \
        QStringLiteral("Sara Quintana|Traducciones y textos de ayuda"),                      \
        QStringLiteral("Diego Alarcón|Servidores y servicios de la red"),                    \
        QStringLiteral("Nuria Esteve|Diseño de temas y emoticonos"),                         \
        QStringLiteral("Pablo Ibarra|Radio y programación musical"),                         \
        QStringLiteral("Elena Vidal|Atención a usuarios nuevos")}))                          \
    X(QString, emojiImageBase, QStringLiteral("https://emoji.parlavox.net")) \
    X(QString, emojiAnimatedBase, QStringLiteral("https://emoji.parlavox.net/animated/"))   \
    X(QString, emojiSet1Base, QStringLiteral("https://emoji.parlavox.net/png/"))             \
    X(QString, emojiSet2Base, QStringLiteral("https://emoji.parlavox.net/png64/"))           \
    X(QString, imageCaFile, QString())                                                      \
    /* Call rooms, voice messages and inline media of the network */                       \
    X(QString, videoHost, QStringLiteral("video.parlavox.net"))                             \
    X(QString, voiceMessagePrefix, QStringLiteral("www.parlavox.net/audio/"))               \
    /* The network's media host, the upload service's delivery host, the GIF catalogue's image hosts */ \
    X(QStringList, inlineMediaHosts, (QStringList{QStringLiteral("https://media.parlavox.net"), \
        QStringLiteral("https://res.cloudinary.com"), QStringLiteral("https://media.giphy.com"), \
        QStringLiteral("https://media0.giphy.com"), QStringLiteral("https://media1.giphy.com"), \
        QStringLiteral("https://media2.giphy.com"), QStringLiteral("https://media3.giphy.com"), \
        QStringLiteral("https://media4.giphy.com"), QStringLiteral("https://i.giphy.com")})) \
    /* Extra CA certificates (PEM file) for media and previews; empty: system CAs. */       \
    X(QString, mediaCaFile, QString())                                                      \
    /* The video site's hosts (main, www., m., short links) and its oEmbed address */       \
    X(QStringList, videoSiteHosts, (QStringList{QStringLiteral("youtube.com"),              \
                                                QStringLiteral("www.youtube.com"),          \
                                                QStringLiteral("m.youtube.com"),            \
                                                QStringLiteral("youtu.be")}))               \
    X(QString, videoSiteOembed, QStringLiteral("https://www.youtube.com/oembed"))           \
    /* Lets previews reach 127.0.0.1 (tests only) */                                        \
    X(bool, previewAllowLoopback, false)                                                 \
    /* The media host's upload API (https origin), its account and unsigned preset */    \
    X(QString, mediaUploadApiBase, QStringLiteral("https://api.cloudinary.com"))         \
    X(QString, mediaUploadAccount, QStringLiteral("parlavox"))                           \
    X(QString, mediaUploadPreset, QStringLiteral("Parlavox"))                            \
    /* The staff-check service (https origin without trailing slash) */                  \
    X(QString, staffCheckBase, QStringLiteral("https://www.parlavox.net"))               \
    /* Channel games: the season leaderboard's origin and the werewolf rules page */     \
    X(QString, leaderboardBase, QStringLiteral("https://www.parlavox.net"))              \
    X(QString, werewolfRulesUrl, QStringLiteral("https://www.parlavox.net/werewolf-irc-es")) \
    /* Radio: the streaming host, the "nereida" server, the station list (tried in order), \
       the status endpoint and the retired programme keys */                             \
    X(QString, radioStreamingHost, QStringLiteral("https://radio.parlavox.net"))         \
    X(QString, radioNereidaHost, QStringLiteral("https://nereida.parlavox.net"))         \
    X(QStringList, radioStationListUrls, (QStringList{                                   \
        QStringLiteral("https://www.parlavox.net/static/plugins/stations.json"),         \
        QStringLiteral("https://www.parlavox.net/static/plugins/stations.json")}))       \
    X(QString, radioStatusUrl, QStringLiteral("https://www.parlavox.net/api/ondina_radio_status.php")) \
    X(QStringList, radioRetiredKeys, (QStringList{QStringLiteral("Ondina_Clasicos"),     \
        QStringLiteral("Ondina_Noche"), QStringLiteral("Ondina_Latina")}))              \
    /* Nick services: the HTTP nick registration and the channel directory (https     \
       origins without trailing slash), the virtual-IP robot and an example vhost */   \
    X(QString, nickRegistrationBase, QStringLiteral("https://registro.parlavox.net"))    \
    X(QString, channelDirectoryBase, QStringLiteral("https://www.parlavox.net"))         \
    X(QString, virtualIpRobotNick, QStringLiteral("vhostbot"))                           \
    X(QString, virtualIpRobotDisplayName, QStringLiteral("el robot de IP virtual"))      \
    X(QString, exampleVirtualHost, QStringLiteral("mi.nick.parlavox.net")) \
    /* The channel registration site's web form (opened in the browser, no parameters) */ \
    X(QString, channelRegistrationUrl, QStringLiteral("https://registro.parlavox.net/formulario.html")) \
    /* Voice and video rooms: the media-room server (wss) and its token route (https) */ \
    X(QString, mediaRoomUrl, QStringLiteral("wss://video.parlavox.net/janus"))           \
    X(QString, mediaTokenUrl, QStringLiteral("https://video.parlavox.net/token"))        \
    /* Extra CA certificates (PEM file) for the media-room server; empty: system CAs. */ \
    X(QString, mediaRoomCaFile, QString()) \
    /* The 15 characters put before a room's name to make its shared frame key; \
       every client of the network uses the same */                                   \
    X(QString, mediaRoomKeyPrefix, QStringLiteral("ParlavoxE2EEKey")) \
    /* The avatar generator's page under avatarGeneratorBase */                          \
    X(QString, avatarGeneratorPage, QStringLiteral("/index.php")) \
    /* The UnrealIRCd web administration panel */                                        \
    X(QString, ircOpWebPanelHost, QStringLiteral("admin.parlavox.net"))

struct Config {
#define TERTULIA_CONFIG_DECLARE(type, name, def) type name = def;
    TERTULIA_CONFIG_FIELDS(TERTULIA_CONFIG_DECLARE)
#undef TERTULIA_CONFIG_DECLARE

    bool operator==(const Config &) const = default;

    // Applies the keys of a JSON object; unknown keys and wrong types are
    // collected in `problems` and otherwise ignored.
    static Config fromJson(const QByteArray &json, QStringList *problems, QString *error);
    // Reads TERTULIA_CONFIG when set. `error` is set (Spanish) when the file is
    // missing, unreadable or not a JSON object.
    static Config fromEnvironment(QString *error);
};

// The table used by the running application (from the environment on first
// read). Tests place their own with container.set<Config>("config", ...).
const Config &configProvider(AppContainer &container);
