// Parsing and dispatch of incoming IRC lines over a realistic corpus of one
// million tagged lines, generated in memory with a fixed seed. Channel traffic
// comes from the channels' members, as a server relays it; the corpus opens
// with the NAMES replies of the starting crowds.
//
//   irc_parse_bench --benchmark_filter=Parse     parse only (lines/s = items_per_second)
//   irc_parse_bench --benchmark_filter=Dispatch  parse plus dispatch into a session

#include "core/Clock.h"
#include "core/Config.h"
#include "core/Log.h"
#include "irc/IRCService.h"
#include "irc/IrcMessage.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QString>
#include <QStringView>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Times the parser on bytes, the parser on decoded text, and a full session, all over the same
// million generated lines. Generator simulates channels whose members come and go, and writes one
// line per call from that state. corpus() runs it once and packs the result into flat buffers with
// offset tables, so the timed loops read views with no allocation per line of their own, except
// for the QString the session is given. The generator's calls must keep their order, because each
// random draw shifts all later ones. setCounters reports the three benchmarks in the same units.
constexpr int kLines = 1'000'000;
constexpr int kChannels = 24;
constexpr int kNicks = 600;
const char *const kOwnNick = "yo";

// All lines in one buffer (no CR LF), with their offsets.
struct Corpus {
    QByteArray bytes;
    std::vector<qsizetype> starts; // kLines + 1 entries
    QString text;                  // the same lines decoded
    std::vector<qsizetype> textStarts;
    std::vector<qint64> wallMs;    // per line: the traffic's time since the start, as its time tags say

    // Correct only once the closing offset is in place. corpus() adds that before it first calls
    // this.
    qsizetype size() const { return qsizetype(starts.size()) - 1; }
    // A view into `bytes`, valid while the corpus lives. i must be from 0 to size() - 1.
    QByteArrayView line(qsizetype i) const { return QByteArrayView(bytes).sliced(starts[i], starts[i + 1] - starts[i]); }
    QStringView textLine(qsizetype i) const { return QStringView(text).sliced(textStarts[i], textStarts[i + 1] - textStarts[i]); }
};

// Makes traffic that agrees with its own membership tables, which only enter() and leave() change.
// It draws with % straight from mt19937, whose sequence the C++ standard fixes, where the standard
// distributions may differ between libraries.
class Generator {
public:
    Generator()
        : m_rng(20260101)
    {
        static const char *const syllables[] = {"ma", "ri", "so", "le", "to", "na", "ju", "an", "pe", "dro", "lu", "cia",
                                                "ka", "xo", "el", "vi", "ra", "mon", "sa", "bel"};
        for (int i = 0; i < kNicks; ++i) {
            QByteArray nick;
            // Two or three syllables, in one case of three a number below 100, and then the index.
            const int parts = 2 + int(m_rng() % 2);
            for (int p = 0; p < parts; ++p)
                nick += syllables[m_rng() % std::size(syllables)];
            if (m_rng() % 3 == 0)
                nick += QByteArray::number(int(m_rng() % 100));
            nick += QByteArray::number(i); // unique
            m_nicks.push_back(nick);
            // The full source of a line, with the user part cut to eight characters: marisole12
            // gives marisole12!~marisole@cloak-, then a hexadecimal number and the domain.
            m_prefixes.push_back(nick + "!~" + nick.left(8) + "@cloak-" + QByteArray::number(int(m_rng() % 0xFFFF), 16)
                                 + ".parlavox.net");
        }
        for (int i = 0; i < kChannels; ++i)
            m_channels.push_back(i == 0 ? QByteArray("#parlavox") : "#canal-" + QByteArray::number(i));
        // Servers relay a channel's traffic from its members: every channel
        // starts with a crowd, and joins, parts and quits move people around.
        m_members.resize(kChannels);
        m_inChannel.assign(size_t(kChannels), std::vector<bool>(size_t(kNicks), false));
        m_channelsOf.assign(size_t(kNicks), 0);
        for (int c = 0; c < kChannels; ++c) {
            // The number of draws, not of members, since enter() ignores a nick drawn twice. In
            // the first channel 300 draws from 600 nicks leave about 236 people.
            const int crowd = c == 0 ? 300 : 40 + int(m_rng() % 120);
            for (int k = 0; k < crowd; ++k)
                enter(size_t(c), m_rng() % size_t(kNicks));
        }
    }

    const std::vector<QByteArray> &channels() const { return m_channels; }
    qint64 elapsedMs() const { return m_ms; }

    // The NAMES replies (40 nicks a line) that show the starting crowds.
    void initialNames(std::vector<QByteArray> &out)
    {
        // Four of the nine entries are empty, so about 44% of the nicks show no role. The role is
        // drawn afresh each time and not remembered.
        static const char *const roles[] = {"", "", "", "", "+", "@", "%", "~", "&"};
        for (size_t c = 0; c < m_channels.size(); ++c) {
            const std::vector<size_t> &members = m_members[c];
            // A channel of 95 members gives three lines, of 40, 40 and 15 nicks. An empty one
            // would give only its 366.
            for (size_t at = 0; at < members.size(); at += 40) {
                QByteArray line = ":irc.parlavox.net 353 " + QByteArray(kOwnNick) + " = " + m_channels[c] + " :";
                for (size_t k = at; k < members.size() && k < at + 40; ++k) {
                    if (k > at)
                        line += ' ';
                    line += roles[m_rng() % std::size(roles)];
                    line += m_nicks[members[k]];
                }
                out.push_back(line);
            }
            out.push_back(":irc.parlavox.net 366 " + QByteArray(kOwnNick) + " " + m_channels[c] + " :End of /NAMES list.");
        }
    }

    void line(QByteArray &out)
    {
        // The limits are cumulative, so each share is the step from the one before: 48% PRIVMSG,
        // 10% TAGMSG, 12% NOTICE, 8% JOIN, 8% PART, 5% QUIT, 6% MODE and 3% NAMES. The line is
        // appended to `out`, which the caller must clear.
        const unsigned roll = m_rng() % 100;
        if (roll < 48)
            privmsg(out);
        else if (roll < 58)
            tagmsg(out);
        else if (roll < 70)
            notice(out);
        else if (roll < 78)
            join(out);
        else if (roll < 86)
            part(out);
        else if (roll < 91)
            quit(out);
        else if (roll < 97)
            mode(out);
        else
            names(out);
    }

private:
    // Does nothing for a nick already inside, which keeps each nick at most once in a channel's
    // member list.
    void enter(size_t c, size_t n)
    {
        if (m_inChannel[c][n])
            return;
        m_inChannel[c][n] = true;
        m_members[c].push_back(n);
        ++m_channelsOf[n];
    }
    void leave(size_t c, size_t n)
    {
        if (!m_inChannel[c][n])
            return;
        m_inChannel[c][n] = false;
        std::vector<size_t> &members = m_members[c];
        for (size_t &m : members) {
            if (m == n) {
                // Fills the gap with the last member, so nothing has to be shifted but order is
                // lost: removing 9 from {4, 9, 2, 7} leaves {4, 7, 2}. The loop must stop here,
                // because pop_back ends the validity of its end iterator.
                m = members.back();
                members.pop_back();
                break;
            }
        }
        --m_channelsOf[n];
    }
    size_t channelIndex()
    {
        // Never empty: a channel short of people gets a join instead.
        return m_rng() % m_channels.size();
    }
    size_t memberOf(size_t c)
    {
        const std::vector<size_t> &members = m_members[c];
        // Parts and quits can drain a channel. A random nick is then entered directly, with no
        // JOIN line written, so that the remainder below is never taken by zero.
        if (members.empty()) {
            const size_t n = m_rng() % m_nicks.size();
            enter(c, n);
            return n;
        }
        return members[m_rng() % members.size()];
    }
    const QByteArray &prefixOf(size_t i) { return m_prefixes[i]; }

    // Every line opens its tags with the server time, a little later each time.
    void timeTag(QByteArray &out)
    {
        out += "@time=";
        // Adds 1 to 900 ms, so time strictly rises. A million lines span less than 10.5 days, and
        // the day below never reaches its wrap at 28.
        m_ms += 1 + m_rng() % 900;
        const qint64 s = m_ms / 1000;
        char buf[40];
        std::snprintf(buf, sizeof buf, "2026-01-%02d:%02d:%02d:%02d.%03dZ", int(1 + (s / 86400) % 28), int((s / 3600) % 24),
                      int((s / 60) % 60), int(s % 60), int(m_ms % 1000));
        // The format writes a colon after the day, at index 10, and this turns it into the T of
        // the timestamp. With m_ms at 90,061,005 the result is 2026-01-02T01:01:01.005Z.
        buf[10] = 'T';
        out += buf;
    }
    void msgid(QByteArray &out)
    {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        // Twenty draws from 62 characters. The - 1 leaves out the terminating zero of the array,
        // which would otherwise end up in some ids.
        for (int i = 0; i < 20; ++i)
            out += alphabet[m_rng() % (sizeof alphabet - 1)];
    }
    void words(QByteArray &out, int count)
    {
        // Mixes accents, emoji of several bytes and words with colons, so that decoding has work
        // to do and the parser meets colons inside the trailing parameter.
        static const char *const pool[] = {
            "hola", "qué", "tal", "¿alguien", "sabe", "cómo", "va", "esto?", "jajaja", "sí", "no", "vale", "mañana",
            "la", "el", "de", "que", "en", "un", "por", "con", "para", "una", "canción", "radio", "está", "muy", "bien",
            "😂", "👍", ":)", "xD", "https://parlavox.net/foto/a1b2:c3", "12:30", "niño", "año", "buenas", "noches",
        };
        for (int i = 0; i < count; ++i) {
            if (i)
                out += ' ';
            out += pool[m_rng() % std::size(pool)];
        }
    }
    void privmsg(QByteArray &out)
    {
        // The sender is drawn from the channel's members, so the session is not handed messages
        // from strangers.
        const size_t c = channelIndex();
        const size_t w = memberOf(c);
        timeTag(out);
        out += ";msgid=";
        msgid(out);
        out += ";account=";
        out += m_nicks[w];
        // One message in eight is a reply. The id it answers is a fresh random one, not taken from
        // an earlier line.
        if (m_rng() % 8 == 0) {
            out += ";+draft/reply=";
            msgid(out);
        }
        out += " :" + prefixOf(w) + " PRIVMSG " + m_channels[c] + " :";
        words(out, 3 + int(m_rng() % 18));
    }
    void tagmsg(QByteArray &out)
    {
        const size_t c = channelIndex();
        const size_t w = memberOf(c);
        timeTag(out);
        out += ";msgid=";
        msgid(out);
        // Half are typing notices, split evenly between active and done, and half are reactions.
        if (m_rng() % 2) {
            out += m_rng() % 2 ? ";+typing=active" : ";+typing=done";
        } else {
            // The value is escaped as message tags require: \s stands for a space and \: for a
            // semicolon, so the parser has to unescape it to " jaja;ok".
            out += ";+draft/react=\\sjaja\\:ok;+draft/reply=";
            msgid(out);
        }
        out += " :" + prefixOf(w) + " TAGMSG " + m_channels[c];
    }
    void notice(QByteArray &out)
    {
        timeTag(out);
        const size_t c = channelIndex();
        // The literal is split after \x03 because a hexadecimal escape takes every hex digit that
        // follows, and the 4 of the colour would become part of it.
        out += " :" + prefixOf(memberOf(c)) + " NOTICE " + m_channels[c] + " :\x03" "4,1Aviso\x0F \x02importante\x02: ";
        words(out, 4 + int(m_rng() % 8));
        out += " \x03" "12" "fin\x03";
    }
    void join(QByteArray &out)
    {
        const size_t c = channelIndex();
        size_t w = m_rng() % m_nicks.size();
        // Up to eight new draws to find someone outside the channel. If all fail, enter() changes
        // nothing and the line is a JOIN from a nick already there.
        for (int tries = 0; tries < 8 && m_inChannel[c][w]; ++tries)
            w = m_rng() % m_nicks.size();
        enter(c, w);
        timeTag(out);
        out += ";account=" + m_nicks[w] + " :" + prefixOf(w) + " JOIN " + m_channels[c] + " " + m_nicks[w]
            + " :Nombre real de " + m_nicks[w];
    }
    void part(QByteArray &out)
    {
        const size_t c = channelIndex();
        const size_t w = memberOf(c);
        // The nick is removed from the tables here, so later lines in this channel do not come
        // from it until it enters again.
        leave(c, w);
        timeTag(out);
        out += " :" + prefixOf(w) + " PART " + m_channels[c] + " :me voy: hasta luego";
    }
    void quit(QByteArray &out)
    {
        const size_t w = memberOf(channelIndex());
        // One QUIT covers all channels, so the nick is taken out of each. leave() ignores those it
        // was not in.
        for (size_t c = 0; c < m_channels.size(); ++c)
            leave(c, w);
        timeTag(out);
        out += " :" + prefixOf(w) + " QUIT :Quit: Conexión cerrada";
    }
    void mode(QByteArray &out)
    {
        static const char *const modes[] = {"+o", "-o", "+v", "-v", "+h", "+ov", "+b"};
        const char *m = modes[m_rng() % std::size(modes)];
        const size_t c = channelIndex();
        timeTag(out);
        out += " :ChanServ!service@services.parlavox.net MODE " + m_channels[c] + " " + m + " " + m_nicks[memberOf(c)];
        // Only +ov has a v in third place, and it needs a second nick. For the two-character modes
        // this reads the terminating zero. The draws are independent, so both nicks may be the
        // same.
        if (m[2] == 'v')
            out += " " + m_nicks[memberOf(c)];
        // Turns the nick just written into a ban mask, as in nick!*@*.
        if (m[1] == 'b')
            out += "!*@*";
    }
    void names(QByteArray &out)
    {
        static const char *const roles[] = {"", "", "", "", "+", "@", "%", "~", "&"};
        // A NAMES refresh of one channel: 40 of its members.
        const size_t c = channelIndex();
        out += ":irc.parlavox.net 353 " + QByteArray(kOwnNick) + " = " + m_channels[c] + " :";
        // Forty independent draws, so a nick can appear more than once, and in a small channel
        // must. This line carries no time tag and does not advance the clock.
        for (int i = 0; i < 40; ++i) {
            if (i)
                out += ' ';
            out += roles[m_rng() % std::size(roles)];
            out += m_nicks[memberOf(c)];
        }
    }

    std::mt19937 m_rng;
    qint64 m_ms = 0;
    std::vector<QByteArray> m_nicks;
    std::vector<QByteArray> m_prefixes;
    std::vector<QByteArray> m_channels;
    std::vector<std::vector<size_t>> m_members;     // per channel
    std::vector<std::vector<bool>> m_inChannel;     // [channel][nick]
    std::vector<int> m_channelsOf;                  // per nick
};

const Corpus &corpus()
{
    // Built on the first call and then shared by every benchmark. main passes a callback that
    // makes this call.
    static const Corpus c = [] {
        Corpus out;
        Generator gen;
        // Room for 160 bytes a line, 160 MB in all, so the buffer is not copied again and again as
        // it grows.
        out.bytes.reserve(qsizetype(kLines) * 160);
        out.starts.reserve(kLines + 1);
        QByteArray line;
        std::vector<QByteArray> names;
        // Must come before the first line(): it shows the crowds as they stand before anyone
        // moves, and its draws for roles come first in the sequence.
        gen.initialNames(names);
        for (const QByteArray &n : names) {
            out.starts.push_back(out.bytes.size());
            // The opening NAMES lines carry no time tag and belong to the start of the traffic.
            out.wallMs.push_back(0);
            out.bytes += n;
        }
        for (int i = int(names.size()); i < kLines; ++i) {
            line.clear();
            gen.line(line);
            out.starts.push_back(out.bytes.size());
            out.wallMs.push_back(gen.elapsedMs());
            out.bytes += line;
            // A NAMES burst ends with its 366, as a server sends it.
            if (line.contains(" 353 ") && i + 1 < kLines) {
                // Takes the word after " = ": from "353 yo = #canal-3 :" it gets #canal-3, so that
                // the 366 names the same channel.
                const qsizetype channelAt = line.indexOf(" = ") + 3;
                const QByteArray channel = line.mid(channelAt, line.indexOf(' ', channelAt) - channelAt);
                out.starts.push_back(out.bytes.size());
                out.wallMs.push_back(gen.elapsedMs());
                out.bytes += ":irc.parlavox.net 366 " + QByteArray(kOwnNick) + " " + channel + " :End of /NAMES list.";
                // The 366 counts as a line of its own. With the check on i + 1 above, this keeps
                // the total at exactly kLines even when a NAMES line falls at the end.
                ++i;
            }
        }
        // The closing offset, which gives the last line its end and makes size() right for the
        // loop below.
        out.starts.push_back(out.bytes.size());
        // Enough for certain, since UTF-8 never decodes to more UTF-16 units than it has bytes: an
        // emoji of four bytes becomes two units.
        out.text.reserve(out.bytes.size());
        out.textStarts.reserve(out.starts.size());
        for (qsizetype i = 0; i < out.size(); ++i) {
            out.textStarts.push_back(out.text.size());
            out.text += QString::fromUtf8(out.line(i));
        }
        out.textStarts.push_back(out.text.size());
        return out;
    }();
    return c;
}

// Takes the amounts of one pass and multiplies them by the iterations. The callers all pass the
// UTF-8 size, so bytes per second can be compared between the byte and text runs.
void setCounters(benchmark::State &state, qsizetype lines, qsizetype bytes)
{
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["lines"] = double(lines);
}

// Raw bytes, as they leave the socket's framer.
void BM_ParseBytes(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        for (qsizetype i = 0; i < c.size(); ++i) {
            const QByteArrayView line = c.line(i);
            auto message = parseIrcBytes(line.data(), line.size());
            benchmark::DoNotOptimize(message);
        }
    }
    setCounters(state, c.size(), c.bytes.size());
}
// At a million lines a pass, the target of 2 million per second means 0.5 s per iteration.
BENCHMARK(BM_ParseBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Decoded text, as the session receives it.
void BM_ParseText(benchmark::State &state)
{
    const Corpus &c = corpus();
    for (auto _ : state) {
        for (qsizetype i = 0; i < c.size(); ++i) {
            auto message = parseIrcLine(c.textLine(i));
            benchmark::DoNotOptimize(message);
        }
    }
    setCounters(state, c.size(), c.bytes.size());
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Parse plus dispatch into a registered session that has joined every
// channel of the corpus: user lists, roles, buffers and listeners all run.
void BM_ParseAndDispatch(benchmark::State &state)
{
    const Corpus &c = corpus();
    // One session serves all iterations, so later passes run with the members and messages that
    // earlier ones left.
    VirtualClock clock;
    Config config;
    auto service = std::make_unique<IRCService>(clock, config);
    qsizetype sent = 0;
    service->startSessionWithoutSocket(QString::fromLatin1(kOwnNick), [&sent](const QString &) {
        ++sent;
        return true;
    });
    qsizetype received = 0;
    QObject::connect(service.get(), &IRCService::messageReceived, service.get(), [&received](const ChatMessage &) { ++received; });
    service->processIncoming(QStringLiteral(":irc.parlavox.net 001 yo :Bienvenido"));
    // Declares the five role prefixes that the generated NAMES lines use, so the session can tell
    // them from the nick.
    service->processIncoming(QStringLiteral(":irc.parlavox.net 005 yo PREFIX=(qaohv)~&@%+ CHANMODES=beI,k,l,imnpst :are supported"));
    // Used only for its channel names, which do not depend on the random draws and so match those
    // of the corpus.
    Generator gen;
    for (const QByteArray &channel : gen.channels())
        service->processIncoming(QStringLiteral(":yo!~yo@cloak.parlavox.net JOIN ") + QString::fromLatin1(channel));

    // The local clock keeps pace with the traffic's time tags, as in a live
    // session, so local times are not all taken far from "now".
    const qint64 startMs = clock.nowMs();
    for (auto _ : state) {
        for (qsizetype i = 0; i < c.size(); ++i) {
            // Offsets count from the start of the traffic, so each new pass sets the wall clock
            // back to startMs.
            clock.setWallTime(startMs + c.wallMs[size_t(i)]);
            // The session is given a QString, so each line is copied from the view, and that copy
            // is part of the measured time.
            service->processIncoming(c.textLine(i).toString());
        }
    }
    benchmark::DoNotOptimize(received);
    setCounters(state, c.size(), c.bytes.size());
    // Divided by the iterations to give the messages of one pass, as `received` adds up over all
    // of them.
    state.counters["messages"] = double(received) / double(state.iterations());
}
BENCHMARK(BM_ParseAndDispatch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The target each figure is judged against; the rest print "sin objetivo".
[[maybe_unused]] static const bool benchTargets = bench::targets({
    {"BM_ParseBytes", {bench::counterAtLeast("items_per_second", 2, "M líneas/s", 1e-6)}},
    {"BM_ParseText", {bench::counterAtLeast("items_per_second", 2, "M líneas/s", 1e-6)}},
    {"BM_ParseAndDispatch", {bench::counterAtLeast("items_per_second", 0.3, "M líneas/s", 1e-6)}},
});

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Comes before the run so that debug output is off while the lines are timed.
    Log::setDebugOutput(false);
    return runBenchmarks(argc, argv, [] { corpus(); }); // the corpus is built once, outside the timings
}
