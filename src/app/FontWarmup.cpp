#include "app/FontWarmup.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QThread>

namespace {

// Latin with Spanish marks, the symbols and emoji the screens draw, and the
// scripts nicks and messages often bring: each asks fontconfig for fallbacks.
const QString kSample = QStringLiteral(
    "Tertulia ÁÉÍÓÚÜÑáéíóúüñ¿¡ «»“”‘’–—…· 0123456789 #@%&*+=<>/\\|[](){} "
    "✔✓✕✖★☆♥♪⚙⚠⚡☰⋮⌘→←↑↓↩↪⟳ •◦▸▾ "
    "😀😂😍👍👎❤️🔥🎉🎧🎵🌐🔒🔔🔕📌📎📷🎤🎮📻💬✨🙂😢😮🤔👀🙏 "
    "Привет Γειά שלום مرحبا नमस्ते 你好 こんにちは 안녕");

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
        QTextLayout layout(kSample, f);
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
}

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
    thread->start();
}
