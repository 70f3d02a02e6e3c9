/*
 * Draws one day's row and turns clicks into calls to the toggle callback. A click never changes
 * the row's own state. The owner answers by editing the selection and calling setIncluded, which
 * updates the checkbox or marker, the "included" property and the fade. In chosen-days mode both
 * the checkbox and a click elsewhere on the row call toggle. In the other modes the marker only
 * shows the state.
 */
#include "Pictavo/Views/DayRow.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

DayRow::DayRow(const daychooser::RowContent& content, DaySelection::Mode mode, std::function<void(bool)> toggle,
               QWidget* parent)
    : QWidget(parent), included_(content.included), mode_(mode), toggle_(std::move(toggle)) {
    setObjectName("dayRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(12);

    if (mode_ == DaySelection::Mode::days) {
        check_ = new QCheckBox(this);
        check_->setObjectName("dayCheck");
        // setChecked in setIncluded does not emit clicked, so only the user's clicks reach toggle.
        connect(check_, &QCheckBox::clicked, this, [this](bool on) {
            if (toggle_) toggle_(on);
        });
        row->addWidget(check_, 0, Qt::AlignVCenter);
    } else {
        marker_ = new QLabel(this);
        marker_->setObjectName("dayMarker");
        row->addWidget(marker_, 0, Qt::AlignVCenter);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = label(QString::fromStdString(content.title), TextStyle::body, primaryText(), false, this);
    title->setObjectName("dayTitle");
    texts->addWidget(title);
    if (content.filenames) {
        auto* names = label(QString::fromStdString(*content.filenames), TextStyle::caption, tertiaryText(), false, this);
        names->setObjectName("dayFilenames");
        names->setMinimumWidth(0);
        // The Ignored horizontal policy lets a long list of names be cut off rather than widen the
        // row.
        names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(names);
    }
    row->addLayout(texts, 1);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    auto* count = label(QString::fromStdString(content.countText), TextStyle::body, primaryText(), false, this);
    count->setObjectName("dayCount");
    count->setFont(monospacedDigits(count->font()));
    count->setAlignment(Qt::AlignRight);
    figures->addWidget(count, 0, Qt::AlignRight);
    if (content.bytesText) {
        auto* bytes = label(QString::fromStdString(*content.bytesText), TextStyle::caption, secondaryText(), false, this);
        bytes->setObjectName("dayBytes");
        bytes->setFont(monospacedDigits(bytes->font()));
        figures->addWidget(bytes, 0, Qt::AlignRight);
    }
    row->addLayout(figures);

    fade_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(fade_);
    // Runs last because setIncluded needs fade_ and whichever marker widget the mode created.
    setIncluded(included_);
}

void DayRow::setIncluded(bool included) {
    included_ = included;
    // Exposes the state as a dynamic property as well as through included().
    setProperty("included", included_);
    if (check_) check_->setChecked(included_);
    if (marker_) {
        QColor faded = secondaryText();
        faded.setAlphaF(faded.alphaF() * 0.5);
        marker_->setPixmap(symbol(included_ ? "checkmark.circle.fill" : "circle", 13, included_ ? accent() : faded, this));
    }
    fade_->setOpacity(included_ ? 1.0 : 0.55);
    // The effect is off for taken rows, so they draw at full opacity without going through it.
    fade_->setEnabled(!included_);
}

void DayRow::mouseReleaseEvent(QMouseEvent* event) {
    // Outside chosen-days mode a tap changes nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        mode_ == DaySelection::Mode::days && toggle_) {
        toggle_(!included_);
    }
    // The event is still passed to QWidget, whether or not it toggled the day.
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tavo
