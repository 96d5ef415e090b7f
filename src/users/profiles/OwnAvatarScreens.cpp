/*
 * Builds the avatar dialogs and the settings section for avatars and away message, and hands the
 * user's choices to OwnAvatarFlows. A photo from the profile sheet is shrunk to JPEG and uploaded
 * at once, while a file picked in the settings section is converted to GIF and previewed before it
 * is used. Dialogs opened with open() do not block, so their answers arrive later through
 * callbacks that check whether the widget they belong to still exists. Messages from the flows
 * come back as snack bars through the host made by snackOn.
 */
#include "users/profiles/OwnAvatarScreens.h"

#include "core/AppContainer.h"
#include "core/Config.h"
#include "core/ui/OverlayHost.h"
#include "emoji/NetworkImageLoader.h"
#include "screens/chat/ChatScreenProviders.h"
#include "screens/chat/ChatScreenState.h"
#include "screens/chat/ScreenHost.h"
#include "settings/AwayMessageField.h"
#include "settings/SessionSettings.h"
#include "settings/ThemeNotifier.h"
#include "settings/pages/SettingsPages.h"
#include "settings/pages/SettingsRows.h"
#include "users/AvatarImages.h"
#include "users/AvatarService.h"
#include "users/OwnAvatarFlows.h"
#include "users/UsersServices.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a host whose messages appear over the given widget. The overlay is looked up when a
// message arrives, not when the host is made, and a message that comes after the widget has gone
// is dropped.
OwnAvatarFlows::Host snackOn(QWidget *where)
{
    OwnAvatarFlows::Host host;
    QPointer<QWidget> target(where);
    host.snack = [target](const QString &text, int ms) {
        if (target)
            if (OverlayHost *overlay = OverlayHost::of(target))
                overlay->showSnackBar(text, SnackBar::Kind::Info, ms);
    };
    return host;
}

QImage imageOf(const QByteArray &bytes)
{
    QBuffer b;
    // The data has to be set before the buffer is opened, because QBuffer ignores setData while
    // open. Bytes that cannot be decoded give a null image, and an animated GIF gives its first
    // frame.
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader reader(&b);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace

QLabel *avatarPreviewImage(AppContainer &container, const QString &value, const AppTheme &theme, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("avatarPreview"));
    label->setFixedSize(56, 56);
    label->setAlignment(Qt::AlignCenter);
    // Takes the theme by value, since this closure can outlive the caller's reference. Setting a
    // pixmap later replaces the symbol, as a QLabel holds either text or a picture.
    auto fallback = [label, theme] {
        label->setPixmap({});
        label->setText(QStringLiteral("🖼"));
        label->setStyleSheet(QStringLiteral("font-size:40px;color:%1;").arg(QColor::fromRgba(theme.textSecondary).name()));
    };
    auto show = [label](const QImage &image) {
        // Scales until the shorter side is 56 and then cuts the rest, so the picture fills the
        // square undistorted: 200 × 100 becomes 112 × 56, of which a 56 × 56 piece is kept.
        const QImage cover = image.scaled(56, 56, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                 .copy(0, 0, 56, 56);
        label->setPixmap(QPixmap::fromImage(cover));
    };
    if (value.startsWith(kGifDataPrefix)) {
        // The payload starts after the first comma. Strict decoding makes a damaged value fail as
        // a whole, which leads to the fallback symbol instead of a half-decoded picture.
        const auto decoded = QByteArray::fromBase64Encoding(value.mid(value.indexOf(u',') + 1).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        const QImage image = decoded ? imageOf(decoded.decoded) : QImage();
        if (image.isNull())
            fallback();
        else
            show(image);
        return label;
    }
    // The symbol stands in while the picture loads and stays if the load yields a null image. The
    // label may be destroyed before the answer comes, so the callback checks the guard before it
    // touches it.
    fallback();
    QPointer<QLabel> guard(label);
    avatarImageLoaderProvider(container).load(QUrl(value), 112, label, [guard, show](const QImage &image) {
        if (guard && !image.isNull())
            show(image);
    });
    return label;
}

void removeAvatarConfirmDialog(QWidget *parent, std::function<void(std::optional<bool>)> answer)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("removeAvatarDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Quitar Avatar"));
    auto *col = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Quitar Avatar"), dialog);
    title->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
    auto *text = new QLabel(QStringLiteral("Se eliminará tu avatar personalizado y volverá el avatar por defecto "
                                           "(iniciales con tu color). ¿Quieres continuar?"),
                            dialog);
    text->setWordWrap(true);
    col->addWidget(title);
    col->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    auto *ok = new QPushButton(QStringLiteral("Quitar"), dialog);
    ok->setObjectName(QStringLiteral("confirmRemove"));
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    // Shared by both buttons and the finished handler. It stays empty unless a button is pressed,
    // so Escape or the window's close button gives no answer, as distinct from the false given by
    // "Cancelar". The answer is sent from finished alone, so each way of closing reports through
    // one place.
    auto decided = std::make_shared<std::optional<bool>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog, decided] {
        *decided = false;
        dialog->close();
    });
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, decided] {
        *decided = true;
        dialog->close();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [decided, answer] { answer(*decided); });
    dialog->open();
}

QByteArray pickAvatarPhoto(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Elige una foto"), QString(),
                                                      QStringLiteral("Imágenes (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"));
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the photo's metadata. The JPEG written below is made from
    // the decoded pixels, so the turn has to be in them already.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        // Not a picture: its bytes go on, so the conversion says so.
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only shrinks and keeps the proportions: 4000 × 3000 becomes 512 × 384, while 300 × 200 stays
    // as it is.
    if (image.width() > 512 || image.height() > 512)
        image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The buffer writes straight into this array, which is what gets returned. Whatever format was
    // picked, a readable picture leaves as JPEG, so an animated GIF is reduced to its first frame.
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 90);
    return out;
}

void openAvatarGeneratorPage(AppContainer &container, const QString &nick, QWidget *where)
{
    const Config &c = configProvider(container);
    openWebPage(avatarGeneratorPageUrl(c.avatarGeneratorBase, c.avatarGeneratorPage, nick), where);
}

void uploadProfilePhoto(ScreenHost &screen, const QString &nick)
{
    // Blocks until the file dialog closes. An empty result covers both a cancelled dialog and a
    // file that could not be opened, and both end without a message.
    const QByteArray bytes = pickAvatarPhoto(&screen);
    if (bytes.isEmpty())
        return;
    ownAvatarFlowsProvider(screen.container()).uploadProfilePhoto(bytes, nick, snackOn(&screen));
}

void removeAvatarWithConfirm(ScreenHost &screen, const QString &nick)
{
    // The confirmation returns at once and answers later, so the screen is held weakly and checked
    // when the answer comes. No answer counts as a refusal.
    QPointer<ScreenHost> where(&screen);
    removeAvatarConfirmDialog(&screen, [where, nick](std::optional<bool> yes) {
        if (!where || !yes.value_or(false))
            return;
        AppContainer &c = where->container();
        // Read after the confirmation, so it is the session nick of that moment. When it is
        // missing or blank, the nick from the caller takes its place.
        const QString session = sessionNickProvider(c).state().value_or(QString()).trimmed();
        ownAvatarFlowsProvider(c).removeAvatar(nick, session.isEmpty() ? nick : session, snackOn(where));
    });
}

UseAsAvatarDialog::UseAsAvatarDialog(AppContainer &container, const QByteArray &gif, const QString &fileName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("useAsAvatarDialog"));
    setWindowTitle(QStringLiteral("Usar como avatar"));
    auto *col = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("🖼 <b>Usar como avatar</b>"), this);
    col->addWidget(title);
    auto *name = new QLabel(this);
    // Shortens a long file name with an ellipsis to at most 320 pixels, so that it cannot stretch
    // the dialog.
    name->setText(name->fontMetrics().elidedText(fileName, Qt::ElideRight, 320));
    col->addWidget(name);
    // The GIF is wrapped as a data address, which sends the preview down its local decoding
    // branch: what shows comes from these very bytes and needs no load.
    col->addWidget(avatarPreviewImage(container, kGifDataPrefix + QString::fromLatin1(gif.toBase64()),
                                      themeProvider(container).state(), this),
                   0, Qt::AlignHCenter);
    auto *note = new QLabel(QStringLiteral("Así se verá tu avatar. Los demás usuarios lo verán en los canales."), this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    col->addWidget(note);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    auto *use = new QPushButton(QStringLiteral("✔ Usar este GIF"), this);
    use->setObjectName(QStringLiteral("useThisGif"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Closes first and signals second, so that what the listener does happens with the dialog out
    // of the way. Emitting after accept works even with delete on close, because Qt defers that
    // deletion to the event loop.
    connect(use, &QPushButton::clicked, this, [this] {
        accept();
        Q_EMIT useThis();
    });
    row->addWidget(cancel);
    row->addWidget(use);
    col->addLayout(row);
}

QWidget *avatarsAndStatusSection(AppContainer &container, QWidget *from)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("avatarsAndStatus"));
    QVBoxLayout *column = nullptr;
    settingsScrollBody(body, &column);
    const AppTheme theme = themeProvider(container).state();
    const QString session = sessionNickProvider(container).state().value_or(QString()).trimmed();
    OwnAvatarFlows &flows = ownAvatarFlowsProvider(container);
    GlobalGifAvatarNotifier &gif = globalGifAvatarProvider(container);

    column->addWidget(settingsHeading(QStringLiteral("🖼 Avatar global (GIF)"), body));
    column->addWidget(settingsNote(QStringLiteral("Elige un GIF animado o una foto (JPG, PNG o WebP). Las fotos se recortan en "
                                                  "cuadrado. Se sube automáticamente y los demás lo verán sin entrar en ninguna web."),
                                   body));
    auto *row = new QWidget(body);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    // Rebuilds the whole avatar row from the stored value: a preview and "Quitar" appear only when
    // there is one, the upload button in either case. It runs once now and again on each change of
    // the notifier, and the connection ends with the row.
    auto rebuildRow = [&container, &gif, row, rowLayout, body, theme] {
        // Taking an item out of a layout does not destroy its widget, which would stay visible as
        // a child of the row. The stretch has no widget, and deleting null does nothing.
        while (QLayoutItem *item = rowLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const QString value = gif.state().value_or(QString());
        if (!value.isEmpty())
            rowLayout->addWidget(avatarPreviewImage(container, value, theme, row));
        auto *upload = new QPushButton(QStringLiteral("⬆ Subir GIF o foto"), row);
        upload->setObjectName(QStringLiteral("uploadGifOrPhoto"));
        QObject::connect(upload, &QPushButton::clicked, body, [&container, body] {
            const QString path = QFileDialog::getOpenFileName(body, QStringLiteral("Elige un GIF o una foto"), QString(),
                                                              QStringLiteral("Imágenes (*.gif *.jpg *.jpeg *.png *.webp *.bmp)"));
            if (path.isEmpty())
                return;
            QFile f(path);
            // A file that cannot be opened and one with no content both end up as empty bytes and
            // get the same message.
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            const OwnAvatarFlows::Host host = snackOn(body);
            if (bytes.isEmpty()) {
                host.snack(QStringLiteral("No se pudieron leer los datos de la imagen."), 4000);
                return;
            }
            QString error;
            // Conversion comes before the dialog, so the user confirms the GIF that will really be
            // sent. When it fails, the converter's own text is shown and nothing is opened.
            const auto converted = convertToGifAvatar(bytes, &error);
            if (!converted) {
                host.snack(error, 4000);
                return;
            }
            auto *dialog = new UseAsAvatarDialog(container, *converted, QFileInfo(path).fileName(), body);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // The handler keeps its own copy of the bytes, since the local result is gone by the
            // time the user confirms. The session nick is likewise read on confirmation.
            const QByteArray data = *converted;
            QObject::connect(dialog, &UseAsAvatarDialog::useThis, body, [&container, body, data] {
                ownAvatarFlowsProvider(container).useAsAvatar(
                    data, sessionNickProvider(container).state().value_or(QString()), snackOn(body));
            });
            dialog->open();
        });
        rowLayout->addWidget(upload);
        if (!value.isEmpty()) {
            auto *clear = new QPushButton(QStringLiteral("🗑 Quitar"), row);
            clear->setFlat(true);
            QObject::connect(clear, &QPushButton::clicked, body, [&gif, body] {
                gif.clear();
                snackOn(body).snack(QStringLiteral("Avatar GIF eliminado."), 4000);
            });
            rowLayout->addWidget(clear);
        }
        rowLayout->addStretch(1);
    };
    rebuildRow();
    // Queued: "Quitar" changes the value from inside its own click.
    QObject::connect(&gif, &NotifierBase::changed, row, rebuildRow, Qt::QueuedConnection);
    column->addWidget(row);

    column->addSpacing(12);
    column->addWidget(settingsHeading(QStringLiteral("✨ Generar Avatar SVG"), body));
    column->addWidget(settingsNote(QStringLiteral("Crea un avatar personalizado con el generador SVG"), body));
    auto *generate = new QPushButton(QStringLiteral("✨ Generar Avatar SVG"), body);
    auto *regenerate = new QPushButton(QStringLiteral("🔄 Regenerar avatar (limpia GIF subido)"), body);
    auto *remove = new QPushButton(QStringLiteral("➖ Quitar Avatar"), body);
    // Outlined: red on the surface, never on the filled buttons' main colour.
    remove->setStyleSheet(QStringLiteral("QPushButton{color:#F44336;background:transparent;border:1px solid #F44336;"
                                         "border-radius:6px;padding:6px;}"));
    for (QPushButton *b : {generate, regenerate, remove}) {
        // These actions need a nick to work on. The check uses the session nick read when the
        // section was built, the same one their handlers capture.
        b->setEnabled(!session.isEmpty());
        column->addWidget(b);
    }
    QObject::connect(generate, &QPushButton::clicked, body, [&container, session] { openAvatarGeneratorPage(container, session); });
    QObject::connect(regenerate, &QPushButton::clicked, body, [&flows, body, session] { flows.regenerate(session, snackOn(body)); });
    QObject::connect(remove, &QPushButton::clicked, body, [&flows, body, session] {
        // The answer comes after this handler has returned, so the section is checked again before
        // its address is used for the snack bar.
        QPointer<QWidget> where(body);
        removeAvatarConfirmDialog(body, [&flows, where, session](std::optional<bool> yes) {
            if (where && yes.value_or(false))
                flows.removeAvatar(session, session, snackOn(where));
        });
    });
    Q_UNUSED(from);

    column->addSpacing(12);
    column->addWidget(settingsHeading(QStringLiteral("✈ Mensaje de Ausencia por Defecto"), body));
    column->addWidget(settingsNote(QStringLiteral("Mensaje que se usará cuando actives away sin especificar uno"), body));
    column->addWidget(awayMessageField(defaultAwayMessageProvider(container), body));
    column->addStretch(1);
    return body;
}
