#pragma once

// The three windows that show a run while it goes on, open on a real road's
// models: the Sync window, Activity and the menu-bar panel, each shown
// offscreen at its usual size, with helpers to read what they draw.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavo {
class ActivityView;
class MenuBarPanel;
class SyncFlowView;
}  // namespace tavo

namespace tavo::testing {

class RealRoadModels;

class RealRoadWindows {
public:
    explicit RealRoadWindows(RealRoadModels& models);
    ~RealRoadWindows();
    RealRoadWindows(const RealRoadWindows&) = delete;
    RealRoadWindows& operator=(const RealRoadWindows&) = delete;

    QWidget& syncWindow() const { return *syncWindow_; }
    SyncFlowView& syncView() const { return *syncView_; }
    ActivityView& activity() const { return *activity_; }
    MenuBarPanel& panel() const { return *panel_; }

    // What the visible bar named `name` under `root` shows, 0 to 1; none when
    // no such bar is visible or it spins (an unknown fraction).
    static std::optional<double> barFraction(QWidget& root, const QString& name);
    // True when the screen shows that bar as it draws its value now. A bar's
    // value can move on while the pixels on screen stay behind (nothing asked
    // for them to be drawn again), which neither its value nor a fresh grab
    // shows: this compares the window's backing store with a fresh drawing,
    // along the middle of the bar, away from its rounded ends.
    static bool barOnScreenIsCurrent(QWidget& root, const QString& name);
    // The texts of every label under `root` that the user sees, in widget order.
    static std::vector<std::string> visibleTexts(QWidget& root);
    // True when one visible label under `root` shows `text` whole.
    static bool shows(QWidget& root, const std::string& text);
    // True when one visible label under `root` has `part` in its text.
    static bool showsPart(QWidget& root, const std::string& part);

private:
    std::unique_ptr<QWidget> syncWindow_;
    SyncFlowView* syncView_ = nullptr;
    std::unique_ptr<ActivityView> activity_;
    std::unique_ptr<MenuBarPanel> panel_;
};

}  // namespace tavo::testing
