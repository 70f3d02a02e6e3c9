/*
 * Shows a DestinationChooserContent snapshot of the model as widgets: the kinds as radio buttons
 * in an exclusive group, then a section widget and an error widget. showModel runs at construction
 * and on each changed signal of the model. It skips an unchanged snapshot, reuses the radio
 * buttons while the kinds stay the same, and replaces the section and error whole. Radio clicks
 * and buttons only call the model; the view updates when the model next reports changed. Becoming
 * the active application refreshes the model.
 */
#include "Pictavo/Views/DestinationChooserView.hpp"
#include "Pictavo/Views/WidgetSwap.hpp"

#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Views/DestinationChooserSymbols.hpp"
#include "Pictavo/Views/ViewEnvironment.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tavo {
namespace {

using Content = DestinationChooserContent;

QString text(const std::string& value) { return QString::fromStdString(value); }

// The callout font: a little smaller than the body text.
QFont calloutFont(const QWidget& widget) {
    QFont font = widget.font();
    // A font set in pixels reports a point size of -1 and is left as it is; 13 pt becomes 11.96
    // pt.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.92);
    return font;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // Both roles are set, each passed through readableOn against its own background, so the tint
    // reads on either.
    palette.setColor(QPalette::WindowText, readableOn(color, palette.color(QPalette::Window)));
    palette.setColor(QPalette::Text, readableOn(color, palette.color(QPalette::Base)));
    widget.setPalette(palette);
}

// A path on one line, shortened in the middle to fit, shown whole as a tooltip.
class ElidedPathLabel final : public QLabel {
public:
    ElidedPathLabel(QString path, QWidget* parent) : QLabel(parent), path_(std::move(path)) {
        setToolTip(path_);
        // The Ignored horizontal policy lets the layout shrink the label below its text width,
        // down to the 60-pixel minimum.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(60);
        QLabel::setText(path_);
    }
    const QString& fullPath() const { return path_; }
    // Asks for the full path width, so the layout gives it that width when there is room.
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(path_), QLabel::sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Elides again at each new width, always from the full path and never from the already
        // shortened text.
        QLabel::setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, event->size().width()));
    }

private:
    QString path_;
};

const char* buttonName(Content::Action action) {
    switch (action) {
        case Content::Action::requestAccess:
            return "allowAccessButton";
        case Content::Action::openSystemSettings:
            return "openSystemSettingsButton";
        case Content::Action::revealInFinder:
            return "revealButton";
        case Content::Action::chooseFolder:
            return "chooseFolderButton";
    }
    // Reached only for an action outside the four enumerators.
    return "button";
}

}  // namespace

DestinationChooserView::DestinationChooserView(const ViewEnvironment& env, bool showsLabel, QWidget* parent)
    : DestinationChooserView(*env.destination, showsLabel, parent) {}

DestinationChooserView::DestinationChooserView(DestinationModel& model, bool showsLabel, QWidget* parent)
    : QWidget(parent), model_(model), showsLabel_(showsLabel) {
    setObjectName("destinationChooser");
    // The order radios, section, error is fixed here; rebuildSection swaps the last two in place,
    // so the order holds.
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);

    radios_ = new QWidget(this);
    radios_->setObjectName("destinationKinds");
    radiosLayout_ = new QVBoxLayout(radios_);
    radiosLayout_->setContentsMargins(0, 0, 0, 0);
    radiosLayout_->setSpacing(4);
    groupLabel_ = new QLabel(text(std::string(Content::groupLabel)), radios_);
    groupLabel_->setObjectName("groupLabel");
    groupLabel_->setVisible(showsLabel_);
    radiosLayout_->addWidget(groupLabel_);
    radioGroup_ = new QButtonGroup(this);
    radioGroup_->setExclusive(true);
    layout_->addWidget(radios_);

    section_ = new QWidget(this);
    layout_->addWidget(section_);
    error_ = new QWidget(this);
    layout_->addWidget(error_);

    connect(&model_, &DestinationModel::changed, this, &DestinationChooserView::showModel);
    // Only the transition to active refreshes; becoming inactive or hidden does nothing.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationBecameActive();
    });
    // shown_ is still empty, so this first call always builds.
    showModel();
}

void DestinationChooserView::applicationBecameActive() { model_.refresh(); }

void DestinationChooserView::showModel() {
    const Content content = Content::make(model_);
    // An equal snapshot leaves every existing widget untouched.
    if (shown_ && *shown_ == content) return;
    rebuildRadios(content);
    rebuildSection(content);
    // Stored only after both rebuilds, because rebuildRadios compares the new content with the
    // previous snapshot in shown_.
    shown_ = content;
}

void DestinationChooserView::rebuildRadios(const Content& content) {
    // Same count and, in order, the same kind and title: then the buttons are kept and only their
    // checked and enabled states change below.
    const bool sameKinds = shown_ && shown_->radios.size() == content.radios.size() &&
                           std::equal(content.radios.begin(), content.radios.end(), shown_->radios.begin(),
                                      [](const Content::Radio& a, const Content::Radio& b) {
                                          return a.kind == b.kind && a.title == b.title;
                                      });
    if (!sameKinds) {
        // Each old button leaves the group before it is retired, so buttons() lists only the new
        // ones.
        for (auto* button : radioGroup_->buttons()) {
            radioGroup_->removeButton(button);
            retireWidget(button);
        }
        for (const auto& radio : content.radios) {
            auto* button = new QRadioButton(text(radio.title), radios_);
            // Named "radio:" followed by the kind's raw value.
            button->setObjectName(text("radio:" + radio.kind.rawValue));
            radioGroup_->addButton(button);
            radiosLayout_->addWidget(button);
            connect(button, &QAbstractButton::clicked, this,
                    [this, kind = radio.kind](bool checked) {
                        // Only a click that checks calls select; setChecked below does not emit
                        // clicked, so syncing the state does not call back into the model.
                        if (checked) model_.select(kind);
                    });
        }
    }
    const auto buttons = radioGroup_->buttons();
    // Buttons and radios are paired by index, up to the shorter of the two lists.
    for (std::size_t i = 0; i < content.radios.size() && i < static_cast<std::size_t>(buttons.size()); ++i) {
        auto* button = buttons[static_cast<int>(i)];
        if (button->isChecked() != content.radios[i].isSelected) {
            // An exclusive group will not uncheck its last button by itself.
            radioGroup_->setExclusive(false);
            button->setChecked(content.radios[i].isSelected);
            radioGroup_->setExclusive(true);
        }
    }
    // Disabling the container also disables the group label and every button in it.
    radios_->setEnabled(content.radiosEnabled);
}

QWidget* DestinationChooserView::makeButton(const Content::Button& button, bool small) {
    // Created without a parent; the layout the caller adds it to takes ownership.
    auto* widget = new QPushButton(text(button.title));
    widget->setObjectName(buttonName(button.action));
    widget->setEnabled(button.isEnabled);
    // Not auto-default, so Return in an enclosing dialog does not press it.
    widget->setAutoDefault(false);
    if (small) widget->setFont(calloutFont(*this));
    connect(widget, &QPushButton::clicked, this, [this, action = button.action] { perform(action); });
    return widget;
}

QWidget* DestinationChooserView::makeLabel(const Content::Label& label, const char* objectName) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QColor color = tintColor(label.tint, *this);
    auto* icon = new QLabel(row);
    icon->setObjectName("symbol");
    icon->setPixmap(symbolPixmap(label.symbol, color, 14, *this));
    // Top alignment keeps the symbol beside the first line when the text wraps.
    icon->setAlignment(Qt::AlignTop);
    auto* words = new QLabel(text(label.text), row);
    words->setObjectName("text");
    words->setWordWrap(true);
    words->setFont(calloutFont(*this));
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text takes the label's tint, passed through readableOn by setTextColor.
    setTextColor(*words, color);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(words, 1);
    return row;
}

void DestinationChooserView::rebuildSection(const Content& content) {
    // The section and the error are rebuilt whole: they are a handful of widgets.
    auto* section = new QWidget(this);
    section->setObjectName("destinationSection");
    auto* sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    sectionLayout->setSpacing(8);

    // With section none, no sentence is made, and the section is hidden below.
    if (content.section != Content::Section::none) {
        auto* sentence = new QLabel(text(content.sentence), section);
        sentence->setObjectName("sentence");
        sentence->setWordWrap(true);
        sentence->setFont(calloutFont(*this));
        setTextColor(*sentence, tintColor(Content::Tint::secondary, *this));
        sectionLayout->addWidget(sentence);
    }

    if (content.folderRow) {
        auto* row = new QWidget(section);
        row->setObjectName("folderRow");
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setPixmap(symbolPixmap(Content::Symbol::folderFill, tintColor(Content::Tint::secondary, *this), 16, *this));
        auto* path = new ElidedPathLabel(text(content.folderRow->path), row);
        path->setObjectName("folderPath");
        QFont mono = calloutFont(*this);
        mono.setStyleHint(QFont::Monospace);
        // The style hint gives a fallback if no font named "monospace" exists.
        mono.setFamily("monospace");
        path->setFont(mono);
        rowLayout->addWidget(icon);
        rowLayout->addWidget(path, 1);
        rowLayout->addWidget(makeButton(content.folderRow->reveal, /*small=*/true));
        auto* chooseAnother = makeButton(content.folderRow->chooseAnother, /*small=*/true);
        // Overrides the name makeButton gave from the action, so the two buttons in the row have
        // distinct names.
        chooseAnother->setObjectName("chooseAnotherButton");
        rowLayout->addWidget(chooseAnother);
        sectionLayout->addWidget(row);
    }

    if (content.statusRow) {
        const auto& status = *content.statusRow;
        auto* row = new QWidget(section);
        row->setObjectName("statusRow");
        // The minimum height keeps the row from changing height as its contents come and go.
        row->setMinimumHeight(22);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        if (status.button) rowLayout->addWidget(makeButton(*status.button, /*small=*/false), 0, Qt::AlignVCenter);
        if (status.showsProgress) {
            auto* progress = new QProgressBar(row);
            progress->setObjectName("progress");
            progress->setRange(0, 0);  // busy
            progress->setTextVisible(false);
            progress->setFixedSize(60, 8);
            rowLayout->addWidget(progress, 0, Qt::AlignVCenter);
        }
        if (status.waitingText) {
            auto* waiting = new QLabel(text(*status.waitingText), row);
            waiting->setObjectName("waitingText");
            setTextColor(*waiting, tintColor(Content::Tint::secondary, *this));
            rowLayout->addWidget(waiting, 0, Qt::AlignVCenter);
        }
        // Stretch 1 gives the label the width left over by the button, progress bar and waiting
        // text.
        if (status.label) rowLayout->addWidget(makeLabel(*status.label, "statusLabel"), 1, Qt::AlignVCenter);
        rowLayout->addStretch();
        sectionLayout->addWidget(row);
    }

    // replaceWidget returns the layout item that held the old section; only that item is deleted
    // here, and the old widget is retired separately.
    delete layout_->replaceWidget(section_, section);
    retireWidget(section_);
    section_ = section;
    // Shown once it is whole: children made inside a widget that is already
    // visible would only appear on a later turn of the event loop.
    section->setVisible(content.section != Content::Section::none);

    // With no error, an empty placeholder keeps the slot, so error_ is never null and the next
    // replaceWidget finds it.
    QWidget* error = content.error ? makeLabel(*content.error, "errorLabel") : new QWidget;
    // Parented before setVisible, because reparenting a widget hides it.
    error->setParent(this);
    error->setVisible(content.error.has_value());
    delete layout_->replaceWidget(error_, error);
    retireWidget(error_);
    error_ = error;
}

// Each action maps to exactly one model call; the view changes only when the model reports a
// change.
void DestinationChooserView::perform(Content::Action action) {
    switch (action) {
        case Content::Action::requestAccess:
            model_.requestAccess();
            return;
        case Content::Action::openSystemSettings:
            model_.openSystemSettings();
            return;
        case Content::Action::revealInFinder:
            model_.revealInFinder();
            return;
        case Content::Action::chooseFolder:
            model_.chooseFolder();
            return;
    }
}

}  // namespace tavo
