#pragma once

// The progress block of a busy step: a bar for a known fraction or a spinner,
// a detail line that keeps its height when empty, and the phase text.

#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QProgressBar;

namespace tavo {

class SyncProgressView : public QWidget {
    Q_OBJECT
public:
    SyncProgressView(std::string text, std::optional<double> fraction, std::optional<std::string> detail,
                     QWidget* parent = nullptr);

    void setValues(const std::string& text, std::optional<double> fraction, const std::optional<std::string>& detail);

    // The phase text cut to at most two lines of `width` pixels in `font`.
    static QString twoLines(const QString& text, const QFont& font, int width);

private:
    QProgressBar* bar_;
    QLabel* detail_;
    QLabel* phase_;
};

}  // namespace tavo
