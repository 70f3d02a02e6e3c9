/*
 * Builds the Welcome window's content: a large bold title and introduction, a group box holding
 * the destination hint and chooser, and a footer with the Continue button. Continue, Return or
 * Enter anywhere in the window, and a non-spontaneous hide all lead to finish(), which writes the
 * dismissed key and opens Settings at most once per showing. A non-spontaneous show clears that
 * guard, fits the window's height and refreshes the destination model. Each Seams member that is
 * set replaces the matching outside effect.
 */
#include "Pictavo/Views/OnboardingView.hpp"

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/WelcomeTexts.hpp"
#include "Pictavo/Views/DestinationChooserView.hpp"
#include "Pictavo/Views/SecondaryText.hpp"
#include "Pictavo/WindowOpener.hpp"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace tavo {
namespace {

// The length is passed explicitly, so the view needs no terminating null.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

QLabel* wrappingLabel(std::string_view value, const char* name, QWidget* parent) {
    auto* label = new QLabel(text(value), parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

void makeSecondary(QLabel& label) { useSecondaryText(label); }

}  // namespace

// Uses the standard user defaults and empty seams, so every outside effect takes the application's
// own path.
OnboardingView::OnboardingView(const ViewEnvironment& env, QWidget* parent)
    : OnboardingView(env, UserDefaults::standard(), {}, parent) {}

OnboardingView::OnboardingView(const ViewEnvironment& env, std::shared_ptr<UserDefaults> defaults, Seams seams,
                               QWidget* parent)
    : QWidget(parent), env_(env), defaults_(std::move(defaults)), seams_(std::move(seams)) {
    setObjectName("onboarding");
    setWindowTitle(text(welcome::windowTitle));
    // Only the width is fixed here; fitHeight() later fixes the height to what the content needs
    // at this width.
    setFixedWidth(560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* title = new QLabel(text(welcome::title), this);
    title->setObjectName("title");
    QFont titleFont = title->font();
    // A font sized in pixels reports a point size of -1, so it keeps its size and is only made
    // bold.
    if (titleFont.pointSizeF() > 0) titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addWidget(wrappingLabel(welcome::introduction, "introduction", this));
    layout->addLayout(header);

    // Destination.
    auto* box = new QGroupBox(this);
    box->setObjectName("destinationBox");
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    boxLayout->setSpacing(10);
    auto* heading = new QLabel(text(welcome::destinationHeading), box);
    heading->setObjectName("destinationHeading");
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    boxLayout->addWidget(heading);
    auto* hint = wrappingLabel(welcome::destinationHint, "destinationHint", box);
    makeSecondary(*hint);
    boxLayout->addWidget(hint);
    // With no destination model the box holds just the heading and hint, and no height refit is
    // connected.
    if (env_.destination != nullptr) {
        chooser_ = new DestinationChooserView(*env_.destination, /*showsLabel=*/false, box);
        boxLayout->addWidget(chooser_);
        // The window takes the height of its content, which the chooser changes.
        connect(env_.destination, &DestinationModel::changed, this, [this] {
            // Queued, so the refit runs after the other handlers of the same change have run and
            // the layout measures the new content.
            QMetaObject::invokeMethod(this, [this] { fitHeight(); }, Qt::QueuedConnection);
        });
    }
    layout->addWidget(box);

    // Footer.
    auto* footer = new QHBoxLayout;
    auto* next = new QLabel(text(welcome::nextStep), this);
    next->setObjectName("nextStep");
    makeSecondary(*next);
    footer->addWidget(next, 0, Qt::AlignVCenter);
    footer->addStretch();
    continueButton_ = new QPushButton(text(welcome::continueTitle), this);
    continueButton_->setObjectName("continueButton");
    continueButton_->setDefault(true);
    connect(continueButton_, &QPushButton::clicked, this, &OnboardingView::continuePressed);
    footer->addWidget(continueButton_, 0, Qt::AlignVCenter);
    layout->addLayout(footer);

    // Return is the default button's key, wherever the focus is in the window.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &OnboardingView::continuePressed);
    }
}

void OnboardingView::fitHeight() {
    // activate() applies pending layout changes first, so the measured height matches the current
    // content at the fixed width.
    layout()->activate();
    setFixedHeight(layout()->totalHeightForWidth(width()));
}

void OnboardingView::continuePressed() {
    // Finishing comes before the dismissal, so the hideEvent that closing triggers finds
    // hasFinished_ already set and does nothing more.
    finish();
    if (seams_.dismissWindow) {
        seams_.dismissWindow();
    } else {
        window()->close();
    }
}

void OnboardingView::finish() {
    // This guard makes Continue plus the hide that follows it count once.
    if (hasFinished_) return;
    // An isQuitting seam wins over the delegate; with neither available, quitting is false and
    // finishing goes ahead.
    const bool quitting = seams_.isQuitting ? seams_.isQuitting()
                                            : env_.appDelegate != nullptr && env_.appDelegate->isTerminating();
    // Returning here leaves hasFinished_ false and the dismissed key unwritten.
    if (quitting) return;
    hasFinished_ = true;
    defaults_->set(welcome::dismissedKey, true);
    if (env_.settings != nullptr) env_.settings->showCameras(std::nullopt);
    if (seams_.openSettings) {
        seams_.openSettings();
    } else if (env_.windowOpener != nullptr) {
        env_.windowOpener->openSettings();
    }
    // Runs only as a seam; without one, no separate activation call is made.
    if (seams_.activate) seams_.activate();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window is not a new showing.
    if (event->spontaneous()) return;
    // A fresh showing may finish again.
    hasFinished_ = false;
    fitHeight();
    if (env_.destination != nullptr) env_.destination->refresh();
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising hides the window without closing it.
    if (event->spontaneous()) return;
    // Closing the window by its own controls reaches finish() here, where the quitting check is
    // what keeps an application quit from counting as seen.
    finish();
}

}  // namespace tavo
