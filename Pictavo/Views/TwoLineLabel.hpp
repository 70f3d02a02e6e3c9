#pragma once

// A label of at most two lines: a longer text keeps its first line and ends
// its second in an ellipsis, recut whenever the label's width changes.

#include <QLabel>

namespace tavo {

class TwoLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit TwoLineLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void recut();
    QString fullText_;
};

}  // namespace tavo
