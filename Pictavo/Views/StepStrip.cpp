/*
 * Builds a horizontal row of step groups, each made of a state symbol and a caption, with short
 * faint lines between them. stateOf places each index relative to the current step and the failed
 * flag, and symbolOf and colourOf turn that state into a symbol name and a colour. The row is
 * built once in the constructor from the given steps and is not updated afterwards.
 */
#include "Pictavo/Views/StepStrip.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace tavo {

using namespace syncstyle;

// With current 2 and failed set: steps 0 and 1 are done, step 2 is failed and step 3 is upcoming.
// When current is at or past the end, every step is done.
StepStrip::StepState StepStrip::stateOf(std::size_t index, std::size_t current, bool failed) {
    if (index < current) return StepState::done;
    if (index > current) return StepState::upcoming;
    return failed ? StepState::failed : StepState::current;
}

const char* StepStrip::symbolOf(StepState state) {
    switch (state) {
        case StepState::done: return "checkmark.circle.fill";
        case StepState::current: return "circle.inset.filled";
        case StepState::failed: return "xmark.circle.fill";
        case StepState::upcoming: return "circle";
    }
    // Reached only for a value outside the enum's four cases.
    return "circle";
}

namespace {

QColor colourOf(StepStrip::StepState state) {
    switch (state) {
        case StepStrip::StepState::done: return green();
        case StepStrip::StepState::current: return accent();
        case StepStrip::StepState::failed: return red();
        case StepStrip::StepState::upcoming: {
            QColor faded = secondaryText();
            // Upcoming steps use the secondary text colour at half its alpha; for example, alpha
            // 1.0 becomes 0.5.
            faded.setAlphaF(faded.alphaF() * 0.5);
            return faded;
        }
    }
    return secondaryText();
}

}  // namespace

StepStrip::StepStrip(std::vector<std::string> steps, std::size_t current, bool failed, QWidget* parent)
    : QWidget(parent), steps_(std::move(steps)), current_(current), failed_(failed) {
    setObjectName("stepStrip");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        const StepState state = stateOf(i, current_, failed_);
        // Only the current index is emphasised, failed or not, with bold primary text; when
        // current is past the end, no caption is emphasised.
        const bool emphasised = i == current_;

        auto* group = new QWidget(this);
        group->setObjectName(QStringLiteral("step%1").arg(i));
        // Names each group step0, step1 and so on, and exposes its state as an int property that
        // can be read back from the widget.
        group->setProperty("stepState", static_cast<int>(state));
        auto* groupRow = new QHBoxLayout(group);
        groupRow->setContentsMargins(0, 0, 0, 0);
        groupRow->setSpacing(5);
        auto* icon = new QLabel(group);
        icon->setPixmap(symbol(symbolOf(state), 11, colourOf(state), this));
        groupRow->addWidget(icon, 0, Qt::AlignVCenter);
        groupRow->addWidget(label(QString::fromStdString(steps_[i]), TextStyle::caption,
                                  emphasised ? primaryText() : secondaryText(), emphasised, group),
                            0, Qt::AlignVCenter);
        row->addWidget(group, 0, Qt::AlignVCenter);

        // Connectors go only between steps, so n steps get n − 1 lines. Each is a 14×1 frame
        // filled through its Window palette colour at a quarter of the secondary text's alpha.
        if (i + 1 < steps_.size()) {
            auto* connector = new QFrame(this);
            connector->setObjectName("stepConnector");
            connector->setFixedSize(14, 1);
            connector->setAutoFillBackground(true);
            QPalette palette = connector->palette();
            QColor line = secondaryText();
            line.setAlphaF(line.alphaF() * 0.25);
            palette.setColor(QPalette::Window, line);
            connector->setPalette(palette);
            row->addWidget(connector, 0, Qt::AlignVCenter);
        }
    }
}

}  // namespace tavo
