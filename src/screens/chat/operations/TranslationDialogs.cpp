#include "screens/chat/operations/TranslationDialogs.h"

#include "core/ui/Labels.h"
#include "services/Traductor.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// Both lines from outside stay text and can be copied.
const TextLook kLine{.wrap = true, .selectable = true};
const TextLook kHeading{.sheet = QStringLiteral("font-weight: bold;")};

} // namespace

AutoTraductorDialog::AutoTraductorDialog(const QStringList &lines, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("AutoTraductor"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textLabel(QStringLiteral("AutoTraductor"), this, {.sheet = QStringLiteral("font-weight: bold; font-size: 16px;")}));
    m_body = textLabel(lines.join(u'\n'), this, kLine);
    layout->addWidget(m_body);
    addCloseButton(this, layout);
    setMinimumWidth(380);
}

QString AutoTraductorDialog::bodyText() const
{
    return m_body->text();
}

TranslatingProgressDialog::TranslatingProgressDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Traduciendo..."));
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    auto *busy = new QProgressBar(this);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    layout->addWidget(busy);
    auto *text = new QLabel(QStringLiteral("Traduciendo..."), this);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    setMinimumWidth(240);
}

TranslationDialog::TranslationDialog(const QString &original, const std::optional<QString> &translation, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Traducción"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textLabel(QStringLiteral("Original:"), this, kHeading));
    m_original = textLabel(original, this, kLine);
    layout->addWidget(m_original);
    layout->addSpacing(8);
    layout->addWidget(textLabel(QStringLiteral("Español:"), this, kHeading));
    m_translation = textLabel(translation.value_or(QStringLiteral("(No se pudo traducir)")), this, kLine);
    layout->addWidget(m_translation);
    addCloseButton(this, layout);
    setMinimumWidth(360);
}

QLabel *translationLineLabel(const QString &line, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSize(12);
    font.setItalic(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setContentsMargins(0, 6, 0, 0);
    const QFontMetrics fm(font);
    label->setMaximumHeight(6 * fm.lineSpacing() + 6);
    label->setText(line);
    return label;
}

QCoro::Task<> runTranslateAction(QWidget *screen, Traductor &traductor, QString text, std::function<bool()> isMounted,
                                 std::function<void(const QString &, int)> showSnackBar)
{
    QPointer<QWidget> host(screen);
    QPointer<TranslatingProgressDialog> progress = new TranslatingProgressDialog(screen);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->open();
    std::optional<QString> translation;
    bool failed = false;
    try {
        translation = co_await traductor.translateToSpanish(text);
    } catch (...) {
        failed = true;
    }
    const bool shown = host && (!isMounted || isMounted());
    if (progress)
        progress->finish();
    if (!shown)
        co_return;
    if (failed) {
        if (showSnackBar)
            showSnackBar(QStringLiteral("Error al traducir"), 4000);
        co_return;
    }
    auto *dialog = new TranslationDialog(text, translation, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
