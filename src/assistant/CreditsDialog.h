#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

struct AppTheme;

// The credits' content, from the configuration: the main programmer and the
// acknowledged members ("Nombre|contribución").
struct CreditsContent {
    QString programmer;
    QStringList members;
};

// "Créditos y Apoyos". The chat screen's copy lists six members, the login
// screen's all seven.
class CreditsDialog final : public QDialog
{
    Q_OBJECT
public:
    enum class Copy { ChatScreen, LoginScreen };
    CreditsDialog(const AppTheme &theme, const CreditsContent &content, Copy copy, QWidget *parent = nullptr);
    QStringList memberNames() const { return m_names; }

private:
    QStringList m_names;
};

class AppContainer;
CreditsContent creditsContent(AppContainer &container);
CreditsDialog *showCreditsDialog(AppContainer &container, QWidget *parent, CreditsDialog::Copy copy);
