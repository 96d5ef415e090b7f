#include "app/FontWarmup.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

namespace {

// Latin with Spanish marks, the symbols and emoji the screens draw, and the
// scripts nicks and messages often bring: each asks fontconfig for fallbacks.
const QString kSample = QStringLiteral(
    "Tertulia ÁÉÍÓÚÜÑáéíóúüñ¿¡ «»“”‘’–—…· 0123456789 #@%&*+=<>/\\|[](){} "
    "✔✓✕✖★☆♥♪⚙⚠⚡☰⋮⌘→←↑↓↩↪⟳ •◦▸▾ "
    "😀😂😍👍👎❤️🔥🎉🎧🎵🌐🔒🔔🔕📌📎📷🎤🎮📻💬✨🙂😢😮🤔👀🙏 "
    "Привет Γειά שלום مرحبا नमस्ते 你好 こんにちは 안녕");

void layOutAndDraw(QPainter &painter, const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(600);
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(0, 0));
}

void warm(const QFont &appFont)
{
    QImage image(640, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QList<QFont> fonts;
    for (int px : {11, 12, 13, 14, 16, 18, 22}) {
        QFont f = appFont;
        f.setPixelSize(px);
        fonts.append(f);
        f.setBold(true);
        fonts.append(f);
    }
    QFont emoji = appFont;
    emoji.setFamilies({QStringLiteral("Noto Color Emoji"), appFont.family()});
    emoji.setPixelSize(18);
    fonts.append(emoji);
    QFont mono(QStringLiteral("monospace"));
    mono.setPixelSize(13);
    fonts.append(mono);
    for (const QFont &f : std::as_const(fonts)) {
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        layOutAndDraw(painter, kSample, f);
    }
}

// What the chat screen writes in its own fonts: Latin with the Spanish marks,
// and the symbols and emoji of its bars, buttons, rows and empty states.
const QString kLatin = QStringLiteral(
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "ÁÉÍÓÚÜÑáéíóúüñ¿¡ºª«»·–—…‘’“”•");
const QString kSymbols = QStringLiteral(
    "💬🚫👤👥👁🔍☰⋮★☆⭐✕✔✓✨⚠⚙🛠🛡🔧⟳↩➤＋⋯📌📋📅🗑🕒🕘⏱🎉🎤🎧🎵🎶♪♫📻📡🔊🔇🔈🔉⏮⏹⏭⏸▶⏳"
    "👍❤😂😮😢🔥👏😍💃😴🤖🖥🎚♻⬇⏻◌📲🎯🗄⊘⤡📤⌘⇧↑↓←→⌫◉◐☺♞⚡📁🎨🕐🖼📹🔔👑💋🔒🔓🌐📺🎙▴‹🧹🗳🪐🔁✅❌🔴🏆"
    "♂♀⚧🙂🪪✏🖊");
// The glyph icons of the composer's tools: drawn at twice the size, bold.
const QString kToolGlyphs = QStringLiteral("B◐☺GIF♞🎤⚡🖼📹⌫◉👤♫🔔💬");

struct WarmStep {
    QFont font;
    QString text;
    qreal scale = 1;
};

QList<WarmStep> warmSteps(const QFont &appFont)
{
    QStringList symbols;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kSymbols);
    for (qsizetype at = 0, next; (next = graphemes.toNextBoundary()) > 0; at = next)
        symbols.append(kSymbols.mid(at, next - at));
    QList<WarmStep> steps;
    auto add = [&](QFont font, const QStringList &parts, qreal scale = 1) {
        steps.append({font, kLatin, scale});
        // A few symbols a step: a colour emoji's first use decodes its picture.
        for (qsizetype i = 0; i < parts.size(); i += 4)
            steps.append({font, parts.mid(i, 4).join(QString()), scale});
    };
    auto sized = [&](int px, QFont::Weight weight) {
        QFont f = appFont;
        f.setPixelSize(px);
        f.setWeight(weight);
        return f;
    };
    // What the chat screen shows once it is up, and nothing more: each size
    // and weight is an engine with its fallback faces (about 17 MB of heap
    // when every size drew every symbol, and the sheets' and dialogs' sizes
    // too). Rows draw their emoji as pictures, so the symbols are warmed only
    // in the sizes the bars and buttons use most; the rest load on first use.
    // The plain app font first (most widgets), then the chat screen's sizes
    // by how often it uses them.
    add(appFont, symbols);
    for (int px : {13, 12, 14})
        add(sized(px, QFont::Normal), symbols);
    for (int px : {16, 18, 15, 11, 20, 17, 10})
        add(sized(px, QFont::Normal), {});
    for (int px : {12, 14})
        add(sized(px, QFont::Bold), symbols);
    for (int px : {16, 18, 11, 20, 13, 22, 15, 10, 9})
        add(sized(px, QFont::Bold), {});
    // The rows' titles: the app font in bold.
    QFont bold = appFont;
    bold.setBold(true);
    add(bold, symbols);
    // The empty states' big emoji.
    steps.append({sized(64, QFont::Normal), QStringLiteral("💬🚫"), 1});
    QStringList tools;
    QTextBoundaryFinder toolGraphemes(QTextBoundaryFinder::Grapheme, kToolGlyphs);
    for (qsizetype at = 0, next; (next = toolGraphemes.toNextBoundary()) > 0; at = next)
        tools.append(kToolGlyphs.mid(at, next - at));
    // The composer's tool row at its two usual icon sizes: glyphs only.
    for (int icon : {22, 20}) {
        for (QFont::Weight weight : {QFont::Bold, QFont::Normal}) {
            for (qsizetype i = 0; i < tools.size(); i += 4)
                steps.append({sized(int(icon * 0.9), weight), tools.mid(i, 4).join(QString()), 2});
            steps.append({sized(int(icon * 0.55), weight), kToolGlyphs, 2});
        }
    }
    return steps;
}

class IdleFontWarmup final : public QObject
{
public:
    IdleFontWarmup(const QFont &appFont, std::function<void()> then, QObject *parent)
        : QObject(parent), m_steps(warmSteps(appFont)), m_then(std::move(then)), m_canvas(256, 96, QImage::Format_ARGB32_Premultiplied)
    {
        setObjectName(QStringLiteral("idleFontWarmup"));
        // A zero timer runs when the loop has nothing else to do.
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &IdleFontWarmup::slice);
        m_timer.start();
        m_total.start();
    }

private:
    void slice()
    {
        // Short enough that typing on the login screen never waits for it.
        constexpr qint64 kSliceNs = 4'000'000;
        QElapsedTimer busy;
        busy.start();
        m_canvas.fill(Qt::transparent);
        QPainter painter(&m_canvas);
        while (m_next < m_steps.size() && busy.nsecsElapsed() < kSliceNs) {
            const WarmStep &step = m_steps.at(m_next++);
            painter.resetTransform();
            painter.scale(step.scale, step.scale);
            layOutAndDraw(painter, step.text, step.font);
        }
        painter.end();
        m_busyNs += busy.nsecsElapsed();
        ++m_slices;
        if (m_next < m_steps.size())
            return;
        m_timer.stop();
        Log::info(u"Fuentes", QStringLiteral("Fuentes preparadas: %1 pasos, %2 ms de trabajo en %3 turnos, %4 ms en total")
                                   .arg(m_steps.size())
                                   .arg(m_busyNs / 1'000'000)
                                   .arg(m_slices)
                                   .arg(m_total.elapsed()));
        // The fonts stay referenced: the font cache may drop engines no font
        // refers to, with the glyphs just loaded.
        m_canvas = QImage();
        if (auto then = std::exchange(m_then, {}))
            then();
    }

    const QList<WarmStep> m_steps;
    std::function<void()> m_then;
    QImage m_canvas;
    QTimer m_timer;
    QElapsedTimer m_total;
    qsizetype m_next = 0;
    qint64 m_busyNs = 0;
    int m_slices = 0;
};

} // namespace

void preferSymbolFallbacks(const QFont &appFont)
{
    const QString primary = QFontInfo(appFont).family();
    QStringList faces;
    for (const QString &face : {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Symbols2"),
                                QStringLiteral("Noto Sans Symbols"), QStringLiteral("Noto Color Emoji")})
        if (face.compare(primary, Qt::CaseInsensitive) != 0 && QFontDatabase::hasFamily(face))
            faces.append(face);
    if (faces.isEmpty())
        return;
    // A generic name ("Sans Serif") resolves through its substitutes: the
    // face it stood for comes first, so the text keeps its face.
    for (const QString &family : {appFont.family(), primary, QStringLiteral("Noto Sans")}) {
        if (!QFont::substitutes(family).isEmpty())
            continue;
        QStringList list = faces;
        if (family.compare(primary, Qt::CaseInsensitive) != 0)
            list.prepend(primary);
        list.removeIf([&](const QString &f) { return f.compare(family, Qt::CaseInsensitive) == 0; });
        QFont::insertSubstitutions(family, list);
    }
}

void startFontWarmup(const QFont &appFont)
{
    QThread *thread = QThread::create([appFont] { warm(appFont); });
    thread->setObjectName(QStringLiteral("fontWarmup"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The font database goes with the application: a warm-up still running
    // when a quick quit destroys it crashed the process.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, thread, [thread] {
        thread->requestInterruption();
        thread->wait();
    });
    thread->start();
}

QObject *startIdleFontWarmup(const QFont &appFont, std::function<void()> then)
{
    return new IdleFontWarmup(appFont, std::move(then), QCoreApplication::instance());
}
