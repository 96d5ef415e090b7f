#pragma once

#include "users/RobotRule.h"
#include "users/RoleIcons.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QToolButton;

// Seams to the chat screen: snack bars and the nick icon picker.
struct UserScreensHost {
    // text, milliseconds, background colour (invalid: the theme's)
    std::function<void(const QString &, int, const QColor &)> showSnackBar = [](const QString &, int, const QColor &) {};
    // Opens the picker for a nick; the callback gets the chosen icon text, or none.
    std::function<void(const QString &, std::function<void(std::optional<QString>)>)> openNickIconPicker;
    // Asks "¿Eliminar …?"; the callback gets the answer.
    std::function<void(const QString &, std::function<void(bool)>)> confirmRobotDelete;
    QColor primary = QColor(0xFF7C4DFF);
    // Draws role pictures (JoyPixels addresses); without one they show as text.
    class NetworkImageLoader *imageLoader = nullptr;
};

// A 50 px (or any size) circle in the robots' gold gradient with an icon.
class RobotIconCircle : public QWidget
{
public:
    RobotIconCircle(qreal size, qreal iconPx, QWidget *parent = nullptr);
    void setIcon(const QString &icon);
    QString icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_size;
    qreal m_iconPx;
    QString m_icon;
};

// "Añadir Robot" / "Editar Robot: <nick>".
class RobotEditDialog : public QDialog
{
    Q_OBJECT
public:
    RobotEditDialog(CustomRobotsNotifier &robots, UserScreensHost &host, QString robotHostLabel,
                    std::optional<RobotEntry> editing, QWidget *parent = nullptr);
    QLineEdit *nickField() const { return m_nick; }
    QLineEdit *hostField() const { return m_hostField; }
    QString icon() const { return m_icon; }
    void pickIcon();
    void save();

private:
    CustomRobotsNotifier &m_robots;
    UserScreensHost &m_host;
    std::optional<RobotEntry> m_editing;
    QLineEdit *m_nick;
    QLineEdit *m_hostField;
    RobotIconCircle *m_circle;
    QString m_icon;
};

// "Gestión de Robots".
class RobotManagementScreen : public QWidget
{
    Q_OBJECT
public:
    RobotManagementScreen(CustomRobotsNotifier &robots, UserScreensHost host, QString robotHostLabel,
                          QWidget *parent = nullptr);
    RobotEditDialog *openAddDialog();
    RobotEditDialog *openEditDialog(const RobotEntry &entry);
    void askDelete(const QString &nick);
    int cardCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    CustomRobotsNotifier &m_robots;
    UserScreensHost m_host;
    QString m_robotHostLabel;
    QVBoxLayout *m_cards;
    QWidget *m_empty;
};

// "Configurar Emoticonos".
class RoleIconsScreen : public QWidget
{
    Q_OBJECT
public:
    RoleIconsScreen(RoleIconsNotifier &icons, UserScreensHost host, QString emojiImageBase, QWidget *parent = nullptr);
    // Opens the dialog for row 0..5 (owner, op, halfop, voice, user, robot).
    class RoleEmojiDialog *openRoleDialog(int row);
    void saveAndClose();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    RoleIconsNotifier &m_icons;
    UserScreensHost m_host;
    QString m_emojiImageBase;
    QList<QLabel *> m_previews;
};

class RoleEmojiDialog : public QDialog
{
    Q_OBJECT
public:
    RoleEmojiDialog(const QString &shortLabel, const QString &current, QString emojiImageBase,
                    class NetworkImageLoader *loader = nullptr, QWidget *parent = nullptr);
    QLineEdit *codeField() const { return m_code; }
    QLabel *errorLabel() const { return m_error; }
    void choose(int catalogueIndex);
    void submitCode();

Q_SIGNALS:
    void chosen(const QString &value);

private:
    QString m_emojiImageBase;
    QLineEdit *m_code;
    QLabel *m_error;
};

// "Seleccionar Icono para <nick>".
class NickIconPickerScreen : public QWidget
{
    Q_OBJECT
public:
    NickIconPickerScreen(UserCustomIconsNotifier &icons, UserScreensHost &host, const QString &nick,
                         QWidget *parent = nullptr);
    std::optional<QString> selection() const { return m_selection; }
    void select(const QString &icon);
    void removeCustomIcon();
    void save();
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void finished(std::optional<QString> icon);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshPreview();
    UserCustomIconsNotifier &m_icons;
    UserScreensHost &m_host;
    QString m_nick;
    std::optional<QString> m_selection;
    QLabel *m_preview;
    QPushButton *m_save;
    QPushButton *m_remove;
    bool m_done = false;
};
