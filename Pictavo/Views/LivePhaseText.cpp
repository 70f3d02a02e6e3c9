/*
 * Shows a live run's phase text in secondary colour and hands the full string to setFullText again
 * on every LiveRun::changed. The shared_ptr keeps the run alive for as long as the label exists.
 */
#include "Pictavo/Views/LivePhaseText.hpp"

#include "Pictavo/Views/ActivityStyle.hpp"

namespace tavo {

using namespace activitystyle;

LivePhaseText::LivePhaseText(std::shared_ptr<LiveRun> run, QWidget* parent) : TwoLineLabel(parent), run_(std::move(run)) {
    setObjectName("livePhaseText");
    setFont(monospacedDigits(activitystyle::font(TextStyle::caption)));
    QPalette p = palette();
    p.setColor(QPalette::WindowText, secondaryText());
    setPalette(p);
    setFixedHeight(32);
    connect(run_.get(), &LiveRun::changed, this, &LivePhaseText::refresh);
    refresh();
}

void LivePhaseText::refresh() { setFullText(QString::fromStdString(run_->phase().text())); }

}  // namespace tavo
