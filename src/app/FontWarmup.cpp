#include "app/FontWarmup.h"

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

void startFontWarmup(const QFont &appFont)
{
    QThread *thread = QThread::create([appFont] { warm(appFont); });
    thread->setObjectName(QStringLiteral("fontWarmup"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
