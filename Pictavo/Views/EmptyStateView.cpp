/*
 * Builds a centred column, stretch above and below, holding a 40-pixel symbol in secondary text
 * colour, a bold title and a wrapping description. The description label always exists;
 * setDescription fills it and shows it or hides it, and description() reports text only while it
 * is shown.
 */
#include "Pictavo/Views/EmptyStateView.hpp"

#include "Pictavo/Views/ActivityStyle.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace activitystyle;

EmptyStateView::EmptyStateView(const std::string& title, const std::string& symbolName,
                               std::optional<std::string> description, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbol(symbolName, 40, secondaryText()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    title_ = label(QString::fromStdString(title), TextStyle::title2, palette().color(QPalette::WindowText), this);
    title_->setFont(activitystyle::font(TextStyle::title2, true));
    title_->setAlignment(Qt::AlignCenter);
    title_->setObjectName("emptyTitle");
    layout->addWidget(title_);
    // Starts empty; setDescription at the end of the constructor gives it its text and visibility.
    description_ = label({}, TextStyle::callout, secondaryText(), this, true);
    description_->setAlignment(Qt::AlignCenter);
    description_->setObjectName("emptyDescription");
    layout->addWidget(description_);
    layout->addStretch(1);
    setDescription(description);
}

void EmptyStateView::setDescription(const std::optional<std::string>& description) {
    description_->setText(description ? QString::fromStdString(*description) : QString());
    // nullopt hides the label; an empty string still shows it, blank.
    description_->setVisible(description.has_value());
}

QString EmptyStateView::title() const { return title_->text(); }
// isVisibleTo(this) rather than isVisible(), so the answer is right before the view itself is on
// screen; a hidden description reads as empty.
QString EmptyStateView::description() const { return description_->isVisibleTo(this) ? description_->text() : QString(); }

}  // namespace tavo
