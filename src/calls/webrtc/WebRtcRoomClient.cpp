/*
 * Joins a Janus video room over a WebSocket, sends microphone and camera, and plays and shows the
 * other participants. connect() opens a session and calls joinRoom(), where publish() builds the
 * one GStreamer pipeline and negotiates it; addPublishers() and subscribe() then add a webrtcbin
 * to it per participant. request() suspends until onMessage() hands it the message with its
 * transaction; other messages become room events. The destructor clears the shared flag m_alive,
 * so a coroutine holds a copy and checks it after an await before touching members. disconnect()
 * stops the pipeline before it releases the remotes.
 */
#include "calls/webrtc/WebRtcRoomClient.h"

#include "calls/CallGate.h"
#include "calls/MediaFramework.h"
#include "calls/webrtc/FrameCryptStage.h"
#include "calls/webrtc/VideoFrameDelivery.h"
#include "core/Config.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QImage>
#include <QVideoFrame>
#include <QWebSocket>

#include <QCoro/QCoroSignal>

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/rtp/rtp.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <mutex>
#include <tuple>

// Janus replies, GStreamer callbacks and Qt run on different threads:
// GStreamer's callbacks only hand their data to the Qt thread.

namespace {
const QString kTag = QString::fromUtf8("WebRtcRoom");

QString newTransaction(quint64 &counter)
{
    // The counter tells the requests of one client apart, the low 16 bits of its address tell
    // clients apart: the seventh request of a client whose counter lies at ...3a40 is "t7-3a40".
    return QString::fromUtf8("t") + QString::number(++counter) + QString::fromUtf8("-") +
           QString::number(reinterpret_cast<quintptr>(&counter) & 0xffff, 16);
}

bool haveElement(const char *name)
{
    GstElementFactory *f = gst_element_factory_find(name);
    if (!f)
        return false;
    // The lookup returns a reference of its own, released here since only the existence matters.
    gst_object_unref(f);
    return true;
}

QString sdpText(GstWebRTCSessionDescription *desc)
{
    // The text is allocated for the caller, hence the copy into a QString and the g_free().
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

GstWebRTCSessionDescription *descriptionFrom(const QString &sdp, GstWebRTCSDPType type)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
    if (!message)
        return nullptr;
    // The description takes over the message, so only the description is freed later, by the
    // caller.
    return gst_webrtc_session_description_new(type, message);
}
} // namespace

// One other participant, or the own tile in m_self. The base part and videoPackets are touched by
// streaming threads; the remaining fields belong to the Qt thread. The room's "display" text is
// what the public methods call identity.
struct WebRtcRoomClient::Remote : VideoFrameTarget {
    std::atomic<int> videoPackets{0}; // reaching the depayloader, opened or not
    QString feed;       // the participant id as text, whichever form the room uses
    QJsonValue feedId;  // and as the room sends it back
    // Janus's id for the subscription; 0 until the attach is answered, and dropRemote() then has
    // nothing to detach.
    qint64 handle = 0;
    QString display;
    bool audio = false;
    bool video = false;
    // The section the room's mute messages refer to; empty when the room did not name one, and
    // onEvent() then takes a mute message without comparing.
    QString audioMid;
    bool audioMuted = false;
    bool layered = false; // the server holds more than one encoding of the video
    // Set before subscribe() first waits, so that a second call for the same participant returns
    // at once.
    bool subscribing = false;
    // Borrowed from the pipeline, which owns the element; null until the room's offer has arrived.
    GstElement *webrtc = nullptr;
};

// Sound onsets seen by pad probes on the streaming threads.
struct WebRtcRoomClient::Onsets {
    std::mutex lock;
    // Times from g_get_monotonic_time(), in microseconds, so sent and received onsets can be
    // subtracted from each other directly.
    QList<qint64> sent, received;
    // Whether each direction is inside a sound already noted; it must fall quiet before the next
    // onset counts.
    bool sentLoud = false, receivedLoud = false;
};

namespace {
// What a pad probe or signal handler carries. Its share of the onsets keeps them alive for a
// streaming thread even when the client has let go of them.
struct OnsetProbe {
    std::shared_ptr<WebRtcRoomClient::Onsets> onsets;
    bool sending;
};

// The loudest sample of a buffer of S16 or F32 sound, 0-1; -1 for other formats.
double peakOf(GstPad *pad, GstBuffer *buffer)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    const gchar *format = caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "format") : nullptr;
    // The format text belongs to the caps, so both comparisons are made before the caps are
    // released.
    const bool s16 = format && g_str_equal(format, "S16LE");
    const bool f32 = format && g_str_equal(format, "F32LE");
    if (caps)
        gst_caps_unref(caps);
    GstMapInfo map;
    // The buffer is mapped only for a known format, so this early return leaves nothing to unmap.
    if ((!s16 && !f32) || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return -1.0;
    double peak = 0;
    if (s16) {
        const auto *samples = reinterpret_cast<const qint16 *>(map.data);
        // Dividing by 32768 puts the lowest sample, -32768, at exactly 1.0; a sample of 16384
        // gives 0.5. The conversion to double comes before abs(), as 32768 does not fit in 16
        // bits.
        for (gsize i = 0; i < map.size / 2; ++i)
            peak = qMax(peak, std::abs(double(samples[i])) / 32768.0);
    } else {
        const auto *samples = reinterpret_cast<const float *>(map.data);
        for (gsize i = 0; i < map.size / 4; ++i)
            peak = qMax(peak, double(std::abs(samples[i])));
    }
    gst_buffer_unmap(buffer, &map);
    return peak;
}

// Two thresholds keep one sound from counting several times: a buffer peaking above 0.1 starts an
// onset, and only one below 0.01 arms the next. Peaks of 0.3, 0.05, 0.2, 0.005, 0.4 give two
// onsets, at 0.3 and at 0.4.
void noteOnsetOf(GstPad *pad, GstBuffer *buffer, OnsetProbe *probe)
{
    // Measured before the lock is taken, so the streaming thread holds the lock only to note the
    // result.
    const double peak = peakOf(pad, buffer);
    if (peak < 0)
        return;
    std::lock_guard<std::mutex> guard(probe->onsets->lock);
    bool &loud = probe->sending ? probe->onsets->sentLoud : probe->onsets->receivedLoud;
    if (!loud && peak > 0.1) {
        loud = true;
        (probe->sending ? probe->onsets->sent : probe->onsets->received) << qint64(g_get_monotonic_time());
    } else if (loud && peak < 0.01) {
        loud = false;
    }
}

// Returning OK lets the buffer go on unchanged and keeps the probe in place for the next one.
GstPadProbeReturn noteOnset(GstPad *pad, GstPadProbeInfo *info, gpointer user)
{
    noteOnsetOf(pad, GST_PAD_PROBE_INFO_BUFFER(info), static_cast<OnsetProbe *>(user));
    return GST_PAD_PROBE_OK;
}

// Puts noteOnset() on a static pad of the element. Null arguments or an unknown pad name leave it
// without a probe and without an error.
void watchOnsets(GstElement *element, const char *padName, const std::shared_ptr<WebRtcRoomClient::Onsets> &onsets, bool sending)
{
    if (!element || !onsets)
        return;
    GstPad *pad = gst_element_get_static_pad(element, padName);
    if (!pad)
        return;
    // The pad owns the OnsetProbe from here and deletes it through the given function when the
    // probe goes.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, noteOnset, new OnsetProbe{onsets, sending},
                      [](gpointer p) { delete static_cast<OnsetProbe *>(p); });
    gst_object_unref(pad);
}
} // namespace

// Returns a copy made under the lock, since a streaming thread may append at any moment. The list
// is empty until publish() has run with measureOnsets set.
QList<qint64> WebRtcRoomClient::sentOnsets() const
{
    if (!m_onsets)
        return {};
    std::lock_guard<std::mutex> guard(m_onsets->lock);
    return m_onsets->sent;
}

QList<qint64> WebRtcRoomClient::receivedOnsets() const
{
    if (!m_onsets)
        return {};
    std::lock_guard<std::mutex> guard(m_onsets->lock);
    return m_onsets->received;
}

// The pipeline and the named elements the client reaches into later, all set in publish().
// disconnect() nulls the pipeline, so code that adds to it or recalculates it tests that pointer
// as well as m_gst.
struct WebRtcRoomClient::Gst {
    GstElement *pipeline = nullptr;
    GstElement *publisher = nullptr;
    GstElement *micValve = nullptr;
    GstElement *cameraValve = nullptr;
    // Gates the own tile's branch; setCameraEnabled() switches it together with cameraValve.
    GstElement *ownValve = nullptr;
    // Takes one more input pad for each participant whose sound is decoded.
    GstElement *mixer = nullptr;
    guint busWatch = 0;
};

// Only the CA file comes from the configuration; the other settings stay as Settings declares
// them.
WebRtcRoomClient::Settings WebRtcRoomClient::Settings::from(const Config &config)
{
    Settings s;
    s.caFile = config.mediaRoomCaFile;
    return s;
}

// m_self exists from the start, so the own tile's sink, frame count and size can be used without a
// null check.
WebRtcRoomClient::WebRtcRoomClient(Settings settings, QObject *parent)
    : MediaRoomClient(parent), m_settings(std::move(settings)), m_self(std::make_shared<Remote>())
{
    // Initialised on its own thread: connect() awaits it.
    startMediaFrameworkInit();
}

// The flag is cleared first, for coroutines still waiting. The pipeline goes to NULL while the
// members still exist, because its streaming threads write through a bare pointer into m_self.
WebRtcRoomClient::~WebRtcRoomClient()
{
    *m_alive = false;
    if (m_gst && m_gst->pipeline) {
        gst_element_set_state(m_gst->pipeline, GST_STATE_NULL);
        gst_object_unref(m_gst->pipeline);
    }
}

// Looks up the needed elements in order and stops at the first that is absent, so a system lacking
// several reports them one run at a time. `missing` may be null; it is written only when the
// result is false.
bool WebRtcRoomClient::mediaAvailable(QString *missing)
{
    // Also usable ahead of connect(): GStreamer is initialised here when nothing has done so yet.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const char *needed[] = {"webrtcbin", "nicesrc", "opusenc", "opusdec", "vp8enc", "vp8dec", "rtpopuspay",
                            "rtpvp8pay", "webrtcdsp", "webrtcechoprobe", "audiomixer", "level", "appsink",
                            "audiotestsrc", "videotestsrc", "valve", "rtpvp8depay", "rtpopusdepay"};
    for (const char *name : needed)
        if (!haveElement(name)) {
            if (missing)
                *missing = QString::fromUtf8(name);
            return false;
        }
    return true;
}

// Only logs. The caller still has to set the state and return its own failure.
void WebRtcRoomClient::fail(const QString &why)
{
    Log::error(kTag, QString::fromUtf8("Connection error: ") + why);
}

// Sends one message and waits for the one that carries its transaction. Returns nothing when the
// socket is not connected or the time runs out, so callers treat both alike. With `async` the
// "ack" is passed over and the later event is the reply; without it the ack itself ends the wait,
// as it does for keepalive and trickle.
QCoro::Task<std::optional<QJsonObject>> WebRtcRoomClient::request(QJsonObject body, bool async)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        co_return std::nullopt;
    const QString id = newTransaction(m_transaction);
    body.insert(QString::fromUtf8("transaction"), id);
    if (!m_token.isEmpty())
        body.insert(QString::fromUtf8("token"), m_token);
    // A session of 0 means none yet: the "create" message goes out without one.
    if (m_session && !body.contains(QString::fromUtf8("session_id")))
        body.insert(QString::fromUtf8("session_id"), m_session);
    auto gate = std::make_shared<CallGate>();
    // Shared between this coroutine and the handler in m_pending. It stays empty if no message
    // comes, and that is what a timeout returns.
    auto reply = std::make_shared<std::optional<QJsonObject>>();
    // After an ack the entry stays in m_pending, so the event with the same transaction still
    // finds it.
    m_pending.insert(id, [gate, reply, async](const QJsonObject &o) {
        if (async && o.value(QString::fromUtf8("janus")).toString() == QString::fromUtf8("ack"))
            return;
        *reply = o;
        gate->settle();
    });
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    // The client may be destroyed during the wait. From here on only what the coroutine holds
    // itself is used, and m_pending only if the client is still there.
    QPointer<WebRtcRoomClient> self(this);
    // The gate is the timer's context object, so a timer that outlasts the gate does not run and
    // the bare pointer is not used after it.
    QTimer::singleShot(m_options.signallingTimeoutMs, gate.get(), [g = gate.get()] { g->settle(); });
    co_await CallGate::wait(gate);
    if (self)
        m_pending.remove(id);
    co_return *reply;
}

// Succeeds only once the own publication has been negotiated; each step that fails logs its reason
// and returns false. The strings are taken by value because a coroutine outlives the call that
// started it.
QCoro::Task<bool> WebRtcRoomClient::connect(QString url, QString token, QString room, MediaConnectOptions options,
                                            DeviceChoice devices)
{
    // Copied before the first wait: afterwards `this` may be gone, and m_alive with it.
    std::shared_ptr<bool> started = m_alive;
    co_await awaitMediaFramework();
    if (!*started)
        co_return false;
    QString missing;
    if (!mediaAvailable(&missing)) {
        fail(QString::fromUtf8("falta el elemento de GStreamer ") + missing);
        co_return false;
    }
    // Set after the element check, so a missing plugin leaves the state as it was.
    m_state = State::connecting;
    m_room = room;
    m_token = token;
    m_options = options;
    m_identity = options.identity;
    m_devices = devices;
    std::shared_ptr<bool> alive = m_alive;

    m_socket = std::make_unique<QWebSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The file's certificates are added to the default configuration's and do not replace them;
    // without a file the defaults stand alone.
    if (!m_settings.caFile.isEmpty())
        tls.addCaCertificates(QSslCertificate::fromPath(m_settings.caFile));
    m_socket->setSslConfiguration(tls);
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, this, &WebRtcRoomClient::onMessage);
    // Only a drop after joining counts as the room ending. While connecting, connect() reports the
    // failure itself, and disconnect() changes the state before it closes the socket.
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, this, [this] {
        if (m_state == State::connected)
            roomGone();
    });
    QNetworkRequest req{QUrl(url)};
    // Janus speaks its WebSocket API only to clients that ask for this subprotocol.
    req.setRawHeader("Sec-WebSocket-Protocol", "janus-protocol");
    // Opening, closing and the timer all settle the same gate, so the wait ends whatever happens;
    // the socket's state afterwards tells success from failure. The signals are connected before
    // open(), or an early one could be missed.
    auto opened = std::make_shared<CallGate>();
    QObject::connect(m_socket.get(), &QWebSocket::connected, opened.get(), [g = opened.get()] { g->settle(); });
    QObject::connect(m_socket.get(), &QWebSocket::disconnected, opened.get(), [g = opened.get()] { g->settle(); });
    QTimer::singleShot(m_options.signallingTimeoutMs, opened.get(), [g = opened.get()] { g->settle(); });
    m_socket->open(req);
    co_await CallGate::wait(opened);
    if (!*alive)
        co_return false;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        fail(QString::fromUtf8("el servidor de salas no responde"));
        m_state = State::disconnected;
        co_return false;
    }
    const QJsonObject body1 = QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("create")}};
    const std::optional<QJsonObject> created = co_await request(body1);
    if (!*alive)
        co_return false;
    // Covers an error reply and, through the empty optional, a reply that did not come in time.
    if (!created || created->value(QString::fromUtf8("janus")).toString() != QString::fromUtf8("success")) {
        fail(QString::fromUtf8("el servidor no abrió la sesión"));
        m_state = State::disconnected;
        co_return false;
    }
    // Ids arrive as JSON numbers, and a double holds whole numbers exactly up to 2^53. A missing
    // id reads as 0, which request() and disconnect() take as no session.
    m_session = qint64(created->value(QString::fromUtf8("data")).toObject().value(QString::fromUtf8("id")).toDouble());
    m_keepAlive = new QTimer(this);
    // Janus drops a session it has heard nothing from for a while, and a quiet call sends no other
    // messages. The reply is not awaited.
    QObject::connect(m_keepAlive, &QTimer::timeout, this,
                     [this] { request(QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("keepalive")}}); });
    m_keepAlive->start(keepAliveMs);
    const bool joined = co_await joinRoom(true);
    if (!*alive)
        co_return false;
    // joinRoom() may have left a handle, a session and a half-built pipeline behind; disconnect()
    // clears all of them and sets the state.
    if (!joined) {
        co_await disconnect();
        co_return false;
    }
    m_state = State::connected;
    co_return true;
}

// Attaches the publisher handle, creates the room if asked to and absent, joins, publishes and
// then takes up those already there. False means some step failed; the cleaning up is left to
// connect().
QCoro::Task<bool> WebRtcRoomClient::joinRoom(bool createWhenAbsent)
{
    std::shared_ptr<bool> alive = m_alive;
    const QJsonObject body2 = QJsonObject{
        {QString::fromUtf8("janus"), QString::fromUtf8("attach")}, {QString::fromUtf8("plugin"), QString::fromUtf8("janus.plugin.videoroom")}};
    const std::optional<QJsonObject> attached = co_await request(body2);
    if (!*alive || !attached || attached->value(QString::fromUtf8("janus")).toString() != QString::fromUtf8("success")) {
        fail(QString::fromUtf8("no se pudo abrir la sala"));
        co_return false;
    }
    // Names this client's own publication from here on: its messages and candidates go out under
    // it, and onEvent() listens to no other handle.
    m_publisherHandle = qint64(attached->value(QString::fromUtf8("data")).toObject().value(QString::fromUtf8("id")).toDouble());
    // Reads m_publisherHandle when called, so it is usable only after the line above.
    auto message = [this](const QJsonObject &body) {
        return QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("message")},
                           {QString::fromUtf8("handle_id"), m_publisherHandle},
                           {QString::fromUtf8("body"), body}};
    };
    if (createWhenAbsent) {
        const QJsonObject body3 = message(QJsonObject{
            {QString::fromUtf8("request"), QString::fromUtf8("exists")}, {QString::fromUtf8("room"), m_room}});
        const std::optional<QJsonObject> exists = co_await request(body3);
        if (!*alive)
            co_return false;
        const QJsonObject data = exists ? exists->value(QString::fromUtf8("plugindata")).toObject().value(QString::fromUtf8("data")).toObject() : QJsonObject();
        // No reply gives an empty object, which reads as an absent room, so creating it is tried
        // then too.
        if (!data.value(QString::fromUtf8("exists")).toBool()) {
            // The codecs must be those publish() encodes and onIncomingStream() decodes.
            const QJsonObject body4 = message(QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("create")},
                                                 {QString::fromUtf8("room"), m_room},
                                                 {QString::fromUtf8("publishers"), 16},
                                                 {QString::fromUtf8("audiocodec"), QString::fromUtf8("opus")},
                                                 {QString::fromUtf8("videocodec"), QString::fromUtf8("vp8")},
                                                 {QString::fromUtf8("audiolevel_event"), false}});
            // The reply is not looked at: if someone else created the room in the meantime this
            // fails, and the join below settles whether the room is usable.
            co_await request(body4);
            if (!*alive)
                co_return false;
        }
    }
    // The identity travels as the display name, which is why the methods that take an identity
    // compare it with Remote::display.
    const QJsonObject body5 = message(QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("join")},
                            {QString::fromUtf8("ptype"), QString::fromUtf8("publisher")},
                            {QString::fromUtf8("room"), m_room},
                            {QString::fromUtf8("display"), m_identity}});
    // A join is answered by an ack first and by the "joined" event later; the event is the one
    // wanted.
    const std::optional<QJsonObject> joined = co_await request(body5,
        true);
    if (!*alive)
        co_return false;
    const QJsonObject data = joined ? joined->value(QString::fromUtf8("plugindata")).toObject().value(QString::fromUtf8("data")).toObject() : QJsonObject();
    if (data.value(QString::fromUtf8("videoroom")).toString() != QString::fromUtf8("joined")) {
        fail(QString::fromUtf8("la sala rechazó la entrada: ") + data.value(QString::fromUtf8("error")).toString());
        co_return false;
    }
    // Kept as the JSON value the room sent, number or text, because the mute request must return
    // it in the same form.
    m_ownFeedId = data.value(QString::fromUtf8("id"));
    m_privateId = QString::number(qint64(data.value(QString::fromUtf8("private_id")).toDouble()));
    // Comes before the publishers are added: subscribe() needs the pipeline that publish() builds
    // and returns at once without it.
    const bool published = co_await publish();
    if (!*alive || !published)
        co_return false;
    // The list is the one the join returned. Participants already added by an event during
    // publish() are skipped there.
    addPublishers(data.value(QString::fromUtf8("publishers")).toArray());
    // Someone who started publishing while the own publication was being
    // set up was noted but not yet subscribed to.
    if (m_options.autoSubscribe)
        for (const QString &feed : QList<QString>(m_order))
            if (const std::shared_ptr<Remote> remote = m_remotes.value(feed); remote && !remote->subscribing)
                subscribe(feed, remote->display);
    co_return true;
}

namespace {

// Carries a promise's result to the Qt thread. Used once: onPromise() deletes it.
struct PromiseHop {
    QPointer<WebRtcRoomClient> client;
    std::function<void(GstPromise *)> done;
};

// Runs on whichever thread completes the promise. The extra reference keeps the reply readable
// until the queued call has run, and each path gives it back. A promise may also end without a
// reply, so `done` has to cope with none.
void onPromise(GstPromise *promise, gpointer user)
{
    auto *hop = static_cast<PromiseHop *>(user);
    gst_promise_ref(promise);
    // Copied out because the hop is deleted before the queued call runs.
    auto done = hop->done;
    QPointer<WebRtcRoomClient> client = hop->client;
    delete hop;
    if (!client) {
        gst_promise_unref(promise);
        return;
    }
    QMetaObject::invokeMethod(client, [done, promise] {
        done(promise);
        gst_promise_unref(promise);
    }, Qt::QueuedConnection);
}

// Unlike PromiseHop this serves many calls: it lives as long as the signal connection, whose
// destroy function deletes it.
struct CandidateHop {
    QPointer<WebRtcRoomClient> client;
    std::function<void(int, QString)> send;
};

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer user)
{
    auto *hop = static_cast<CandidateHop *>(user);
    // The candidate's text is only lent for the duration of the signal, so it is copied before it
    // changes threads.
    const QString text = QString::fromUtf8(candidate);
    auto send = hop->send;
    if (hop->client)
        QMetaObject::invokeMethod(hop->client, [send, mline, text] { send(int(mline), text); }, Qt::QueuedConnection);
}

// Given an explicit local address, the ICE agent gathers candidates from that one instead of from
// each network interface. Must run before gathering starts, so both callers do it before the
// element plays.
void restrictToLoopback(GstElement *webrtc)
{
    GstWebRTCICE *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    gboolean ok = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &ok);
    gst_object_unref(ice);
}

// The mid of an offer's audio or video section.
QString midOf(const QString &sdp, const QString &media = QString::fromUtf8("audio"))
{
    // Each "m=" line opens a new section, so a mid is accepted only while the wanted one is open.
    // With "m=audio 9 ...", "a=mid:audio0", "m=video 9 ...", "a=mid:video1", asking for video
    // skips audio0 and returns "video1". Empty if there is no such section.
    bool inMedia = false;
    for (const QString &line : sdp.split(QString::fromUtf8("\r\n"))) {
        if (line.startsWith(QString::fromUtf8("m=")))
            inMedia = line.startsWith(QString::fromUtf8("m=") + media);
        else if (inMedia && line.startsWith(QString::fromUtf8("a=mid:")))
            return line.mid(6).trimmed();
    }
    return {};
}

// Each sent packet names its section in the mid header extension; webrtcbin
// does not fill it in for payloaders outside it.
void writeMidFrom(GstElement *payloader, const QString &mid)
{
    // An empty mid means the offer has no such section; the payloader then stays without the
    // extension.
    if (!payloader || mid.isEmpty())
        return;
    GstRTPHeaderExtension *ext = gst_rtp_header_extension_create_from_uri("urn:ietf:params:rtp-hdrext:sdes:mid");
    if (!ext)
        return;
    // The 1 has to match extmap-1 in midExtension(): the offer tells the server that number, and
    // the packets must carry the same.
    gst_rtp_header_extension_set_id(ext, 1);
    g_object_set(ext, "mid", mid.toUtf8().constData(), nullptr);
    g_signal_emit_by_name(payloader, "add-extension", ext);
    gst_object_unref(ext);
}

// The echo canceller finds its probe by name among every probe of the
// process, and the default names count up with each call: each pipeline
// names its own.
QString echoProbeName()
{
    static std::atomic<int> made{0};
    return QString::fromUtf8("echoprobe") + QString::number(++made);
}

// A random nonzero SSRC for one sent stream.
quint32 sendSsrc()
{
    quint32 ssrc = 0;
    // 0xffffffff is how an RTP payloader is told to choose an SSRC itself, which would then differ
    // from the one in the caps; it is drawn again, as is 0.
    while (ssrc == 0 || ssrc == 0xffffffffu)
        ssrc = QRandomGenerator::global()->generate();
    return ssrc;
}

// The caps field that makes webrtcbin offer the mid extension under number 1. The same text goes
// into the audio caps, the video caps and the simulcast preferences.
QString midExtension()
{
    return QString::fromUtf8("extmap-1=(string)urn:ietf:params:rtp-hdrext:sdes:mid");
}

// The camera's encodings: one, or with simulcast the full picture ("h")
// and one of half its size at a quarter of the rate ("l"), funnelled into
// the one video track; the server tells them apart by their rid.
const char *const kRidExtension = "urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id";
// Returns the piece of pipeline text that follows the camera valve and ends at the webrtcbin
// "pub". publish() continues the text right after it with another branch, so the trailing space
// counts.
QString videoBranch(const MediaConnectOptions &o)
{
    // Set for live use: no look-ahead, and at most 60 frames between key frames, which is two
    // seconds at 30 frames a second. The leaky queue drops its oldest frames when full, so a
    // stalled link does not hold up the encoder.
    const QString encoder = QString::fromUtf8("vp8enc deadline=1 cpu-used=8 lag-in-frames=0 target-bitrate=%1 keyframe-max-dist=60 ! "
                                              "queue leaky=downstream max-size-buffers=30 ! ");
    const QString payloader = QString::fromUtf8("rtpvp8pay name=%1 pt=96 mtu=1172 ssrc=%2 auto-header-extension=false ! ");
    if (!o.simulcast) {
        // Drawn once and written twice: payloader and caps must name the same SSRC, or the offer
        // would announce a stream that is not sent.
        const quint32 ssrc = sendSsrc();
        return encoder.arg(o.cameraMaxBitrate) + payloader.arg(QString::fromUtf8("vpay")).arg(ssrc) +
               QString::fromUtf8("application/x-rtp,media=video,encoding-name=VP8,payload=96,ssrc=(uint)%1,%2 ! pub. ")
                   .arg(ssrc)
                   .arg(midExtension());
    }
    // For a 1280x720 camera at 1500000 bits a second the "h" branch keeps that, and the "l" branch
    // gets 640x360 at 375000. Each has its own queue after the tee so that neither holds the other
    // up. Both payloaders draw their own SSRC, and no caps name it here.
    return QString::fromUtf8("tee name=layers ") +
           QString::fromUtf8("layers. ! queue leaky=downstream max-size-buffers=5 ! ") + encoder.arg(o.cameraMaxBitrate) +
           payloader.arg(QString::fromUtf8("vpay")).arg(sendSsrc()) + QString::fromUtf8("vfunnel.sink_0 ") +
           QString::fromUtf8("layers. ! queue leaky=downstream max-size-buffers=5 ! videoscale ! video/x-raw,width=%1,height=%2 ! ")
               .arg(o.cameraWidth / 2)
               .arg(o.cameraHeight / 2) +
           encoder.arg(o.cameraMaxBitrate / 4) + payloader.arg(QString::fromUtf8("vpaylow")).arg(sendSsrc()) +
           QString::fromUtf8("vfunnel.sink_1 rtpfunnel name=vfunnel ! pub. ");
}

// The funnel's caps name no codec, so the video track's transceiver is
// told what it sends: VP8 with the mid and rid extensions and both rids.
void describeSimulcast(GstElement *pipeline)
{
    // Only the simulcast description has this funnel. The way to the transceiver is from the
    // funnel's source pad to the webrtcbin pad it is linked to, and from there through its
    // "transceiver" property.
    GstElement *funnel = gst_bin_get_by_name(GST_BIN(pipeline), "vfunnel");
    if (!funnel)
        return;
    GstPad *out = gst_element_get_static_pad(funnel, "src");
    GstPad *peer = out ? gst_pad_get_peer(out) : nullptr;
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    if (peer)
        g_object_get(peer, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        // Numbers 1 and 2 are those writeMidFrom() and writeRidFrom() put in the packets, and the
        // rids h and l those publish() assigns; they must be changed together. This has to be set
        // before the offer is created from it.
        GstCaps *caps = gst_caps_from_string(
            QString::fromUtf8("application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000,%1,extmap-2=(string)%2,"
                              "rid-h=(string)send,rid-l=(string)send")
                .arg(midExtension(), QString::fromUtf8(kRidExtension))
                .toUtf8()
                .constData());
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_caps_unref(caps);
        gst_object_unref(transceiver);
    }
    if (peer)
        gst_object_unref(peer);
    if (out)
        gst_object_unref(out);
    gst_object_unref(funnel);
}

// webrtcbin writes the rid lines but not the attribute that groups them.
QString withSimulcastAttribute(const QString &sdp, const QString &videoMid)
{
    // With the video mid "video1", the line "a=simulcast:send h;l" goes in just before
    // "a=mid:video1", which keeps it inside the video section. Where the mid or the rid lines are
    // absent the text comes back unchanged, since the attribute would name encodings that were not
    // offered.
    QStringList lines = sdp.split(QString::fromUtf8("\r\n"));
    const int at = lines.indexOf(QString::fromUtf8("a=mid:") + videoMid);
    if (at < 0 || !sdp.contains(QString::fromUtf8("a=rid:l send")))
        return sdp;
    lines.insert(at, QString::fromUtf8("a=simulcast:send h;l"));
    return lines.join(QString::fromUtf8("\r\n"));
}

void writeRidFrom(GstElement *payloader, const char *rid)
{
    if (!payloader)
        return;
    GstRTPHeaderExtension *ext = gst_rtp_header_extension_create_from_uri(kRidExtension);
    if (!ext)
        return;
    // Has to match extmap-2 in describeSimulcast().
    gst_rtp_header_extension_set_id(ext, 2);
    g_object_set(ext, "rid", rid, nullptr);
    g_signal_emit_by_name(payloader, "add-extension", ext);
    gst_object_unref(ext);
}

GstElement *make(const char *factory, const char *name = nullptr)
{
    return gst_element_factory_make(factory, name);
}

} // namespace

// Builds the whole sending and playing pipeline, offers it to the room and applies the answer.
// True means the answer came; the media connection itself is still being set up by then. On
// failure the pipeline is left for disconnect(), which connect() calls.
QCoro::Task<bool> WebRtcRoomClient::publish()
{
    std::shared_ptr<bool> alive = m_alive;
    m_gst = std::make_unique<Gst>();
    GError *error = nullptr;
    // The server tells the streams of a bundle apart by their SSRCs, or by
    // the mid header extension. webrtcbin only offers an SSRC that stands in
    // the caps of its sink pads, and the closed valves keep the caps from
    // reaching it before the offer; so each stream's SSRC is chosen here
    // and both it and the extension stand in the caps the offer is made of.
    // Received audio from every subscriber is mixed, shown to the echo
    // canceller's probe, measured and played.
    // Measured onsets are taken where a speaker would play them: a sink that
    // waits for each buffer's time.
    const QString out = m_settings.silentOutput ? (m_settings.measureOnsets ? QString::fromUtf8("fakesink name=speaker sync=true async=false signal-handoffs=true")
                                                                            : QString::fromUtf8("fakesink sync=false async=false"))
                        : m_devices.audioOutputId ? QString::fromUtf8("pulsesink device=\"%1\"").arg(*m_devices.audioOutputId)
                                                  : QString::fromUtf8("autoaudiosink");
    // The test tone is the only source with a name. Sent onsets are found by it, so they are
    // measured with test sources only.
    const QString mic = m_settings.testSources ? QString::fromUtf8("audiotestsrc name=micsrc is-live=true wave=%1 freq=440 volume=0.4").arg(m_settings.testWave)
                        : m_devices.audioInputId ? QString::fromUtf8("pulsesrc device=\"%1\"").arg(*m_devices.audioInputId)
                                                 : QString::fromUtf8("autoaudiosrc");
    // Test pattern, chosen device or the system's default, in that order, as for the microphone.
    const QString cam = m_settings.testSources ? QString::fromUtf8("videotestsrc is-live=true pattern=%1").arg(m_settings.testPattern)
                        : m_devices.videoInputId ? QString::fromUtf8("v4l2src device=\"%1\"").arg(*m_devices.videoInputId)
                                                 : QString::fromUtf8("autovideosrc");
    // arg() replaces the lowest marker left, so the calls below must follow the numbers %1 to %13;
    // a new marker shifts all later ones. Both microphone and camera valves start closed: nothing
    // is sent until setMicrophoneEnabled() or setCameraEnabled() opens them. The silent test
    // source gives the mixer an input while nobody is subscribed to. %10 and %11 stand twice
    // because the echo canceller must name its probe, and the caps the payloader's SSRC.
    const QString description = QString::fromUtf8(
        "webrtcbin name=pub bundle-policy=max-bundle "
        "audiomixer name=mix ! audioconvert ! audioresample ! webrtcechoprobe name=%10 ! level name=inlevel interval=100000000 post-messages=true ! %1 "
        "audiotestsrc is-live=true wave=silence ! mix. "
        "%2 ! audioconvert ! audioresample ! audio/x-raw,rate=48000,channels=1 ! webrtcdsp probe=%10 echo-cancel=%4 noise-suppression=%5 gain-control=%6 ! "
        "valve name=micvalve drop=true ! audioconvert ! opusenc ! rtpopuspay name=apay pt=111 ssrc=%11 auto-header-extension=false ! application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,payload=111,ssrc=(uint)%11,%12 ! pub. "
        "%3 ! videoconvert ! videoscale ! videorate ! video/x-raw,width=%7,height=%8,framerate=%9/1 ! tee name=owntile "
        "owntile. ! queue leaky=downstream max-size-buffers=5 ! valve name=camvalve drop=true ! %13"
        // A send side waiting for its link must not hold the camera's frames from the own tile.
        "owntile. ! queue leaky=downstream max-size-buffers=1 ! valve name=ownvalve drop=true ! videoscale ! videoconvert ! "
        "video/x-raw,format=RGBx,width=640,height=360 ! appsink name=ownsink sync=false async=false max-buffers=1 drop=true")
                                    .arg(out, mic, cam)
                                    .arg(m_options.echoCancellation ? "true" : "false", m_options.noiseSuppression ? "true" : "false",
                                         m_options.autoGainControl ? "true" : "false")
                                    .arg(m_options.cameraWidth)
                                    .arg(m_options.cameraHeight)
                                    .arg(m_options.cameraFps)
                                    .arg(echoProbeName())
                                    .arg(sendSsrc())
                                    .arg(midExtension())
                                    .arg(videoBranch(m_options));
    // The parser can return a pipeline and an error together, for instance when a part could not
    // be linked, so either sign counts as failure.
    m_gst->pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!m_gst->pipeline || error) {
        fail(QString::fromUtf8("no se pudo montar la tubería de medios: ") + QString::fromUtf8(error ? error->message : "?"));
        if (error)
            g_error_free(error);
        co_return false;
    }
    // These names are the ones in the description above; renaming one there means renaming it
    // here.
    m_gst->publisher = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "pub");
    m_gst->micValve = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "micvalve");
    m_gst->cameraValve = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "camvalve");
    m_gst->mixer = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "mix");
    m_gst->ownValve = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "ownvalve");
    // The own tile: the camera's picture before it is encoded.
    if (GstElement *own = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "ownsink")) {
        // A bare pointer is enough: m_self lives as long as the client, and the destructor stops
        // the pipeline first.
        deliverFrames(GST_APP_SINK(own), m_self.get());
        gst_object_unref(own);
    }
    if (m_settings.loopbackIceOnly)
        restrictToLoopback(m_gst->publisher);
    // Each direction is watched only if its named element is there: "micsrc" needs test sources,
    // "speaker" the silent output. With real devices the lists stay empty.
    if (m_settings.measureOnsets) {
        m_onsets = std::make_shared<Onsets>();
        if (GstElement *source = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "micsrc")) {
            watchOnsets(source, "src", m_onsets, true);
            gst_object_unref(source);
        }
        if (GstElement *speaker = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), "speaker")) {
            // The handoff comes after the sink has waited for the buffer's time, so the noted
            // moment is when the sound would be heard. A probe on the sink's pad would run before
            // that wait.
            g_signal_connect_data(speaker, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *buffer, GstPad *pad, gpointer user) {
                                      noteOnsetOf(pad, buffer, static_cast<OnsetProbe *>(user));
                                  }), new OnsetProbe{m_onsets, false},
                                  [](gpointer p, GClosure *) { delete static_cast<OnsetProbe *>(p); }, GConnectFlags(0));
            gst_object_unref(speaker);
        }
    }
    // Placed before the pipeline plays, so no frame gets past ahead of the sealing. Without
    // simulcast there is no "vpaylow", and that round is skipped.
    if (m_options.framesSealed) {
        // Opus frames before their payloader, VP8 payloads after theirs (see FrameCodec).
        for (auto [element, pad, codec] : {std::tuple{"apay", "sink", FrameCodec::opus}, std::tuple{"vpay", "src", FrameCodec::vp8},
                                           std::tuple{"vpaylow", "src", FrameCodec::vp8}}) {
            GstElement *payloader = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), element);
            if (!payloader)
                continue;
            GstPad *at = gst_element_get_static_pad(payloader, pad);
            sealFramesAt(at, codec, m_options.frameKey);
            gst_object_unref(at);
            gst_object_unref(payloader);
        }
    }

    GstBus *bus = gst_element_get_bus(m_gst->pipeline);
    // This handler runs on the thread that posted the message, often a streaming thread. It
    // therefore touches no members itself and queues its work to the Qt thread through a guarded
    // pointer, which is tested again there because the client may go in between.
    gst_bus_set_sync_handler(bus, [](GstBus *, GstMessage *msg, gpointer user) -> GstBusSyncReply {
        auto *client = static_cast<QPointer<WebRtcRoomClient> *>(user);
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ELEMENT && *client) {
            const GstStructure *s = gst_message_get_structure(msg);
            // Compared by name too, so that only the meter behind the mixer sets the received
            // level.
            if (gst_structure_has_name(s, "level") && QString::fromUtf8(GST_OBJECT_NAME(msg->src)) == QString::fromUtf8("inlevel")) {
                const GValue *peaks = gst_structure_get_value(s, "peak");
                // Peaks are in decibels, one per channel, and the loudest wins: -20 and -12 give
                // -12. -100 stands for silence or an empty list.
                double best = -100.0;
                if (peaks && GST_VALUE_HOLDS_LIST(peaks))
                    for (guint i = 0; i < gst_value_list_get_size(peaks); ++i)
                        best = qMax(best, g_value_get_double(gst_value_list_get_value(peaks, i)));
                else if (peaks && G_VALUE_HOLDS(peaks, G_TYPE_VALUE_ARRAY)) {
                    // level posts its peaks as a GValueArray, a type GLib has deprecated; the
                    // macros silence the warnings for this use alone.
                    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                    GValueArray *arr = static_cast<GValueArray *>(g_value_get_boxed(peaks));
                    for (guint i = 0; arr && i < arr->n_values; ++i)
                        best = qMax(best, g_value_get_double(g_value_array_get_nth(arr, i)));
                    G_GNUC_END_IGNORE_DEPRECATIONS
                }
                QPointer<WebRtcRoomClient> c = *client;
                QMetaObject::invokeMethod(c, [c, best] { if (c) c->m_receivedLevel = best; }, Qt::QueuedConnection);
            }
        } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_LATENCY && *client) {
            // Each new subscription brings its jitter buffer's latency; the
            // speaker must wait for it or it plays received sound late.
            QPointer<WebRtcRoomClient> c = *client;
            // The pipeline is tested as well as the client: disconnect() may have nulled it while
            // this call was queued.
            QMetaObject::invokeMethod(c, [c] {
                if (c && c->m_gst && c->m_gst->pipeline)
                    gst_bin_recalculate_latency(GST_BIN(c->m_gst->pipeline));
            }, Qt::QueuedConnection);
        } else if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            // An error is only logged here; neither the state nor the pipeline changes.
            GError *err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            Log::error(QString::fromUtf8("WebRtcRoom"), QString::fromUtf8("GStreamer: ") + QString::fromUtf8(err ? err->message : "?"));
            if (err)
                g_error_free(err);
        }
        return GST_BUS_PASS;
    }, new QPointer<WebRtcRoomClient>(this), [](gpointer p) { delete static_cast<QPointer<WebRtcRoomClient> *>(p); });
    gst_object_unref(bus);

    if (m_options.simulcast)
        describeSimulcast(m_gst->pipeline);
    // Connected before the pipeline plays, so no candidate is found unheard. The handle is read
    // when a candidate is sent and was set by joinRoom().
    auto *candidates = new CandidateHop{this, [this](int mline, QString c) { sendTrickle(m_publisherHandle, mline, c); }};
    g_signal_connect_data(m_gst->publisher, "on-ice-candidate", G_CALLBACK(onIceCandidate), candidates,
                          [](gpointer p, GClosure *) { delete static_cast<CandidateHop *>(p); }, GConnectFlags(0));
    gst_element_set_state(m_gst->pipeline, GST_STATE_PLAYING);

    // The offer, then Janus's answer to "configure".
    auto offerGate = std::make_shared<CallGate>();
    // Shared with the promise's callback. If the timer ends the wait first, this coroutine may be
    // finished when the offer arrives, and the callback then writes into something it still holds.
    auto offerSdp = std::make_shared<QString>();
    GstElement *pub = m_gst->publisher;
    auto *hop = new PromiseHop{this, [offerGate, offerSdp, pub](GstPromise *promise) {
        const GstStructure *reply = gst_promise_get_reply(promise);
        GstWebRTCSessionDescription *offer = nullptr;
        if (reply)
            gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        if (offer) {
            // Setting the local description is what starts the gathering of candidates. The text
            // is taken afterwards and handed to the waiting coroutine.
            g_signal_emit_by_name(pub, "set-local-description", offer, nullptr);
            *offerSdp = sdpText(offer);
            gst_webrtc_session_description_free(offer);
        }
        offerGate->settle();
    }};
    g_signal_emit_by_name(pub, "create-offer", nullptr, gst_promise_new_with_change_func(onPromise, hop, nullptr));
    // When the time runs out the text is still empty, which is caught below as an offer that could
    // not be made.
    QTimer::singleShot(m_options.iceTimeoutMs, offerGate.get(), [g = offerGate.get()] { g->settle(); });
    co_await CallGate::wait(offerGate);
    if (!*alive)
        co_return false;
    // setMicrophoneEnabled() needs it to tell the room which stream to mute.
    m_ownAudioMid = midOf(*offerSdp);
    const QString videoMid = midOf(*offerSdp, QString::fromUtf8("video"));
    // Done only now because webrtcbin chooses the mids while making the offer. The rids are listed
    // from the full picture to the small one, and audio has none.
    for (auto [name, media, rid] : {std::tuple{"apay", "audio", ""}, std::tuple{"vpay", "video", "h"}, std::tuple{"vpaylow", "video", "l"}}) {
        GstElement *payloader = gst_bin_get_by_name(GST_BIN(m_gst->pipeline), name);
        if (!payloader)
            continue;
        writeMidFrom(payloader, midOf(*offerSdp, QString::fromUtf8(media)));
        // Without simulcast "vpay" gets no rid, since the offer does not name any.
        if (m_options.simulcast && *rid)
            writeRidFrom(payloader, rid);
        gst_object_unref(payloader);
    }
    // Changes only the copy for the server; webrtcbin has already taken its own offer as the local
    // description.
    if (m_options.simulcast)
        *offerSdp = withSimulcastAttribute(*offerSdp, videoMid);
    // Janus names the codec as browsers do.
    offerSdp->replace(QString::fromUtf8("OPUS/48000/2"), QString::fromUtf8("opus/48000/2"));
    if (offerSdp->isEmpty()) {
        fail(QString::fromUtf8("no se pudo preparar la oferta"));
        co_return false;
    }
    // "configure" with an offer is what starts the publication. As with the join, the answer comes
    // in an event after the ack.
    const QJsonObject body6 = QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("message")},
                    {QString::fromUtf8("handle_id"), m_publisherHandle},
                    {QString::fromUtf8("body"), QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("configure")},
                                                            {QString::fromUtf8("audio"), true},
                                                            {QString::fromUtf8("video"), true}}},
                    {QString::fromUtf8("jsep"), QJsonObject{{QString::fromUtf8("type"), QString::fromUtf8("offer")},
                                                            {QString::fromUtf8("sdp"), *offerSdp}}}};
    const std::optional<QJsonObject> configured = co_await request(body6,
        true);
    if (!*alive)
        co_return false;
    const QJsonObject jsep = configured ? configured->value(QString::fromUtf8("jsep")).toObject() : QJsonObject();
    // A timeout, an error and a reply without a description all leave the type empty and end here.
    if (jsep.value(QString::fromUtf8("type")).toString() != QString::fromUtf8("answer")) {
        fail(QString::fromUtf8("la sala no aceptó la publicación"));
        co_return false;
    }
    // The room's answer may list candidates, so it goes through the loopback filter before
    // webrtcbin starts trying them.
    if (GstWebRTCSessionDescription *answer = descriptionFrom(keptCandidates(jsep.value(QString::fromUtf8("sdp")).toString()), GST_WEBRTC_SDP_TYPE_ANSWER)) {
        g_signal_emit_by_name(pub, "set-remote-description", answer, nullptr);
        gst_webrtc_session_description_free(answer);
    }
    co_return true;
}

// The one form used as key for m_remotes: the number 1234 and the text "1234" both give "1234". A
// missing id or the number 0 gives an empty key, which callers read as no participant.
QString WebRtcRoomClient::feedKey(const QJsonValue &id)
{
    // Rooms with string ids name participants with text, the others with numbers.
    if (id.isString())
        return id.toString();
    if (id.isDouble() && id.toDouble() != 0)
        return QString::number(qint64(id.toDouble()));
    return {};
}

bool WebRtcRoomClient::isLoopbackCandidate(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return parts.size() > 4 && (parts.at(4).startsWith(QString::fromUtf8("127.")) || parts.at(4) == QString::fromUtf8("::1"));
}

QString WebRtcRoomClient::keptCandidates(const QString &sdp)
{
    if (!m_settings.loopbackIceOnly)
        return sdp;
    // Only loopback candidates are tried: no check may leave this machine's loopback.
    QStringList kept;
    for (const QString &line : sdp.split(QString::fromUtf8("\r\n"))) {
        if (line.startsWith(QString::fromUtf8("a=candidate:"))) {
            // Cutting "a=" off leaves the form that trickled candidates have, so one test serves
            // both.
            if (!isLoopbackCandidate(line.mid(2)))
                continue;
            m_remoteLoopback = true;
        }
        kept << line;
    }
    return kept.join(QString::fromUtf8("\r\n"));
}

// Sends one local candidate for the given handle, without waiting for the outcome. A handle of 0
// belongs to no attachment, so there is nobody to send it to.
void WebRtcRoomClient::sendTrickle(qint64 handle, int mline, const QString &candidate)
{
    if (!m_socket || !handle)
        return;
    request(QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("trickle")},
                        {QString::fromUtf8("handle_id"), handle},
                        {QString::fromUtf8("candidate"), QJsonObject{{QString::fromUtf8("candidate"), candidate},
                                                                     {QString::fromUtf8("sdpMLineIndex"), mline}}}});
}

// Takes lists from both the join reply and later events, which may repeat people or include this
// client; those are passed over. Must run after m_ownFeedId is set, or the client could subscribe
// to itself.
void WebRtcRoomClient::addPublishers(const QJsonArray &list)
{
    for (const QJsonValue &v : list) {
        const QJsonObject p = v.toObject();
        const QString feed = feedKey(p.value(QString::fromUtf8("id")));
        if (feed.isEmpty() || feed == feedKey(m_ownFeedId) || m_remotes.contains(feed))
            continue;
        auto remote = std::make_shared<Remote>();
        remote->feed = feed;
        // The value as received goes back to the room when subscribing; the text key would be the
        // wrong type in a room with numeric ids.
        remote->feedId = p.value(QString::fromUtf8("id"));
        remote->display = p.value(QString::fromUtf8("display")).toString();
        for (const QJsonValue &s : p.value(QString::fromUtf8("streams")).toArray()) {
            const QJsonObject st = s.toObject();
            // Streams the publisher has switched off stay in the list and would otherwise count as
            // available.
            if (st.value(QString::fromUtf8("disabled")).toBool())
                continue;
            if (st.value(QString::fromUtf8("type")).toString() == QString::fromUtf8("audio")) {
                remote->audio = true;
                remote->audioMid = st.value(QString::fromUtf8("mid")).toString();
                // Someone who muted before this client joined is shown as muted from the start;
                // later changes come through onEvent().
                remote->audioMuted = st.value(QString::fromUtf8("moderated")).toBool();
            }
            if (st.value(QString::fromUtf8("type")).toString() == QString::fromUtf8("video")) {
                remote->video = true;
                remote->layered = st.value(QString::fromUtf8("simulcast")).toBool();
            }
        }
        // Stored before the event and the subscription, since subscribe() looks the participant up
        // by key.
        m_remotes.insert(feed, remote);
        m_order << feed;
        Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::participantJoined, remote->display});
        if (m_options.autoSubscribe)
            subscribe(feed, remote->display);
    }
}

namespace {
// What a subscription's pad handler needs on the streaming thread, copied so that it does not read
// the client's members. The remote is held weakly, so the handler does not keep someone alive who
// has left.
struct PadHop {
    GstElement *pipeline;
    GstElement *mixer;
    std::weak_ptr<WebRtcRoomClient::Remote> remote;
    bool framesSealed = false;
    QByteArray frameKey;
    std::shared_ptr<std::atomic<bool>> reported;
};


// Decoded audio into the mixer, decoded video to the participant's sink.
void linkDecoded(PadHop *hop, GstPad *pad, bool audio)
{
    // The participant may have left between the stream's arrival and this point; there is nowhere
    // to deliver to then.
    std::shared_ptr<WebRtcRoomClient::Remote> remote = hop->remote.lock();
    if (!remote)
        return;
    if (audio) {
        // Participants may send sound in different formats, so each gets its own converter and
        // resampler before the shared mixer.
        GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement *resample = gst_element_factory_make("audioresample", nullptr);
        gst_bin_add_many(GST_BIN(hop->pipeline), convert, resample, nullptr);
        gst_element_link(convert, resample);
        GstPad *mixPad = gst_element_request_pad_simple(hop->mixer, "sink_%u");
        GstPad *out = gst_element_get_static_pad(resample, "src");
        gst_pad_link(out, mixPad);
        gst_object_unref(out);
        gst_object_unref(mixPad);
        // Both elements are brought to the pipeline's state before the decoder is linked to them
        // below. Data reaching an element that has not started would be refused and could stop the
        // stream.
        gst_element_sync_state_with_parent(convert);
        gst_element_sync_state_with_parent(resample);
        GstPad *in = gst_element_get_static_pad(convert, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    } else {
        GstElement *queue = gst_element_factory_make("queue", nullptr);
        // 2 is "downstream": a full queue throws out its oldest picture. With room for one, a slow
        // display costs pictures, not delay.
        g_object_set(queue, "leaky", 2, "max-size-buffers", 1, nullptr);
        GstElement *convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement *sink = gst_element_factory_make("appsink", nullptr);
        // onFrame() copies rows of four bytes a pixel into an RGBX8888 frame, so the sink must
        // accept this format alone.
        GstCaps *rgb = gst_caps_from_string("video/x-raw,format=RGBx");
        // Pictures are shown as they arrive, not at their timestamps, and an old one is dropped
        // before the decoder has to wait. Signals stay off because deliverFrames() installs
        // callbacks.
        g_object_set(sink, "caps", rgb, "emit-signals", FALSE, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
        gst_caps_unref(rgb);
        deliverFrames(GST_APP_SINK(sink), remote.get());
        gst_bin_add_many(GST_BIN(hop->pipeline), queue, convert, sink, nullptr);
        gst_element_link_many(queue, convert, sink, nullptr);
        gst_element_sync_state_with_parent(queue);
        gst_element_sync_state_with_parent(convert);
        gst_element_sync_state_with_parent(sink);
        GstPad *in = gst_element_get_static_pad(queue, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }
}

// Runs on a GStreamer thread for each pad a subscription's webrtcbin adds. It builds depayloader,
// decoder and output from the far end backwards and links the arriving pad last, so the first
// packet finds everything running. Streams other than VP8 and Opus stay unlinked.
void onIncomingStream(GstElement *, GstPad *pad, gpointer user)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto *hop = static_cast<PadHop *>(user);
    // The pad's own caps name the codec; a query answers only the template's.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    // The text belongs to the caps, so both comparisons are made before they are released. Case is
    // ignored because SDP codec names are not case-sensitive.
    const gchar *encoding = caps && !gst_caps_is_empty(caps) ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name") : nullptr;
    const bool vp8 = encoding && g_ascii_strcasecmp(encoding, "VP8") == 0;
    const bool opus = encoding && g_ascii_strcasecmp(encoding, "OPUS") == 0;
    if (caps)
        gst_caps_unref(caps);
    if (!vp8 && !opus)
        return;
    // The depayloader and decoder are ours so sealed media opens between them.
    GstElement *depay = gst_element_factory_make(vp8 ? "rtpvp8depay" : "rtpopusdepay", nullptr);
    GstElement *decoder = gst_element_factory_make(vp8 ? "vp8dec" : "opusdec", nullptr);
    gst_bin_add_many(GST_BIN(hop->pipeline), depay, decoder, nullptr);
    gst_element_link(depay, decoder);
    if (vp8) {
        // Added before the opening stage on the same pad. Probes run in the order they were added,
        // so a packet that does not open and is dropped there has already been counted.
        GstPad *arriving = gst_element_get_static_pad(depay, "sink");
        gst_pad_add_probe(arriving, GST_PAD_PROBE_TYPE_BUFFER, [](GstPad *, GstPadProbeInfo *, gpointer user) {
            if (std::shared_ptr<WebRtcRoomClient::Remote> r = static_cast<std::weak_ptr<WebRtcRoomClient::Remote> *>(user)->lock())
                ++r->videoPackets;
            return GST_PAD_PROBE_OK;
        }, new std::weak_ptr<WebRtcRoomClient::Remote>(hop->remote), [](gpointer p) { delete static_cast<std::weak_ptr<WebRtcRoomClient::Remote> *>(p); });
        gst_object_unref(arriving);
    }
    // Mirrors the sealing in publish(): VP8 is opened packet by packet before the depayloader,
    // Opus frame by frame after it. Swapping the pads would hand the opener data in another shape
    // than was sealed.
    if (hop->framesSealed) {
        GstPad *at = gst_element_get_static_pad(depay, vp8 ? "sink" : "src");
        openFramesAt(at, vp8 ? FrameCodec::vp8 : FrameCodec::opus, hop->frameKey, hop->reported);
        gst_object_unref(at);
    }
    GstPad *decoded = gst_element_get_static_pad(decoder, "src");
    linkDecoded(hop, decoded, opus);
    gst_object_unref(decoded);
    // Decoder before depayloader, so that the receiving element is ready whenever the sending one
    // starts.
    gst_element_sync_state_with_parent(decoder);
    gst_element_sync_state_with_parent(depay);
    GstPad *in = gst_element_get_static_pad(depay, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    // The new stream's latency counts from now on (see the bus handler).
    gst_element_post_message(hop->pipeline, gst_message_new_latency(GST_OBJECT(hop->pipeline)));
}
} // namespace

// Attaches a handle of its own for one participant, lets the room make the offer, answers it and
// asks for the media to start. The names are taken by value because `feed` is needed again after
// the waits, when the caller's string may be gone.
QCoro::Task<> WebRtcRoomClient::subscribe(QString feed, QString display)
{
    Q_UNUSED(display)
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<Remote> remote = m_remotes.value(feed);
    if (!remote || !m_gst || !m_gst->pipeline || remote->subscribing)
        co_return;
    remote->subscribing = true;
    const QJsonObject body7 = QJsonObject{
        {QString::fromUtf8("janus"), QString::fromUtf8("attach")}, {QString::fromUtf8("plugin"), QString::fromUtf8("janus.plugin.videoroom")}};
    const std::optional<QJsonObject> attached = co_await request(body7);
    // The participant may have left during the wait. dropRemote() has then removed the key, and
    // nothing more may be built for them.
    if (!*alive || !attached || !m_remotes.contains(feed))
        co_return;
    remote->handle = qint64(attached->value(QString::fromUtf8("data")).toObject().value(QString::fromUtf8("id")).toDouble());
    // The private id links this subscription to the client's own entry in the room.
    const QJsonObject body8 = QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("message")},
                    {QString::fromUtf8("handle_id"), remote->handle},
                    {QString::fromUtf8("body"), QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("join")},
                                                            {QString::fromUtf8("ptype"), QString::fromUtf8("subscriber")},
                                                            {QString::fromUtf8("room"), m_room},
                                                            {QString::fromUtf8("private_id"), m_privateId.toLongLong()},
                                                            {QString::fromUtf8("streams"), QJsonArray{QJsonObject{{QString::fromUtf8("feed"), remote->feedId}}}}}}};
    // Here the roles are the reverse of publish(): the event after the ack carries the room's
    // offer.
    const std::optional<QJsonObject> joined = co_await request(body8,
        true);
    if (!*alive || !joined || !m_remotes.contains(feed) || !m_gst)
        co_return;
    const QJsonObject jsep = joined->value(QString::fromUtf8("jsep")).toObject();
    if (jsep.value(QString::fromUtf8("type")).toString() != QString::fromUtf8("offer")) {
        Log::warn(kTag, QString::fromUtf8("Sin oferta de la sala para ") + remote->display);
        co_return;
    }
    GstElement *webrtc = gst_element_factory_make("webrtcbin", nullptr);
    // A conversation wants its sound soon: a short jitter buffer (webrtcbin's own is 200 ms).
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", guint(jitterLatencyMs), nullptr);
    remote->webrtc = webrtc;
    if (m_settings.loopbackIceOnly)
        restrictToLoopback(webrtc);
    auto *padHop = new PadHop{m_gst->pipeline, m_gst->mixer, remote, m_options.framesSealed, m_options.frameKey, m_openFailureReported};
    // Connected before the offer is applied below: applying it can add pads, and one added earlier
    // would stay unlinked.
    g_signal_connect_data(webrtc, "pad-added", G_CALLBACK(onIncomingStream), padHop,
                          [](gpointer p, GClosure *) { delete static_cast<PadHop *>(p); }, GConnectFlags(0));
    // Copied so that a queued candidate can be sent without looking the participant up again.
    const qint64 handle = remote->handle;
    auto *candidates = new CandidateHop{this, [this, handle](int mline, QString c) { sendTrickle(handle, mline, c); }};
    g_signal_connect_data(webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), candidates,
                          [](gpointer p, GClosure *) { delete static_cast<CandidateHop *>(p); }, GConnectFlags(0));
    // The bin takes ownership of the element here, and remote->webrtc is only a pointer to it. The
    // element must be in the pipeline's state before it is given the offer.
    gst_bin_add(GST_BIN(m_gst->pipeline), webrtc);
    gst_element_sync_state_with_parent(webrtc);
    if (GstWebRTCSessionDescription *offer = descriptionFrom(keptCandidates(jsep.value(QString::fromUtf8("sdp")).toString()), GST_WEBRTC_SDP_TYPE_OFFER)) {
        g_signal_emit_by_name(webrtc, "set-remote-description", offer, nullptr);
        gst_webrtc_session_description_free(offer);
    }
    // Shared with the promise's callback for the same reason as in publish(): the timer may end
    // the wait first.
    auto answerGate = std::make_shared<CallGate>();
    auto answerSdp = std::make_shared<QString>();
    auto *hop = new PromiseHop{this, [answerGate, answerSdp, webrtc](GstPromise *promise) {
        const GstStructure *reply = gst_promise_get_reply(promise);
        GstWebRTCSessionDescription *answer = nullptr;
        if (reply)
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
        if (answer) {
            // Gathering for this subscription starts here; its candidates go out under the handle
            // captured above.
            g_signal_emit_by_name(webrtc, "set-local-description", answer, nullptr);
            *answerSdp = sdpText(answer);
            gst_webrtc_session_description_free(answer);
        }
        answerGate->settle();
    }};
    g_signal_emit_by_name(webrtc, "create-answer", nullptr, gst_promise_new_with_change_func(onPromise, hop, nullptr));
    QTimer::singleShot(m_options.subscribeTimeoutMs, answerGate.get(), [g = answerGate.get()] { g->settle(); });
    co_await CallGate::wait(answerGate);
    if (!*alive || answerSdp->isEmpty())
        co_return;
    // The room holds the media back until it gets "start" with the answer.
    const QJsonObject body9 = QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("message")},
                                 {QString::fromUtf8("handle_id"), handle},
                                 {QString::fromUtf8("body"), QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("start")},
                                                                         {QString::fromUtf8("room"), m_room}}},
                                 {QString::fromUtf8("jsep"), QJsonObject{{QString::fromUtf8("type"), QString::fromUtf8("answer")},
                                                                         {QString::fromUtf8("sdp"), *answerSdp}}}};
    co_await request(body9,
                     true);
    if (*alive)
        Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::trackSubscribed, remote->display});
}

// Sorts each message from the server: a known transaction goes to the request() waiting for it,
// the rest by kind. A reply that comes after its timeout has no entry any more and is treated like
// any other message.
void WebRtcRoomClient::onMessage(const QString &text)
{
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString kind = o.value(QString::fromUtf8("janus")).toString();
    const QString transaction = o.value(QString::fromUtf8("transaction")).toString();
    if (!transaction.isEmpty() && m_pending.contains(transaction)) {
        // value() returns a copy of the handler, which stays whole even if settling the gate
        // resumes request() and the entry is removed during the call.
        m_pending.value(transaction)(o);
        return;
    }
    // The handle the message is about: the own publication or one of the subscriptions.
    const qint64 sender = qint64(o.value(QString::fromUtf8("sender")).toDouble());
    if (kind == QString::fromUtf8("event")) {
        onEvent(sender, o.value(QString::fromUtf8("plugindata")).toObject().value(QString::fromUtf8("data")).toObject(),
                o.value(QString::fromUtf8("jsep")).toObject());
    } else if (kind == QString::fromUtf8("trickle")) {
        const QJsonObject c = o.value(QString::fromUtf8("candidate")).toObject();
        // "completed" only marks the end of the list and holds no candidate to add.
        if (c.value(QString::fromUtf8("completed")).toBool() || !m_gst)
            return;
        // A candidate belongs to the connection of the handle it came for. If no webrtcbin goes
        // with that handle the target stays null and the candidate is ignored.
        GstElement *target = sender == m_publisherHandle ? m_gst->publisher : nullptr;
        for (const auto &r : std::as_const(m_remotes))
            if (r->handle == sender)
                target = r->webrtc;
        const QString candidate = c.value(QString::fromUtf8("candidate")).toString();
        // The same filter as in keptCandidates(), for candidates that arrive after the
        // description.
        if (m_settings.loopbackIceOnly && !isLoopbackCandidate(candidate))
            return;
        if (target)
            g_signal_emit_by_name(target, "add-ice-candidate", guint(c.value(QString::fromUtf8("sdpMLineIndex")).toInt()),
                                  c.value(QString::fromUtf8("candidate")).toString().toUtf8().constData());
    } else if (kind == QString::fromUtf8("hangup") && sender == m_publisherHandle) {
        // Losing the own publication's connection counts as the end of the room; a hangup on a
        // subscription's handle does not get here.
        roomGone();
    }
}

// Handles news about the room, which reaches the publisher handle; events on subscription handles
// are left out. One message may carry several of these parts, so they are tested one after
// another.
void WebRtcRoomClient::onEvent(qint64 handle, const QJsonObject &data, const QJsonObject &)
{
    if (handle != m_publisherHandle)
        return;
    if (data.value(QString::fromUtf8("videoroom")).toString() == QString::fromUtf8("destroyed")) {
        roomGone();
        return;
    }
    if (data.contains(QString::fromUtf8("publishers")))
        addPublishers(data.value(QString::fromUtf8("publishers")).toArray());
    // Everyone's microphone switch reaches the others as the room's mute of that stream.
    if (data.contains(QString::fromUtf8("moderation"))) {
        // Null for this client's own feed and for people not known here, so those messages change
        // nothing.
        const std::shared_ptr<Remote> remote = m_remotes.value(feedKey(data.value(QString::fromUtf8("id"))));
        const QString mid = data.value(QString::fromUtf8("mid")).toString();
        if (remote && (mid == remote->audioMid || remote->audioMid.isEmpty())) {
            const bool muted = data.value(QString::fromUtf8("moderation")).toString() == QString::fromUtf8("muted");
            // Only a change is announced, so a repeated mute message gives no second event.
            if (muted != remote->audioMuted) {
                remote->audioMuted = muted;
                Q_EMIT roomEvent(MediaRoomEvent{muted ? MediaRoomEvent::Kind::trackMuted : MediaRoomEvent::Kind::trackUnmuted,
                                                remote->display});
            }
        }
    }
    // Both may arrive for the same person, and the second finds nothing to drop. About the client
    // itself Janus sends the text "ok" in place of an id, which matches no participant either.
    for (const char *key : {"unpublished", "leaving"}) {
        const QString feed = feedKey(data.value(QString::fromUtf8(key)));
        if (!feed.isEmpty())
            dropRemote(feed);
    }
}

void WebRtcRoomClient::dropRemote(const QString &feed)
{
    // Taken out first, so that a subscribe() still waiting for this participant sees the key gone
    // and stops.
    std::shared_ptr<Remote> remote = m_remotes.take(feed);
    m_order.removeAll(feed);
    if (!remote)
        return;
    if (remote->webrtc && m_gst) {
        // GStreamer requires an element to be in NULL before it is disposed of, and removing it
        // from the bin may drop the last reference.
        gst_element_set_state(remote->webrtc, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_gst->pipeline), remote->webrtc);
    }
    if (remote->handle)
        request(QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("detach")}, {QString::fromUtf8("handle_id"), remote->handle}});
    // Emitted after the removal, so a listener that asks remoteParticipants() no longer finds this
    // one.
    Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::participantLeft, remote->display});
}

// A destroyed room, a hangup and a closed socket can follow one another; the state check lets only
// the first announce the end. The pipeline stays up until disconnect() or the destructor.
void WebRtcRoomClient::roomGone()
{
    if (m_state == State::disconnected)
        return;
    m_state = State::disconnected;
    if (m_keepAlive)
        m_keepAlive->stop();
    Q_EMIT roomEvent(MediaRoomEvent{MediaRoomEvent::Kind::roomEnded, QString()});
}

// Leaves the room and ends the session if the socket still allows it, then takes the local side
// down in any case. A server that does not answer costs up to two signalling timeouts. Without a
// session the messages are skipped, which also suits a connect() that failed early.
QCoro::Task<> WebRtcRoomClient::disconnect()
{
    std::shared_ptr<bool> alive = m_alive;
    if (m_keepAlive)
        m_keepAlive->stop();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_session) {
        if (m_publisherHandle) {
            const QJsonObject body10 = QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("message")},
                                         {QString::fromUtf8("handle_id"), m_publisherHandle},
                                         {QString::fromUtf8("body"), QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("leave")}}}};
            co_await request(body10);
        }
        if (!*alive)
            co_return;
        const QJsonObject body11 = QJsonObject{{QString::fromUtf8("janus"), QString::fromUtf8("destroy")}};
        co_await request(body11);
        if (!*alive)
            co_return;
    }
    // Set before the socket is closed, so the handler from connect() does not take the closing for
    // the end of the room.
    m_state = State::disconnected;
    // Going to NULL stops the streaming threads. It must come before the remotes are cleared,
    // because the picture callbacks write into them through bare pointers.
    if (m_gst && m_gst->pipeline) {
        gst_element_set_state(m_gst->pipeline, GST_STATE_NULL);
        gst_object_unref(m_gst->pipeline);
        // Nulled so that the destructor does not release it again and a late subscribe() or
        // latency call sees that it is gone.
        m_gst->pipeline = nullptr;
    }
    m_remotes.clear();
    m_order.clear();
    if (m_socket)
        m_socket->close();
}

// Empty unless connected. The microphone counts as published throughout, because publish() offers
// it even while its valve is closed; closed shows as muted, whereas a camera switched off shows as
// not published.
std::optional<MediaParticipant> WebRtcRoomClient::localParticipant() const
{
    if (m_state != State::connected)
        return std::nullopt;
    MediaParticipant p;
    p.identity = m_identity;
    p.microphonePublished = true;
    p.microphoneMuted = !m_microphone;
    p.videoPublished = m_camera;
    p.videoTrackCount = m_camera ? 1 : 0;
    return p;
}

// Goes through m_order to list people in the order they were added. The values are what the room
// announced, whether or not the subscription has brought any media yet.
QList<MediaParticipant> WebRtcRoomClient::remoteParticipants() const
{
    QList<MediaParticipant> out;
    for (const QString &feed : m_order) {
        const std::shared_ptr<Remote> r = m_remotes.value(feed);
        if (!r)
            continue;
        MediaParticipant p;
        p.identity = r->display;
        p.microphonePublished = r->audio;
        p.microphoneMuted = r->audioMuted;
        p.videoPublished = r->video;
        p.videoTrackCount = r->video ? 1 : 0;
        out << p;
    }
    return out;
}

// Opens or closes the local valve first, then tells the room, so that muting works at once and
// without the server. True means the local switch was made; a refusal by the room is only logged.
QCoro::Task<bool> WebRtcRoomClient::setMicrophoneEnabled(bool on)
{
    if (!m_gst || !m_gst->micValve)
        co_return false;
    g_object_set(m_gst->micValve, "drop", on ? FALSE : TRUE, nullptr);
    m_microphone = on;
    // The others learn of it from the room; the valve keeps the sound here either way.
    if (feedKey(m_ownFeedId).isEmpty() || m_ownAudioMid.isEmpty()) {
        Log::warn(kTag, QString::fromUtf8("La sala no anunció el micrófono: sin participante propio"));
    } else {
        // Asks the room to mute the own audio stream, named by the participant's id and the
        // section's mid. The others receive it as the "moderation" event handled in onEvent().
        const QJsonObject body = QJsonObject{
            {QString::fromUtf8("janus"), QString::fromUtf8("message")},
            {QString::fromUtf8("handle_id"), m_publisherHandle},
            {QString::fromUtf8("body"), QJsonObject{{QString::fromUtf8("request"), QString::fromUtf8("moderate")},
                                                    {QString::fromUtf8("room"), m_room},
                                                    {QString::fromUtf8("id"), m_ownFeedId},
                                                    {QString::fromUtf8("mid"), m_ownAudioMid},
                                                    {QString::fromUtf8("mute"), !on}}}};
        const std::optional<QJsonObject> answer = co_await request(body);
        const QJsonObject data = answer ? answer->value(QString::fromUtf8("plugindata")).toObject().value(QString::fromUtf8("data")).toObject()
                                        : QJsonObject();
        if (data.value(QString::fromUtf8("videoroom")).toString() != QString::fromUtf8("success"))
            Log::warn(kTag, QString::fromUtf8("La sala no anunció el micrófono: ") + data.value(QString::fromUtf8("error")).toString());
    }
    co_return true;
}

// Switches the sent picture and the own tile together. The camera source keeps running behind the
// closed valves, and the room is sent no message about it.
QCoro::Task<bool> WebRtcRoomClient::setCameraEnabled(bool on)
{
    if (!m_gst || !m_gst->cameraValve)
        co_return false;
    g_object_set(m_gst->cameraValve, "drop", on ? FALSE : TRUE, nullptr);
    if (m_gst->ownValve)
        g_object_set(m_gst->ownValve, "drop", on ? FALSE : TRUE, nullptr);
    m_camera = on;
    co_return true;
}

// Names need not be unique, so every participant with this one gets the sink. A null sink stops
// the display, while onFrame() goes on counting pictures.
void WebRtcRoomClient::setVideoSink(const QString &identity, QVideoSink *sink)
{
    if (identity == m_identity)
        m_self->setSink(sink);
    for (const auto &r : std::as_const(m_remotes))
        if (r->display == identity)
            r->setSink(sink);
}

// Counts decoded pictures, with or without a sink; for the own identity, pictures of the camera
// before encoding. An unknown name gives 0, and of several with the same name only one is asked.
int WebRtcRoomClient::framesReceived(const QString &identity) const
{
    if (identity == m_identity)
        return m_self->frames.load();
    for (const auto &r : std::as_const(m_remotes))
        if (r->display == identity)
            return r->frames.load();
    return 0;
}

// Counts packets before opening and decoding. If this grows while framesReceived() stands still,
// video arrives but does not become pictures. The own tile receives no packets, so it is not
// looked at.
int WebRtcRoomClient::videoPacketsReceived(const QString &identity) const
{
    for (const auto &r : std::as_const(m_remotes))
        if (r->display == identity)
            return r->videoPackets.load();
    return 0;
}

// What the room announced when the participant was added; it is not updated by later events.
bool WebRtcRoomClient::remoteSendsLayers(const QString &identity) const
{
    for (const auto &r : std::as_const(m_remotes))
        if (r->display == identity)
            return r->layered;
    return false;
}

// An invalid size means an unknown name or a participant without a decoded picture so far. With
// layers the size shows which encoding arrives: half the width and height for "l".
QSize WebRtcRoomClient::lastFrameSize(const QString &identity) const
{
    if (identity == m_identity)
        return m_self->lastFrameSize();
    for (const auto &r : std::as_const(m_remotes))
        if (r->display == identity)
            return r->lastFrameSize();
    return {};
}
