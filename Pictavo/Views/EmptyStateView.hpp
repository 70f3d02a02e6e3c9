#pragma once

// The placeholder of an empty list or pane: a large symbol, a title and an
// optional description, centred.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;

namespace tavo {

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const std::string& title, const std::string& symbolName, std::optional<std::string> description,
                   QWidget* parent = nullptr);

    void setDescription(const std::optional<std::string>& description);
    QString title() const;
    QString description() const;

private:
    QLabel* title_;
    QLabel* description_;
};

}  // namespace tavo
