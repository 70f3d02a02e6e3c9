#pragma once

// The detail of a run of the history: a header naming the run and its outcome,
// its counts, its notable files and the actions that lead to a review of the
// import and to the camera's settings. The actions are handed in, so the view
// only lays out what RunDetailContent decides.

#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoService/ConfiguredCamera.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tavo {

class PastRunDetail : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Opens the Sync window and starts the review of the run for the camera.
        std::function<void(const UUID& cameraID, const std::string& runID)> review;
        // Selects the camera in the Settings window and opens it.
        std::function<void(const UUID& cameraID)> cameraSettings;
    };

    PastRunDetail(const RunRecord& run, const std::vector<RunItem>& items, std::optional<ConfiguredCamera> camera,
                  Actions actions, QWidget* parent = nullptr);

private:
    RunRecord run_;
    std::optional<ConfiguredCamera> camera_;
    Actions actions_;
};

}  // namespace tavo
