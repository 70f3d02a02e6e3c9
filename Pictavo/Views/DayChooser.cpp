/*
 * Builds the day-choosing pane and keeps it in step with the window's DaySelection. Every user
 * action goes through edit, which applies a change to a copy and drops it when nothing differs.
 * Otherwise edit stores the change, refreshes the widgets and emits selectionChanged. rebuildRows
 * recreates the DayRow widgets when the days, the purpose or the mode change. refresh updates
 * texts, visibility and each row's taken state in place. The texts and the selection edits come
 * from the daychooser functions.
 */
#include "Pictavo/Views/DayChooser.hpp"

#include "Pictavo/Views/DayChooserContent.hpp"
#include "Pictavo/Views/DayRow.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

namespace {

// Gives the date picker the year, month and day that `calendar` assigns to `date`.
QDate qdateOf(Date date, const Calendar& calendar) {
    const DayKey day = DayKey::from(date, calendar);
    return QDate(static_cast<int>(day.year), static_cast<int>(day.month), static_cast<int>(day.day));
}

QPushButton* smallButton(const QString& title, const char* name, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setFont(syncstyle::font(TextStyle::callout));
    return button;
}

}  // namespace

// rebuildRows sets shownMode_ again. Until then it matches the selection, so edit knows which mode
// the rows were built for.
DayChooser::DayChooser(Content content, DaySelection& selection, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), selection_(selection), clock_(std::move(clock)),
      shownMode_(selection.mode) {
    setObjectName("dayChooser");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(14);

    explanation_ = label({}, TextStyle::body, secondaryText(), false, this);
    explanation_->setObjectName("dayExplanation");
    explanation_->setWordWrap(true);
    column->addWidget(explanation_);

    // The segmented mode picker: three exclusive buttons side by side.
    auto* segments = new QWidget(this);
    segments->setObjectName("modePicker");
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    // A segment's button id is cast straight to DaySelection::Mode in the idClicked handler. The
    // segments must therefore follow the enum order, as segmentTitles does.
    for (int i = 0; i < 3; ++i) {
        auto* segment = new QPushButton(segments);
        segment->setObjectName(QStringLiteral("modeSegment%1").arg(i));
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        modes_->addButton(segment, i);
        segmentRow->addWidget(segment);
    }
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        edit([id](DaySelection& s) { s.mode = static_cast<DaySelection::Mode>(id); });
    });
    column->addWidget(segments);

    dateRow_ = new QWidget(this);
    dateRow_->setObjectName("dateRow");
    auto* dateLayout = new QHBoxLayout(dateRow_);
    dateLayout->setContentsMargins(0, 0, 0, 0);
    dateLayout->setSpacing(10);
    dateLayout->addWidget(label(tr("Starting"), TextStyle::callout, primaryText(), false, dateRow_));
    datePicker_ = new QDateEdit(dateRow_);
    datePicker_->setObjectName("fromDate");
    datePicker_->setCalendarPopup(true);
    datePicker_->setFont(syncstyle::font(TextStyle::callout));
    // If the calendar cannot build the picked date, pickDate leaves fromDate unchanged, and edit
    // then drops the change as a no-op.
    connect(datePicker_, &QDateEdit::dateChanged, this, [this](QDate date) {
        edit([date](DaySelection& s) { daychooser::pickDate(s, date.year(), date.month(), date.day()); });
    });
    dateLayout->addWidget(datePicker_);
    dateLayout->addStretch(1);
    struct Preset {
        const char* title;
        const char* name;
        std::int64_t back;
    };
    // `back` counts the days before today: "Last 7 Days" moves back 6, so today plus six earlier
    // days make seven.
    for (const Preset& preset : {Preset{"Today", "presetToday", 0}, Preset{"Last 7 Days", "presetLast7", 6},
                                 Preset{"Last 30 Days", "presetLast30", 29}}) {
        auto* button = smallButton(tr(preset.title), preset.name, dateRow_);
        connect(button, &QPushButton::clicked, this, [this, back = preset.back] {
            // The clock is read at the click, not when the pane was built, so the presets follow
            // the current day.
            edit([this, back](DaySelection& s) { daychooser::applyPreset(s, back, clock_->now()); });
        });
        dateLayout->addWidget(button);
    }
    column->addWidget(dateRow_);

    daysRow_ = new QWidget(this);
    daysRow_->setObjectName("chosenDaysRow");
    auto* daysLayout = new QHBoxLayout(daysRow_);
    daysLayout->setContentsMargins(0, 0, 0, 0);
    allDays_ = new QCheckBox(tr("All days"), daysRow_);
    allDays_->setObjectName("allDays");
    allDays_->setFont(syncstyle::font(TextStyle::callout));
    // This listens to clicked rather than toggled. When refresh sets the box's state from code, no
    // edit is started.
    connect(allDays_, &QCheckBox::clicked, this, [this](bool on) {
        edit([this, on](DaySelection& s) {
            if (on) {
                // Uses the day list held at the time of the click, which setContent keeps current.
                daychooser::chooseAll(s, content_.days);
            } else {
                daychooser::chooseNone(s);
            }
        });
    });
    daysLayout->addWidget(allDays_);
    daysLayout->addStretch(1);
    chosenCount_ = label({}, TextStyle::caption, secondaryText(), false, daysRow_);
    chosenCount_->setObjectName("chosenCount");
    chosenCount_->setFont(monospacedDigits(chosenCount_->font()));
    daysLayout->addWidget(chosenCount_);
    column->addWidget(daysRow_);

    // The day list: rows with alternating backgrounds in a rounded, outlined box.
    auto* frame = new QScrollArea(this);
    frame->setObjectName("dayList");
    frame->setWidgetResizable(true);
    frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The id selector matches only the scroll area, so the border and radius do not cascade to the
    // rows inside.
    frame->setStyleSheet(QStringLiteral("#dayList { border: 1px solid palette(mid); border-radius: 8px; }"));
    list_ = new QWidget(frame);
    rowsLayout_ = new QVBoxLayout(list_);
    rowsLayout_->setContentsMargins(1, 1, 1, 1);
    rowsLayout_->setSpacing(0);
    // The stretch stays last, because rebuildRows inserts each row at its own index, above it.
    rowsLayout_->addStretch(1);
    frame->setWidget(list_);
    column->addWidget(frame, 1);

    note_ = new QWidget(this);
    note_->setObjectName("note");
    auto* noteRow = new QHBoxLayout(note_);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(6);
    auto* noteIcon = new QLabel(note_);
    noteIcon->setPixmap(symbol("info.circle", 12, secondaryText(), this));
    noteRow->addWidget(noteIcon, 0, Qt::AlignTop);
    noteText_ = label({}, TextStyle::callout, secondaryText(), false, note_);
    noteText_->setObjectName("noteText");
    noteText_->setWordWrap(true);
    noteRow->addWidget(noteText_, 1);
    column->addWidget(note_);

    // Shown: a new plan or review starts with every listed day chosen.
    daychooser::chooseAll(selection_, content_.days);
    rebuildRows();
    refresh();
}

void DayChooser::setContent(Content content) {
    if (content == content_) return;
    // Equal content returns early. New days choose every day again and rebuild the rows, and a new
    // purpose also rebuilds them. Only a new day list emits selectionChanged, since only that path
    // edits the selection.
    const bool newDays = content.days != content_.days;
    const bool newPurpose = content.purpose != content_.purpose;
    content_ = std::move(content);
    if (newDays) daychooser::chooseAll(selection_, content_.days);
    if (newDays || newPurpose) rebuildRows();
    refresh();
    if (newDays) emit selectionChanged();
}

// Works on a copy, so a change that alters nothing (a re-picked date, an already chosen day) emits
// no signal and repaints nothing.
void DayChooser::edit(const std::function<void(DaySelection&)>& change) {
    DaySelection changed = selection_;
    change(changed);
    if (changed == selection_) return;
    selection_ = std::move(changed);
    // A new mode changes how rows look; anything else updates them in place.
    if (selection_.mode != shownMode_) rebuildRows();
    refresh();
    emit selectionChanged();
}

void DayChooser::rebuildRows() {
    // Deleting each row also removes it from rowsLayout_.
    for (auto* row : rows_) delete row;
    rows_.clear();
    shownMode_ = selection_.mode;
    // One clock reading serves all rows, so "Today" and "Yesterday" agree across the list.
    const Date now = clock_->now();
    for (std::size_t i = 0; i < content_.days.size(); ++i) {
        const DaySummary& day = content_.days[i];
        auto* row = new DayRow(daychooser::row(day, selection_, now), selection_.mode,
                               [this, key = day.day](bool take) { edit([&](DaySelection& s) { daychooser::toggle(s, key, take); }); },
                               list_);
        row->setAutoFillBackground(true);
        // Auto-fill is needed for the background role to be painted. Even rows use Base and odd
        // rows AlternateBase.
        row->setBackgroundRole(i % 2 == 0 ? QPalette::Base : QPalette::AlternateBase);
        rowsLayout_->insertWidget(static_cast<int>(i), row);
        rows_.push_back(row);
    }
}

void DayChooser::refresh() {
    explanation_->setText(QString::fromStdString(
        daychooser::explanation(content_.days, content_.purpose, content_.destinationName, content_.removalExplanation)));
    const auto titles = daychooser::segmentTitles(content_.purpose);
    for (int i = 0; i < 3; ++i) modes_->button(i)->setText(tr(titles[static_cast<std::size_t>(i)].c_str()));
    // Checking a button from code does not emit idClicked, so this causes no edit.
    modes_->button(static_cast<int>(selection_.mode))->setChecked(true);

    dateRow_->setVisible(selection_.mode == DaySelection::Mode::fromDate);
    {
        // Keeps setDate from emitting dateChanged and re-entering edit while the pane shows the
        // stored date.
        const QSignalBlocker quiet(datePicker_);
        datePicker_->setDate(qdateOf(selection_.fromDate, Calendar::current()));
    }

    daysRow_->setVisible(selection_.mode == DaySelection::Mode::days);
    allDays_->setChecked(daychooser::allDaysOn(content_.days, selection_));
    allDays_->setToolTip(QString::fromStdString(daychooser::allDaysHelp(content_.days, selection_)));
    chosenCount_->setText(QString::fromStdString(daychooser::chosenCountText(content_.days, selection_)));

    // Indexes rows_ by content_.days. This holds because every change of the day list rebuilds the
    // rows before refresh runs.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->setIncluded(selection_.includes(content_.days[i].day));
    }

    note_->setVisible(content_.note.has_value());
    noteText_->setText(content_.note ? QString::fromStdString(*content_.note) : QString());
}

}  // namespace tavo
