/*
 * Opens the three run windows on the models' environment: the Sync view in a bare window with no
 * margins, Activity at its default size, and the menu-bar panel. The constructor then waits until
 * the panel is registered as its view's panel window and the Activity model has stopped loading,
 * and handles pending events, so tests begin with settled windows. The static helpers read back
 * what is shown: a progress bar's fraction, whether its on-screen pixels match a fresh drawing,
 * and the texts of labels. The destructor closes the windows in reverse order and handles the
 * events that closing posts.
 */
#include "Pictavo/tests/support/RealRoadWindows.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Views/ActivityView.hpp"
#include "Pictavo/Views/MenuBarPanel.hpp"
#include "Pictavo/Views/MenuBarView.hpp"
#include "Pictavo/Views/SyncFlowView.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Pictavo/tests/support/RealRoadModels.hpp"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>
#include <QVBoxLayout>
#include <QWidget>

namespace tavo::testing {

RealRoadWindows::RealRoadWindows(RealRoadModels& models) {
    syncWindow_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(syncWindow_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    syncView_ = new SyncFlowView(models.env, syncWindow_.get());
    // The test's windows stay open; other windows are not opened from here.
    syncView_->setWindowActions({[] {}, [](const std::string&) {}, [] {}});
    layout->addWidget(syncView_);
    syncWindow_->show();

    activity_ = std::make_unique<ActivityView>(models.env);
    activity_->resize(ActivityView::defaultSize);
    activity_->show();

    panel_ = std::make_unique<MenuBarPanel>(models.env);
    panel_->show();
    // Uses the default 20 s limit and ignores the result, so a slow load does not fail here; tests
    // check what they need.
    processEventsUntil([&] { return panel_->view()->panelWindow() == panel_.get() && !models.activity->isLoading(); });
    drainEvents();
}

// Reverse order of creation; the events posted while closing are handled before returning.
RealRoadWindows::~RealRoadWindows() {
    panel_.reset();
    activity_.reset();
    syncWindow_.reset();
    drainEvents();
}

std::optional<double> RealRoadWindows::barFraction(QWidget& root, const QString& name) {
    for (auto* bar : root.findChildren<QProgressBar*>(name)) {
        // Hidden bars and busy bars (maximum not above minimum) are skipped, and the first
        // remaining bar decides: minimum 0, maximum 200 and value 50 give 0.25.
        if (!bar->isVisibleTo(&root) || bar->maximum() <= bar->minimum()) continue;
        return static_cast<double>(bar->value() - bar->minimum()) / static_cast<double>(bar->maximum() - bar->minimum());
    }
    return std::nullopt;
}

bool RealRoadWindows::barOnScreenIsCurrent(QWidget& root, const QString& name) {
    for (auto* bar : root.findChildren<QProgressBar*>(name)) {
        if (!bar->isVisibleTo(&root)) continue;
        QWidget* top = bar->window();
        QWindow* handle = top->windowHandle();
        // A bar with no native window or screen, or smaller than 8×3 pixels, cannot be compared
        // and counts as not current.
        if (handle == nullptr || handle->screen() == nullptr || bar->width() < 8 || bar->height() < 3) return false;
        const QPoint at = bar->mapTo(top, QPoint(0, 0));
        // Reads the bar's area from the window as the screen holds it, while grab() paints the bar
        // anew; both are converted to RGB32 so pixels compare as equal values.
        const QImage shown = handle->screen()
                                 ->grabWindow(top->winId(), at.x(), at.y(), bar->width(), bar->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != drawn.size()) return false;
        const int middle = bar->height() / 2;
        // Compares the two middle rows, leaving out 3 pixels at each end: a bar 20 pixels high
        // checks rows 9 and 10.
        for (int y = middle - 1; y <= middle; ++y) {
            for (int x = 3; x < bar->width() - 3; ++x) {
                if (shown.pixel(x, y) != drawn.pixel(x, y)) return false;
            }
        }
        // The first visible bar decides; with no visible bar the answer is false.
        return true;
    }
    return false;
}

std::vector<std::string> RealRoadWindows::visibleTexts(QWidget& root) {
    std::vector<std::string> texts;
    for (auto* label : root.findChildren<QLabel*>()) {
        // Order follows findChildren; labels with empty text are left out.
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts.push_back(label->text().toStdString());
    }
    return texts;
}

bool RealRoadWindows::shows(QWidget& root, const std::string& text) {
    for (const auto& shown : visibleTexts(root)) {
        if (shown == text) return true;
    }
    return false;
}

bool RealRoadWindows::showsPart(QWidget& root, const std::string& part) {
    for (const auto& shown : visibleTexts(root)) {
        if (shown.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tavo::testing
