/*
 * Builds a small dialog with a title, a hint, a microphone button and a cancel button. It owns the
 * recorder and leaves to it both the button's tool tip and the response to a click. Nothing is
 * recorded or sent by the dialog itself.
 */
#include "media/composer/VoiceMessageDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

VoiceMessageDialog::VoiceMessageDialog(std::unique_ptr<VoiceMessageRecorder> recorder, QWidget *parent)
    : QDialog(parent), m_recorder(std::move(recorder))
{
    setObjectName(QStringLiteral("voiceMessageDialog"));
    setWindowTitle(QStringLiteral("Mensaje de voz"));
    auto *col = new QVBoxLayout(this);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    col->setSizeConstraint(QLayout::SetFixedSize);
    auto *title = new QLabel(QStringLiteral("Mensaje de voz"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    col->addSpacing(8);
    auto *text = new QLabel(QStringLiteral("Pulsa para grabar y suéltalo al terminar."), this);
    text->setObjectName(QStringLiteral("voiceMessageText"));
    col->addWidget(text);
    col->addSpacing(16);
    m_mic = new QToolButton(this);
    m_mic->setObjectName(QStringLiteral("voiceMessageMicrophone"));
    m_mic->setText(QStringLiteral("🎤"));
    QFont mf = m_mic->font();
    mf.setPixelSize(20);
    m_mic->setFont(mf);
    m_mic->setAutoRaise(true);
    // Read once, here, so the recorder must not be null and a later change of its tip would not
    // show.
    m_mic->setToolTip(m_recorder->toolTip());
    // clicked comes when the button is released, so pressed() runs once per complete click.
    connect(m_mic, &QToolButton::clicked, this, [this] { m_recorder->pressed(); });
    col->addWidget(m_mic, 0, Qt::AlignHCenter);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("voiceMessageCancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    col->addWidget(buttons);
}
