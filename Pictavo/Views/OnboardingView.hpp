#pragma once

// The Welcome window's content: a greeting, the destination chooser, and the
// hand-over to the Settings window's Cameras pane, where the first camera is
// added. Leaving the window by any means (Continue, or closing it) counts as
// having seen the welcome, unless the application is quitting at that moment.

#include "Pictavo/Views/ViewEnvironment.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace tavo {

class DestinationChooserView;

class OnboardingView : public QWidget {
    Q_OBJECT

public:
    // What the view does outside itself. Empty members take the application's
    // own: the window opener's Settings window (which also brings the
    // application forward), the delegate's quitting flag, and closing the
    // window that holds this view.
    struct Seams {
        std::function<void()> openSettings;
        std::function<void()> activate;
        std::function<bool()> isQuitting;
        std::function<void()> dismissWindow;
    };

    explicit OnboardingView(const ViewEnvironment& env, QWidget* parent = nullptr);
    OnboardingView(const ViewEnvironment& env, std::shared_ptr<UserDefaults> defaults, Seams seams,
                   QWidget* parent = nullptr);

    // Records that the welcome was seen and hands over to the Cameras pane of
    // the Settings window; once per showing, and never while quitting.
    void finish();
    bool hasFinished() const { return hasFinished_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void continuePressed();
    void fitHeight();

    ViewEnvironment env_;
    std::shared_ptr<UserDefaults> defaults_;
    Seams seams_;
    bool hasFinished_ = false;
    DestinationChooserView* chooser_ = nullptr;
    QPushButton* continueButton_ = nullptr;
};

}  // namespace tavo
