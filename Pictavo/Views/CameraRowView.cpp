/*
 * Builds one tray-panel camera row and redraws it from a CameraRowState. The constructor lays out
 * the widgets once. setState copies the state into state_ and rewrites every widget from it, so
 * each call must carry the whole state. Button clicks go through pressButton, and clicks on the
 * detail label go through eventFilter. Both read the stored state_ to pick which Actions callback
 * runs, and a callback left empty is skipped.
 */
#include "Pictavo/Views/CameraRowView.hpp"

#include "Pictavo/Views/BatteryBadge.hpp"
#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/MenuBarPalette.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tavo {

// The 9-point presence dot.
class PresenceDot : public QWidget {
public:
    // The widget is 14 points tall but the dot is 9, drawn from y = 5, so with top alignment the
    // dot sits level with the name's text rather than at the row's top edge.
    explicit PresenceDot(QWidget* parent) : QWidget(parent) { setFixedSize(9, 14); }
    void setColour(const QColor& colour) {
        // An unchanged colour returns before update(), so repeated setState calls with the same
        // colour cause no repaint.
        if (colour == colour_) return;
        colour_ = colour;
        update();
    }
    const QColor& colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(0, 5, 9, 9));
    }

private:
    QColor colour_;
};

namespace {

// Scales whatever size the given font has. For example, a 13-point font with factor 0.85 becomes
// 11.05 points.
QFont scaled(QFont font, double factor, bool medium = false) {
    font.setPointSizeF(font.pointSizeF() * factor);
    if (medium) font.setWeight(QFont::Medium);
    return font;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    // The colour passed to readableOn is first adjusted against the widget's window background.
    // Both WindowText and ButtonText get the result, so it applies to plain labels and to
    // button-like text.
    const QColor readable = readableOn(colour, p.color(QPalette::Window));
    p.setColor(QPalette::WindowText, readable);
    p.setColor(QPalette::ButtonText, readable);
    widget->setPalette(p);
}

}  // namespace

CameraRowView::CameraRowView(Actions actions, QWidget* parent)
    : QWidget(parent),
      actions_(std::move(actions)),
      dot_(new PresenceDot(this)),
      name_(new QLabel(this)),
      battery_(new BatteryBadge(this)),
      button_(new QPushButton(this)),
      status_(new QLabel(this)),
      progress_(progressBar(this)),
      detail_(new QLabel(this)) {
    setObjectName("cameraRow");
    name_->setObjectName("cameraName");
    button_->setObjectName("rowButton");
    status_->setObjectName("rowStatus");
    progress_->setObjectName("rowProgress");
    detail_->setObjectName("rowDetail");

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(14, 6, 14, 6);
    outer->setSpacing(10);
    outer->addWidget(dot_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    outer->addLayout(column, 1);

    auto* title = new QHBoxLayout();
    title->setSpacing(6);
    name_->setFont(scaled(font(), 1.0, true));
    title->addWidget(name_);
    title->addWidget(battery_);
    title->addStretch(1);
    button_->setFont(scaled(font(), 0.9));
    button_->setAutoDefault(false);
    title->addWidget(button_);
    column->addLayout(title);

    status_->setFont(scaled(font(), 0.85));
    column->addWidget(status_);

    // The bar uses integer steps of 0.1 percent. setState maps a fraction onto them: 0.4567 × 1000
    // = 456.7, which rounds to 457.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    progress_->setContentsMargins(0, 1, 0, 1);
    column->addWidget(progress_);

    detail_->setFont(scaled(font(), 0.8));
    detail_->setWordWrap(true);
    // This event filter is what makes the failure line clickable; see eventFilter.
    detail_->installEventFilter(this);
    column->addWidget(detail_);

    connect(button_, &QPushButton::clicked, this, &CameraRowView::pressButton);
}

void CameraRowView::setState(const CameraRowState& state) {
    state_ = state;
    const QPalette& p = palette();
    dot_->setColour(menuBarColour(state.dotColor, p));
    name_->setText(QString::fromStdString(state.name));

    // With no battery the badge is only hidden. Its previous state stays set until the next value
    // arrives.
    battery_->setVisible(state.battery.has_value());
    if (state.battery) battery_->setState(*state.battery);

    button_->setText(QString::fromStdString(state.button.title));
    button_->setEnabled(state.button.enabled);
    const bool prominent = state.button.look == CameraRowState::ButtonLook::prominent;
    // A prominent look makes the button the default button, and the same flag is exposed as the
    // "prominent" property.
    button_->setDefault(prominent);
    button_->setProperty("prominent", prominent);

    status_->setText(QString::fromStdString(state.statusText));
    setTextColour(status_, menuBarColour(MenuBarColor::secondary, p));

    // The bar is hidden when there is no progress value, and keeps its last value while hidden.
    progress_->setVisible(state.progress.has_value());
    if (state.progress) progress_->setValue(static_cast<int>(std::lround(*state.progress * 1000)));

    detail_->setVisible(state.detail.has_value());
    // Without a detail value the label is just hidden. Its colour, height limit, tooltip and
    // cursor stay as the last detail left them.
    if (!state.detail) return;
    detail_->setText(QString::fromStdString(state.detail->text));
    if (state.detail->isFailure) {
        // The failure line is a button: red, at most two lines, opening Activity.
        setTextColour(detail_, menuBarColour(MenuBarColor::red, p));
        // Capped at two line spacings. For example, at 16 pixels per line the label stops at 32
        // pixels, so a long message is cut off.
        detail_->setMaximumHeight(detail_->fontMetrics().lineSpacing() * 2);
        detail_->setToolTip(QString::fromUtf8(CameraRowState::failureHelp.data(),
                                              static_cast<qsizetype>(CameraRowState::failureHelp.size())));
        detail_->setCursor(Qt::PointingHandCursor);
    } else {
        // Every failure-only setting is reset here, because the same label alternates between
        // failure and ordinary text across setState calls.
        setTextColour(detail_, menuBarColour(MenuBarColor::tertiary, p));
        detail_->setMaximumHeight(QWIDGETSIZE_MAX);
        detail_->setToolTip({});
        detail_->unsetCursor();
    }
}

bool CameraRowView::eventFilter(QObject* watched, QEvent* event) {
    // Clicks count only while the stored state shows a failure detail. Otherwise the label is
    // inert, even though it always has the filter installed.
    if (watched == detail_ && event->type() == QEvent::MouseButtonRelease && state_.detail && state_.detail->isFailure) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release outside the label's rectangle does nothing, such as after pressing on the line
        // and dragging away. This lets the user cancel a click.
        if (mouse->button() == Qt::LeftButton && detail_->rect().contains(mouse->position().toPoint())) {
            if (actions_.showActivity) actions_.showActivity();
            // The event is consumed only when it triggers the action. All other events reach the
            // normal handling below.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CameraRowView::pressButton() {
    // The action is read from state_ at click time, not when the button was set up. A click
    // therefore follows the most recent setState.
    switch (state_.button.action) {
        case CameraRowState::Action::sync:
            if (actions_.sync) actions_.sync();
            return;
        case CameraRowState::Action::cancel:
            if (actions_.cancel) actions_.cancel();
            return;
        case CameraRowState::Action::showSync:
            if (actions_.showSync) actions_.showSync();
            return;
    }
}

}  // namespace tavo
