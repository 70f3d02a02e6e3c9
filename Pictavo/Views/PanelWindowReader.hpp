#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tavo {

// An invisible widget placed in a view that reports the window the view is
// shown in: the window each time it comes on screen, nothing (nullptr) each
// time it leaves it. Reports nothing at creation. The action given at
// creation stays for the reader's whole life.
class PanelWindowReader : public QWidget {
    Q_OBJECT
public:
    using OnWindow = std::function<void(QWidget* window)>;

    explicit PanelWindowReader(OnWindow onWindow, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    const OnWindow onWindow_;
};

}  // namespace tavo
