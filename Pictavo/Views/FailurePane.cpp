/*
 * Builds a centred failure pane: a red cross symbol, a fixed title, the selectable message wrapped
 * at 460 pixels and, when an action is given, a button that runs it. The stretches above and below
 * keep the column vertically centred.
 */
#include "Pictavo/Views/FailurePane.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

FailurePane::FailurePane(std::string message, std::optional<Action> action, QWidget* parent) : QWidget(parent) {
    setObjectName("failurePane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(symbol("xmark.circle.fill", 54, red(), this));
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = label(tr("That did not work"), TextStyle::title2, primaryText(), true, this);
    title->setObjectName("failureTitle");
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* text = label(QString::fromStdString(message), TextStyle::body, secondaryText(), false, this);
    text->setObjectName("failureMessage");
    text->setAlignment(Qt::AlignHCenter);
    wrapToWidth(text, 460);
    // The message can be selected with mouse or keyboard, so its text can be copied.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(text, 0, Qt::AlignHCenter);

    // Without an action the pane shows no button at all.
    if (action) {
        auto* button = new QPushButton(QString::fromStdString(action->title), this);
        button->setObjectName("failureAction");
        button->setMinimumHeight(30);
        // The action's function is copied into the lambda, and an empty one makes the click do
        // nothing.
        connect(button, &QPushButton::clicked, this, [run = action->run] {
            if (run) run();
        });
        column->addSpacing(4);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

}  // namespace tavo
