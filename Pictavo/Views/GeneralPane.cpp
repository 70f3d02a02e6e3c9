/*
 * Builds the General settings pane as four group boxes, fills each one only when its model in the
 * view environment is present, and keeps every control in step with that model. User clicks go
 * straight to the model. The models' changed signals, and the pane's own calls after a click, run
 * refresh, which rewrites each control from model state rather than from what was clicked. No app
 * delegate signal is connected, so the login and taskbar switches are read at construction, and
 * open-at-login is read again each time the pane is shown. A failed login change keeps its message
 * in loginError_ until a later change succeeds.
 */
#include "Pictavo/Views/GeneralPane.hpp"

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsPaneTexts.hpp"
#include "Pictavo/Models/SyncNotifier.hpp"
#include "Pictavo/Models/UpdateModel.hpp"
#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace tavo {
namespace {

// A refused permission: the symbol and the text. The system here has no
// settings page to send the user to, so the row carries no button.
QLabel* noticeRow(const QString& text, QWidget* parent, const char* name) {
    // Adds a fixed symbol in front of the notice text and styles the label as secondary text;
    // refresh decides when each notice row is visible.
    return secondaryLabel(QStringLiteral("\u26A0 ") + text, parent, name);
}

}  // namespace

GeneralPane::GeneralPane(const ViewEnvironment& env, QWidget* parent) : QWidget(parent), env_(env) {
    setObjectName("generalPane");
    auto* layout = new QVBoxLayout(this);

    auto* updates = new QGroupBox("Updates", this);
    auto* updatesLayout = new QVBoxLayout(updates);
    // Without an update model the box is still added but stays empty, and refresh skips this
    // section; the other sections below follow the same pattern.
    if (env_.updates != nullptr) {
        automaticChecks_ = new QCheckBox("Check for updates automatically", updates);
        automaticChecks_->setObjectName("automaticChecks");
        checkNow_ = new QPushButton("Check for Updates\u2026", updates);
        checkNow_->setObjectName("checkForUpdates");
        updateError_ = secondaryLabel({}, updates, "updateError");
        updatesLayout->addWidget(automaticChecks_);
        updatesLayout->addWidget(checkNow_, 0, Qt::AlignLeft);
        updatesLayout->addWidget(updateError_);
        // QCheckBox::clicked fires only on user action, not on setChecked, so refresh writing the
        // boxes from their models never feeds back into the models.
        connect(automaticChecks_, &QCheckBox::clicked, this, [this](bool on) { env_.updates->setAutomaticallyChecks(on); });
        connect(checkNow_, &QPushButton::clicked, this, [this] { env_.updates->checkForUpdates(); });
        connect(env_.updates, &UpdateModel::changed, this, &GeneralPane::refresh);
    }
    layout->addWidget(updates);

    auto* pictavo = new QGroupBox("Pictavo", this);
    auto* pictavoLayout = new QVBoxLayout(pictavo);
    if (env_.menuBar != nullptr) {
        engine_ = new QCheckBox("Pictavo is on", pictavo);
        engine_->setObjectName("engineSwitch");
        pictavoLayout->addWidget(engine_);
        // The click has already flipped the box, but refresh sets it back to menuBar->isEnabled(),
        // so until MenuBarModel::changed arrives the box shows the model's old value.
        connect(engine_, &QCheckBox::clicked, this, [this](bool on) {
            env_.menuBar->setEnabled(on);
            refresh();  // the switch moves when the engine reports the change
        });
        connect(env_.menuBar, &MenuBarModel::changed, this, &GeneralPane::refresh);
    }
    pictavoLayout->addWidget(secondaryLabel(SettingsPaneTexts::engineExplanation, pictavo));
    // Created even without a permissions model, so refresh can always touch it; the row then stays
    // hidden, because its visibility test needs env_.permissions.
    localNetworkNotice_ = noticeRow(SettingsPaneTexts::localNetworkNotice, pictavo, "localNetworkNotice");
    pictavoLayout->addWidget(localNetworkNotice_);
    if (env_.permissions != nullptr) connect(env_.permissions, &PermissionsModel::changed, this, &GeneralPane::refresh);
    layout->addWidget(pictavo);

    auto* notifications = new QGroupBox("Notifications", this);
    auto* notificationsLayout = new QVBoxLayout(notifications);
    if (env_.notifier != nullptr) {
        notify_ = new QCheckBox("Notify when a sync finishes", notifications);
        notify_->setObjectName("notifySwitch");
        notificationLine_ = secondaryLabel({}, notifications, "notificationLine");
        notificationNotice_ = noticeRow(SettingsPaneTexts::notificationsDeniedNotice, notifications, "notificationNotice");
        notificationsLayout->addWidget(notify_);
        notificationsLayout->addWidget(notificationLine_);
        notificationsLayout->addWidget(notificationNotice_);
        connect(notify_, &QCheckBox::clicked, this, [this](bool on) {
            env_.notifier->setEnabled(on);
            // Turning notifications on also asks the notifier to request permission if needed;
            // turning them off only records the setting.
            if (on) env_.notifier->requestIfNeeded();
        });
        connect(env_.notifier, &SyncNotifier::changed, this, &GeneralPane::refresh);
    }
    layout->addWidget(notifications);

    auto* appearance = new QGroupBox("Appearance", this);
    auto* appearanceLayout = new QVBoxLayout(appearance);
    if (env_.appDelegate != nullptr) {
        openAtLogin_ = new QCheckBox("Open at login", appearance);
        openAtLogin_->setObjectName("openAtLogin");
        // Read once here; showEvent reads open-at-login again, but the taskbar box is set only at
        // this point.
        openAtLogin_->setChecked(env_.appDelegate->openAtLogin());
        loginErrorLabel_ = new QLabel(appearance);
        loginErrorLabel_->setObjectName("loginError");
        loginErrorLabel_->setWordWrap(true);
        loginErrorLabel_->setStyleSheet("color: #D70015;");
        showInDock_ = new QCheckBox("Show in the taskbar", appearance);
        showInDock_->setObjectName("showInDock");
        showInDock_->setChecked(env_.appDelegate->showInDock());
        appearanceLayout->addWidget(openAtLogin_);
        appearanceLayout->addWidget(loginErrorLabel_);
        appearanceLayout->addWidget(showInDock_);
        appearanceLayout->addWidget(secondaryLabel(SettingsPaneTexts::dockExplanation, appearance));
        // Only the user's flips run the handlers; the pane's own resets do not,
        // so a failure's text stays until the next successful change.
        connect(openAtLogin_, &QCheckBox::clicked, this, &GeneralPane::loginSwitched);
        connect(showInDock_, &QCheckBox::clicked, this, [this](bool show) { env_.appDelegate->setShowInDock(show); });
    }
    layout->addWidget(appearance);
    layout->addStretch(1);
    refresh();
}

void GeneralPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // openAtLogin_ is non-null only when an app delegate exists, since both are set in the same
    // branch. The notifier is asked to refresh its status on every show; refresh then runs when it
    // emits changed.
    if (openAtLogin_ != nullptr) openAtLogin_->setChecked(env_.appDelegate->openAtLogin());
    if (env_.notifier != nullptr) env_.notifier->refreshStatus();
}

// Connected only when an app delegate exists. On success any earlier error is cleared. On a thrown
// std::exception, the text from what() is kept and the box is reset to the delegate's real value,
// so a failed attempt to turn it on leaves the box unchecked with the message below it.
void GeneralPane::loginSwitched(bool open) {
    try {
        env_.appDelegate->setOpenAtLogin(open);
        loginError_.reset();
    } catch (const std::exception& error) {
        loginError_ = error.what();
        openAtLogin_->setChecked(env_.appDelegate->openAtLogin());
    }
    refresh();
}

void GeneralPane::refresh() {
    if (env_.updates != nullptr) {
        automaticChecks_->setChecked(env_.updates->automaticallyChecks());
        const auto& error = env_.updates->startupError();
        // The label shows only while the update model reports a startup error; otherwise its text
        // is emptied as well as hidden.
        updateError_->setVisible(error.has_value());
        updateError_->setText(QString::fromStdString(error.value_or("")));
    }
    if (engine_ != nullptr) engine_->setChecked(env_.menuBar->isEnabled());
    localNetworkNotice_->setVisible(env_.permissions != nullptr &&
                                    SettingsPaneTexts::showsLocalNetworkNotice(env_.permissions->localNetwork()));
    if (notify_ != nullptr) {
        notify_->setChecked(env_.notifier->isEnabled());
        // The line and the denied notice never show together: a status that yields a line shows
        // that line, and one that yields nullopt shows the denied notice instead.
        const auto line = SettingsPaneTexts::notificationLine(env_.notifier->status());
        notificationLine_->setVisible(line.has_value());
        notificationLine_->setText(QString::fromStdString(line.value_or("")));
        notificationNotice_->setVisible(!line.has_value());
    }
    if (loginErrorLabel_ != nullptr) {
        loginErrorLabel_->setVisible(loginError_.has_value());
        loginErrorLabel_->setText(QString::fromStdString(loginError_.value_or("")));
    }
}

}  // namespace tavo
