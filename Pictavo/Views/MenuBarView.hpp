#pragma once

#include "Pictavo/Views/ViewEnvironment.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavo {

class CameraRowView;
class UUID;
class MenuToolbarButton;

// The content of the tray panel, one column 340 wide: a header with the status
// glyph, the product name, the status line and the engine switch; a notice
// per file that could not be used at start; the engine-off or no-camera notice, or the cameras (under the refused-network
// notice when that applies); the model's notice; and the toolbar. Everything
// it shows follows the models in the view environment; its only state is the
// window it is shown in, which it closes whenever it brings another window up.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarView(const ViewEnvironment& env, QWidget* parent = nullptr);
    ~MenuBarView() override;

    // What Quit does; by default it asks the application to quit.
    void setTerminateAction(std::function<void()> terminate);

    // The panel's own operations, also used by its rows and toolbar.
    // Closes the panel's window after the current event.
    void closePanel();
    // Brings up the Sync window on the running sync, if any.
    void showSyncWindow();
    void showActivityWindow();
    void showSettingsWindow();

    // The window the view was last reported in (none while it is off screen).
    QWidget* panelWindow() const { return panel_.data(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshRows();
    void requestSync(const UUID& cameraID);
    void addCamera();
    void chooseDestination();
    void refreshFileNotices(const std::vector<std::string>& messages, const std::vector<bool>& choosesDestination);
    bool hasWindowPass(const UUID& cameraID) const;

    ViewEnvironment env_;
    std::function<void()> terminate_;
    QPointer<QWidget> panel_;

    QLabel* glyph_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QCheckBox* engineSwitch_ = nullptr;
    QWidget* fileNoticesBox_ = nullptr;
    QVBoxLayout* fileNoticesLayout_ = nullptr;
    std::vector<std::string> shownFileNotices_;
    QWidget* standaloneNotice_ = nullptr;
    QLabel* standaloneSymbol_ = nullptr;
    QLabel* standaloneMessage_ = nullptr;
    QPushButton* addCameraButton_ = nullptr;
    QWidget* localNetworkNotice_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QFrame* noticeDivider_ = nullptr;
    QLabel* modelNotice_ = nullptr;
    MenuToolbarButton* checkButton_ = nullptr;
    // The row widgets by camera identifier text, in the model's order.
    std::vector<std::pair<std::string, CameraRowView*>> rows_;
};

}  // namespace tavo
