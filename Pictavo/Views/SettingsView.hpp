#pragma once

#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Views/ViewEnvironment.hpp"

#include <QWidget>

#include <memory>
#include <optional>

class QListWidget;
class QVBoxLayout;

namespace tavo {

class UserDefaults;

// The Settings window: a sidebar of the five sections and the pane of the
// selected one, made afresh each time its section is shown. Follows the
// section another window asks for through SettingsModel::requestedPane; its
// window title is the section's title, and every opening starts at General.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(const ViewEnvironment& env, QWidget* parent = nullptr);
    SettingsView(const ViewEnvironment& env, std::shared_ptr<UserDefaults> defaults, QWidget* parent = nullptr);

    const std::optional<SettingsModel::Pane>& section() const { return section_; }
    void setSection(std::optional<SettingsModel::Pane> section);
    // The pane on show (for tests).
    QWidget* currentPane() const { return pane_; }

    // Shows the requested section, if any, and clears the request; while the
    // window is closed the request waits for the next opening.
    void applyRequestedPane();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void takeRequestedPane();
    void showPane();
    QWidget* makePane(SettingsModel::Pane pane);

    ViewEnvironment env_;
    std::shared_ptr<UserDefaults> defaults_;
    std::optional<SettingsModel::Pane> section_ = SettingsModel::Pane::general;
    QListWidget* sidebar_;
    QVBoxLayout* detail_;
    QWidget* pane_ = nullptr;
    bool shownBefore_ = false;
};

}  // namespace tavo
