#pragma once

#include <QWidget>

namespace tavo {

class DestinationModel;

// The Destination section of the Settings window: the destination chooser
// with a footer on what changing it means. Refreshes the model when shown.
class DestinationSettingsPane : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kFooter =
        "Every camera syncs to this destination. Each destination keeps its own import history: the first import to a "
        "new one asks which days to include, and photos already imported elsewhere are imported again there.";

    explicit DestinationSettingsPane(DestinationModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    DestinationModel& model_;
};

}  // namespace tavo
