/*
 * Builds one row: the outcome symbol in a fixed 20-pixel column at the top, beside a text column
 * holding the title with the relative end date on the same line, the camera name, and the summary.
 * The row keeps its own copy of the run for run().
 */
#include "Pictavo/Views/RunRow.hpp"

#include "Pictavo/Models/RunFormatting.hpp"
#include "Pictavo/Views/ActivityStyle.hpp"
#include "Pictavo/Views/TwoLineLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace activitystyle;

RunRow::RunRow(const RunRecord& run, QWidget* parent) : QWidget(parent), run_(run) {
    // The run's ID in the object name lets a row be found by run.
    setObjectName(QString::fromStdString("runRow:" + run.runID));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbol(outcomeSymbol(run), 17, colour(outcomeColor(run))));
    icon->setFixedWidth(20);
    // The 2-pixel top margin lowers the symbol within its top-aligned column.
    icon->setContentsMargins(0, 2, 0, 0);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* title = label(QString::fromStdString(runTitle(run)), TextStyle::body, palette().color(QPalette::WindowText), this);
    title->setFont(activitystyle::font(TextStyle::body, false, true));
    title->setObjectName("title");
    top->addWidget(title);
    top->addStretch(1);
    auto* when = label(QString::fromStdString(relativeDateText(run.finishedAt, true)), TextStyle::caption, secondaryText(), this);
    when->setObjectName("date");
    // Baseline alignment puts the smaller caption date on the title's baseline despite the
    // different font sizes.
    top->addWidget(when, 0, Qt::AlignBaseline);
    texts->addLayout(top);
    texts->addWidget(label(QString::fromStdString(run.cameraName), TextStyle::callout, secondaryText(), this));
    auto* summary = new TwoLineLabel(this);
    summary->setFont(activitystyle::font(TextStyle::caption));
    // The summary is not made by label(), so its secondary colour is set through the WindowText
    // role of its own palette.
    QPalette summaryPalette = summary->palette();
    summaryPalette.setColor(QPalette::WindowText, secondaryText());
    summary->setPalette(summaryPalette);
    summary->setFullText(QString::fromStdString(runSummary(run)));
    summary->setObjectName("summary");
    texts->addWidget(summary);
    layout->addLayout(texts, 1);
}

}  // namespace tavo
