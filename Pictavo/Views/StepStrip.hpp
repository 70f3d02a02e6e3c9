#pragma once

// The header's one-line strip of a pass's steps, each marked done, current,
// failed or still to come. Shows only what it is built with.

#include <QWidget>

#include <cstddef>
#include <string>
#include <vector>

namespace tavo {

class StepStrip : public QWidget {
    Q_OBJECT
public:
    enum class StepState { done, current, failed, upcoming };

    // Every step below `current` is done; `current` at or past the end marks all done.
    static StepState stateOf(std::size_t index, std::size_t current, bool failed);
    // The symbol each state draws.
    static const char* symbolOf(StepState state);

    StepStrip(std::vector<std::string> steps, std::size_t current, bool failed, QWidget* parent = nullptr);

    const std::vector<std::string>& steps() const { return steps_; }
    std::size_t current() const { return current_; }
    bool failed() const { return failed_; }

private:
    std::vector<std::string> steps_;
    std::size_t current_;
    bool failed_;
};

}  // namespace tavo
