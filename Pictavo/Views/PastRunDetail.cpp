/*
 * Builds the read-only detail of one past run: a header with the outcome symbol, title, route and
 * time lines and any failure message, then a counts grid, the notable items, and a row of actions.
 * The functions of RunDetailContent decide the rows, lines and offered actions; this view only
 * places them. The run, camera and actions are held as members, so the button handlers can still
 * use them after construction.
 */
#include "Pictavo/Views/PastRunDetail.hpp"

#include "Pictavo/Models/RunDetailContent.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/CountsGrid.hpp"
#include "Pictavo/Views/ItemsList.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

using namespace activitystyle;

PastRunDetail::PastRunDetail(const RunRecord& run, const std::vector<RunItem>& items, std::optional<ConfiguredCamera> camera,
                             Actions actions, QWidget* parent)
    : QWidget(parent), run_(run), camera_(std::move(camera)), actions_(std::move(actions)) {
    setObjectName("pastRunDetail");
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(18);
    stack->setContentsMargins(22, 22, 22, 22);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setObjectName("outcomeSymbol");
    icon->setPixmap(symbol(outcomeSymbol(run_), 30, colour(outcomeColor(run_))));
    // The tooltip shows the same name that picks the symbol.
    icon->setToolTip(QString::fromStdString(outcomeSymbol(run_)));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* title = label(QString::fromStdString(runTitle(run_)), TextStyle::title2, palette().color(QPalette::WindowText), this);
    title->setFont(activitystyle::font(TextStyle::title2, true));
    title->setObjectName("title");
    lines->addWidget(title);
    lines->addWidget(
        label(QString::fromStdString(routeText(run_.cameraName, run_.destinationName)), TextStyle::body, secondaryText(), this));
    lines->addWidget(label(QString::fromStdString(pastRunTimeLine(run_)), TextStyle::callout, secondaryText(), this));
    // Only a run that has a failure message gets this line; it is selectable so the text can be
    // copied.
    if (const auto message = run_.failureMessage()) {
        lines->addSpacing(2);
        auto* failure = label(QString::fromStdString(*message), TextStyle::callout, colour(RunColor::red), this, true);
        failure->setObjectName("failureMessage");
        failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(failure);
    }
    header->addLayout(lines, 1);
    stack->addLayout(header);

    // The grid receives the item count and the stoppedEarly and cameraPowerOff flags along with
    // the run.
    stack->addWidget(new CountsGrid(pastRunCountRows(run_, items.size()), run_.stoppedEarly, run_.cameraPowerOff, this));
    // With no items the list is left out rather than shown empty.
    if (!items.empty()) stack->addWidget(new ItemsList(pastRunItemLines(items), this));

    const auto offered = pastRunActions(run_, camera_);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    if (offered.showsReview) {
        auto* review = new QPushButton(QString::fromUtf8("Review This Import\xE2\x80\xA6"), this);
        review->setObjectName("reviewButton");
        review->setToolTip(QString::fromStdString(offered.reviewHelp));
        connect(review, &QPushButton::clicked, this, [this] {
            // Both checks run on each click: an unset action or a missing camera makes the button
            // do nothing.
            if (actions_.review && camera_) actions_.review(camera_->id(), run_.runID);
        });
        row->addWidget(review);
    }
    // When camera settings are not offered, a note about the camera takes the button's place; the
    // review button is decided on its own.
    if (offered.showsCameraSettings) {
        auto* settings = new QPushButton(QString::fromUtf8("Camera Settings\xE2\x80\xA6"), this);
        settings->setObjectName("cameraSettingsButton");
        connect(settings, &QPushButton::clicked, this, [this] {
            if (actions_.cameraSettings && camera_) actions_.cameraSettings(camera_->id());
        });
        row->addWidget(settings);
    } else {
        auto* note = label(QString::fromUtf8(kCameraGoneNote), TextStyle::callout, secondaryText(), this);
        note->setObjectName("cameraGoneNote");
        row->addWidget(note);
    }
    row->addStretch(1);
    stack->addLayout(row);
    // The trailing stretch keeps everything at the top when the pane is taller than its content.
    stack->addStretch(1);
}

}  // namespace tavo
