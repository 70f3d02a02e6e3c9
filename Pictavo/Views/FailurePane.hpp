#pragma once

// A failed step: a fixed title, the message (selectable, so it can be copied)
// and at most one action button.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace tavo {

class FailurePane : public QWidget {
    Q_OBJECT
public:
    struct Action {
        std::string title;
        std::function<void()> run;
    };

    FailurePane(std::string message, std::optional<Action> action, QWidget* parent = nullptr);
};

}  // namespace tavo
