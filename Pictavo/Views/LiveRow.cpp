/*
 * Builds a fixed row for one running job. Only the phase line connects to the run's changed
 * signal, so the title, camera name and relative start time are computed once, here, and later
 * changes to them do not update the row.
 */
#include "Pictavo/Views/LiveRow.hpp"

#include "Pictavo/Models/RunDetailContent.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/LivePhaseText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tavo {

using namespace activitystyle;

LiveRow::LiveRow(std::shared_ptr<LiveRun> run, QWidget* parent) : QWidget(parent), run_(std::move(run)) {
    setObjectName(QString::fromStdString("liveRow:" + run_->id()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(10);
    // A small indeterminate indicator.
    auto* spinner = new QProgressBar(this);
    // With a range of 0 to 0 the progress bar shows busy motion instead of a value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(20, 6);
    spinner->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(spinner, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* title = label(QString::fromStdString(liveKindTitle(run_->kind())), TextStyle::body,
                        palette().color(QPalette::WindowText), this);
    title->setFont(activitystyle::font(TextStyle::body, false, true));
    title->setObjectName("title");
    top->addWidget(title);
    top->addStretch(1);
    top->addWidget(label(QString::fromStdString(relativeDateText(run_->startedAt(), true)), TextStyle::caption,
                         secondaryText(), this),
                   0, Qt::AlignBaseline);
    texts->addLayout(top);
    texts->addWidget(label(QString::fromStdString(run_->cameraName()), TextStyle::callout, secondaryText(), this));
    // The phase label shares the same run pointer and updates itself from the run's changed
    // signal.
    texts->addWidget(new LivePhaseText(run_, this));
    layout->addLayout(texts, 1);
}

}  // namespace tavo
